#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QSizeF>
#include <QUrl>

#include <QCoroTask>

// What the story video view shows: the video's file comes through the media
// fetcher (the player gets the local file, never the address); the view is
// loading until the player reports its first frame (a file without a
// picture: until it is loaded), then ready, or failed
// for an address that is not http or https, a failed download or a player
// error. Neither end state changes afterwards. A view closed during set-up
// stops its download and never made a player.
class StoryVideoState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY statusChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
    // The local file for the player; empty until it is downloaded.
    Q_PROPERTY(QUrl localSource READ localSource NOTIFY localSourceChanged)
    Q_PROPERTY(bool hasSource READ hasSource NOTIFY localSourceChanged)
    // The played part and handle of the seek bar.
    Q_PROPERTY(QColor playedColor READ playedColor CONSTANT)

public:
    enum class Status { Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit StoryVideoState(QObject *parent = nullptr);
    ~StoryVideoState() override;

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    Status status() const { return m_status; }
    bool loading() const { return m_status == Status::Loading; }
    bool ready() const { return m_status == Status::Ready; }
    bool failed() const { return m_status == Status::Failed; }
    QUrl localSource() const { return m_localSource; }
    bool hasSource() const { return !m_localSource.isEmpty(); }
    QColor playedColor() const;

    // The player showed its first frame / reported an error.
    Q_INVOKABLE void playerReady();
    Q_INVOKABLE void playerFailed();

    // Width over height of the video; 0.5625 for an unknown size.
    Q_INVOKABLE static double aspectRatio(QSizeF videoSize);
    // The largest size of width/height `aspect` that, centred in `box`,
    // keeps its corners inside the box's rounded corners of `radius`: the
    // picture is as large as fits and shows rounded corners without any
    // clipping of its own (the surface behind is rounded).
    Q_INVOKABLE static QSizeF fitInRoundedBox(QSizeF box, double aspect, double radius);
    // "m:ss" (or "h:mm:ss") of a position in milliseconds.
    Q_INVOKABLE static QString formatTime(qint64 ms);

    void classBegin() override { }
    void componentComplete() override;

signals:
    void urlChanged();
    void statusChanged();
    void localSourceChanged();

private:
    void start();
    QCoro::Task<void> fetch(QUrl url, int generation);
    void settle(Status status);

    QString m_url;
    Status m_status = Status::Loading;
    QUrl m_localSource;
    bool m_complete = false;
    int m_generation = 0;
};
