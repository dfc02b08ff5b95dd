#pragma once

#include "chat/model/AppCapabilities.h"
#include "chat/model/ChatContact.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class ChatApiClient;

// One highlight offered for a story: its title (with "✓ " when it already
// holds the story) and its id as text.
struct HighlightChoice
{
    QString label;
    QString value;
    bool operator==(const HighlightChoice &) const = default;
};

// What the management page asks of the member. The page's view answers
// through StoryManagementPrompts; tests script it.
class StoryManagementDialogs
{
public:
    virtual ~StoryManagementDialogs() = default;
    // The chooser titled "desktop_add" over the contacts; the chosen row.
    virtual QCoro::Task<std::optional<int>> chooseContact(QList<ChatContact> contacts) = 0;
    // "desktop_delete_highlight"; true only for "Remove".
    virtual QCoro::Task<bool> confirmDeleteHighlight() = 0;
    // The highlight chooser; a highlight's value, "new", or none.
    virtual QCoro::Task<std::optional<QString>> chooseHighlight(QList<HighlightChoice> highlights) = 0;
    // The title prompt; the trimmed text, or none when closed.
    virtual QCoro::Task<std::optional<QString>> promptHighlightTitle(QString title) = 0;
    // The preview of the frames, until it is closed.
    virtual QCoro::Task<void> showPreview(QList<QJsonObject> frames) = 0;
};

// The page's dialogs as its view shows them: one request at a time,
// `requested(kind, arguments)`, answered with finish(result) (an undefined
// result when dismissed). Kinds: "contact" ({"labels"}), "confirm" ({}),
// "highlight" ({"highlights": [{label, value}]}), "title" ({"title"}),
// "preview" ({"frames"}).
class StoryManagementPrompts : public QObject, public StoryManagementDialogs
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the story management page.")

public:
    using QObject::QObject;
    ~StoryManagementPrompts() override;

    QCoro::Task<std::optional<int>> chooseContact(QList<ChatContact> contacts) override;
    QCoro::Task<bool> confirmDeleteHighlight() override;
    QCoro::Task<std::optional<QString>> chooseHighlight(QList<HighlightChoice> highlights) override;
    QCoro::Task<std::optional<QString>> promptHighlightTitle(QString title) override;
    QCoro::Task<void> showPreview(QList<QJsonObject> frames) override;

    Q_INVOKABLE void finish(const QVariant &result);

signals:
    void requested(const QString &kind, const QVariantMap &arguments);
    void answered(const QVariant &result);

private:
    QCoro::Task<QVariant> ask(QString kind, QVariantMap arguments);
    bool m_waiting = false;
};

// The rows of the shown section: the server's maps, with the title and id a
// row shows and acts on.
class StoryManagementRowModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the story management page.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, RowIdRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<QJsonObject> &rows() const { return m_rows; }
    const QString &section() const { return m_section; }
    void setSection(const QString &section) { m_section = section; }
    void clear();
    void append(const QList<QJsonObject> &rows);

signals:
    void countChanged();

private:
    QList<QJsonObject> m_rows;
    QString m_section;
};

// The story management page's state: the member's story archive,
// highlights and audience lists, the row actions, and the preview. Every
// request goes through ChatApiClient::request under "/stories/native/";
// every POST reloads the shown section.
//
// Each load carries a generation, and an answer lands only while it is the
// latest load: an answer for another section or audience list never fills
// the rows. The paging cursor belongs to the list it came from; "Load more"
// on another list loads that list from its start, and appended rows skip
// ids already listed. Actions run side by side; after every wait each checks
// that the page still exists.
class StoryManagementState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the messenger window for the page.")

    Q_PROPERTY(StoryManagementRowModel *rows READ rows CONSTANT)
    Q_PROPERTY(StoryManagementPrompts *prompts READ prompts CONSTANT)
    // The API client and session the preview's frames vote with.
    Q_PROPERTY(QObject *api READ apiObject CONSTANT)
    Q_PROPERTY(QString sessionToken READ sessionToken CONSTANT)
    // The section selector's entries: maps with "id" and "label".
    Q_PROPERTY(QVariantList sections READ sections NOTIFY labelsChanged)
    Q_PROPERTY(QVariantList audienceLists READ audienceLists NOTIFY labelsChanged)
    Q_PROPERTY(QString title READ title NOTIFY viewChanged)
    Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY labelsChanged)
    Q_PROPERTY(QString highlightsLabel READ highlightsLabel NOTIFY labelsChanged)
    Q_PROPERTY(QString tab READ tab NOTIFY viewChanged)
    Q_PROPERTY(QString audienceType READ audienceType NOTIFY viewChanged)
    // Archive rows offer adding to a highlight.
    Q_PROPERTY(bool highlightsOffered READ highlightsOffered CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadChanged)
    Q_PROPERTY(bool more READ more NOTIFY loadChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY loadChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY loadChanged)

