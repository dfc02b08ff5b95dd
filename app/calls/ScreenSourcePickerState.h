#pragma once

#include "calls/RtcEngine.h"

#include <QAbstractListModel>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QQuickImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ChatCallController;

// Serves the thumbnails of the screen-source picker to QML Images as
// "image://screensources/<key>": the raw RGBA pixels of each source, decoded
// when an Image asks (which may be on a loader thread). The picker adds its
// sources' pixels when they arrive and removes them when it closes; an image
// asked for after that is not there.
class ScreenSourceImageProvider : public QQuickImageProvider
{
public:
    static inline const QString providerId = QStringLiteral("screensources");

    ScreenSourceImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The process-wide store the provider reads (one per process; every
    // engine's provider reads it).
    static void put(const QString &key, const RtcThumbnail &thumbnail);
    static void remove(const QString &key);
    static bool contains(const QString &key);
    // The pixels as an image of its own (a copy); null for bad sizes.
    static QImage decode(const RtcThumbnail &thumbnail);
};

// The "Share screen" dialog's side: the sources the controller keeps, as
// list rows (kind, title, subtitle, thumbnail URL), in the engine's order.
// load() asks the controller each time the dialog opens; close() drops the
// thumbnails. A failing request shows like an empty one.
class ScreenSourcePickerState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ChatCallController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // Finished with no sources, or failed.
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)

public:
    enum Role { KindRole = Qt::UserRole + 1, IsWindowRole, TitleRole, SubtitleRole, ThumbnailRole };

    static inline const QString emptyText = QStringLiteral("No shareable screens or windows were found.");

    explicit ScreenSourcePickerState(QObject *parent = nullptr);
    ~ScreenSourcePickerState() override;

    ChatCallController *controller() const { return m_controller; }
    void setController(ChatCallController *controller);
    bool loading() const { return m_loading; }
    bool empty() const { return !m_loading && m_sources.isEmpty(); }
    const QList<RtcScreenSource> &sources() const { return m_sources; }

    // Makes sure the image provider is installed on this object's engine.
    Q_INVOKABLE void load();
    // Drops the rows and their thumbnails; a request still running is ignored.
    Q_INVOKABLE void close();
    // Starts sharing the row's source (nothing for a row that is gone).
    Q_INVOKABLE void choose(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void controllerChanged();
    void stateChanged();

private:
    QCoro::Task<void> fetch(quint64 generation);
    void dropThumbnails();
    QString keyOf(int row) const;

    QPointer<ChatCallController> m_controller;
    QList<RtcScreenSource> m_sources;
    bool m_loading = false;
    quint64 m_generation = 0;
    QString m_prefix; // this picker's part of the image keys
};
