#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class ChatApiClient;

// What a row of the media library picker shows for one item.
struct MediaLibraryRow
{
    QString pictureUrl; // "cover", "preview", "artwork", else "image"
    bool showsPicture = false; // an http or https address; else the music-note icon
    QString title; // "title", else "name", else "GIF"
    QString subtitle; // "artist"

    static MediaLibraryRow of(const QJsonObject &item);
    bool operator==(const MediaLibraryRow &) const = default;
};

// The picker's rows: the items of the latest answer.
class MediaLibraryItemModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the picker.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, PictureRole, ShowsPictureRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setItems(QList<QJsonObject> items);
    const QList<QJsonObject> &items() const { return m_items; }

signals:
    void countChanged();

private:
    QList<QJsonObject> m_items;
};

// The state of the media library picker: one searchable list of what a chat
// path ("/chat/gifs", the story music and stickers) answers for the search
// text and the tab. Every load supersedes the earlier ones through a
// generation number; typing waits 300 ms after the last keystroke. The chat
// client is lent by the caller.
class MediaLibraryPickerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject *apiClient READ apiClientObject WRITE setApiClientObject NOTIFY setupChanged)
    Q_PROPERTY(QString token MEMBER m_token NOTIFY setupChanged)
    Q_PROPERTY(QString path MEMBER m_path NOTIFY setupChanged)
    Q_PROPERTY(bool libraryEnabled MEMBER m_libraryEnabled NOTIFY setupChanged)
    Q_PROPERTY(bool trendingEnabled MEMBER m_trendingEnabled NOTIFY setupChanged)
    Q_PROPERTY(bool showsTabs READ showsTabs NOTIFY setupChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString tab READ tab WRITE chooseTab NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(MediaLibraryItemModel *items READ items CONSTANT)

public:
    static constexpr int debounceMs = 300;

    explicit MediaLibraryPickerState(QObject *parent = nullptr);
    ~MediaLibraryPickerState() override;

    void setApiClient(ChatApiClient *client);
    QObject *apiClientObject() const;
    void setApiClientObject(QObject *client);
    void setToken(const QString &token) { m_token = token; }
    void setPath(const QString &path) { m_path = path; }
    void setTabs(bool library, bool trending);
    // Tests shorten the wait after typing.
    void setDebounceInterval(int ms) { m_debounce.setInterval(ms); }

    // The tab chips show only for a music library.
    bool showsTabs() const { return m_path.endsWith(QLatin1String("/music")); }
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    const QString &tab() const { return m_tab; }
    void chooseTab(const QString &tab);
    bool loading() const { return m_loading; }
    const QString &error() const { return m_error; }
    MediaLibraryItemModel *items() const { return m_items; }
    quint64 generation() const { return m_generation; }
    bool debouncePending() const { return m_debounce.isActive(); }

    // The first load: "library" when the trending tab is not offered.
    Q_INVOKABLE void start();
    Q_INVOKABLE void load();
    // The chosen row's item, as the picker closes with it.
    Q_INVOKABLE QVariantMap itemAt(int row) const;
    // Closing: a running load is dropped and the timer stops.
    Q_INVOKABLE void close();

signals:
    void setupChanged();
    void searchTextChanged();
    void stateChanged();

private:
    QPointer<ChatApiClient> m_api;
    QString m_token;
    QString m_path;
    bool m_libraryEnabled = true;
    bool m_trendingEnabled = true;
    QString m_searchText;
    QString m_tab = QStringLiteral("trending");
    bool m_loading = true;
    QString m_error;
    quint64 m_generation = 0;
    bool m_closed = false;
    QTimer m_debounce;
    MediaLibraryItemModel *m_items;
};