public:
    static inline const QString basePath = QStringLiteral("/stories/native/");
    static inline const QString notNumberText = QStringLiteral("The contact's id is not a number.");
    static inline const QString invalidAnswerText = QStringLiteral("The server returned an invalid stories answer.");

    // The API client is not owned. The dialogs default to the view's prompts.
    StoryManagementState(ChatApiClient *api, QString token, AppCapabilities capabilities, QObject *parent = nullptr);

    void setDialogs(StoryManagementDialogs *dialogs) { m_dialogs = dialogs; }

    StoryManagementRowModel *rows() const { return m_rows; }
    StoryManagementPrompts *prompts() const { return m_prompts; }
    QObject *apiObject() const;
    const QString &sessionToken() const { return m_token; }
    QVariantList sections() const;
    QVariantList audienceLists() const;
    QString title() const;
    QString closeLabel() const;
    QString highlightsLabel() const;
    const QString &tab() const { return m_tab; }
    const QString &audienceType() const { return m_audienceType; }
    bool highlightsOffered() const;
    bool loading() const { return m_loading; }
    bool more() const { return m_more; }
    const std::optional<QString> &before() const { return m_before; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }

    // What a row shows: the first present of "title", "user_fullname",
    // "user_name", "time" as text.
    static QString rowTitle(const QJsonObject &row);
    // The id a row of the section acts on, as received.
    static QJsonValue rowId(const QString &section, const QJsonObject &row);
    // The rows of an answer's "items": map entries only.
    static QList<QJsonObject> readRows(const QJsonValue &items);

    // ---- loads ----------------------------------------------------------------------
    // The first page of the shown section, or the next one ("Load more").
    QCoro::Task<void> load(bool more = false);
    // The section and list selectors: a choice (re)loads.
    Q_INVOKABLE void chooseSection(const QString &section);
    Q_INVOKABLE void chooseAudience(const QString &type);
    Q_INVOKABLE void loadMore();
    // Starts the first load (the page calls it once it is shown).
    Q_INVOKABLE void start();

    // ---- row actions ------------------------------------------------------------------
    QCoro::Task<void> addAudienceMember();
    QCoro::Task<void> removeAudienceMember(int row);
    QCoro::Task<void> deleteHighlight(int row);
    QCoro::Task<void> addToHighlight(int row);
    QCoro::Task<void> openPreview(int row);
    // The view's entries to them (started, not awaited).
    Q_INVOKABLE void addMember();
    Q_INVOKABLE void removeMember(int row);
    Q_INVOKABLE void removeHighlight(int row);
    Q_INVOKABLE void highlightStory(int row);
    Q_INVOKABLE void preview(int row);

signals:
    void viewChanged();
    void loadChanged();
    void labelsChanged();

private:
    QCoro::Task<void> post(QString action, QJsonObject body);
    QCoro::Task<QJsonObject> data(QString segment, QList<QPair<QString, QString>> query);
    void fail(const std::exception_ptr &error);
    StoryManagementDialogs *dialogs() const;
    std::optional<QJsonObject> rowAt(int row) const;

    QPointer<ChatApiClient> m_api;
    QString m_token;
    AppCapabilities m_capabilities;
    StoryManagementRowModel *m_rows;
    StoryManagementPrompts *m_prompts;
    StoryManagementDialogs *m_dialogs = nullptr;

    QString m_tab = QStringLiteral("archive");
    QString m_audienceType = QStringLiteral("close");
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QString> m_before;
    bool m_more = false;
    // The list the cursor came from ("<section>/<audience type>").
    QString m_cursorList;
    // The audience list the rows came from.
    QString m_rowsAudience;
    quint64 m_generation = 0;
    bool m_started = false;
};
