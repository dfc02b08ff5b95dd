#pragma once

#include "workspace/MediaPlayback.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <utility>

// What every player view's state shares: the address, the player it makes
// while its view is shown (`active`) and releases when the view goes or the
// address changes, and the notice area its failures go to. Results of a
// player that has been released meanwhile are dropped.
//
// A view in a list that moves (`passing`) makes no player until the list
// comes to rest with the view still shown, or until the member plays it:
// a fling passes hundreds of media rows, and each player is a pipeline of
// the media back end with its threads. A player made before stays.
class MediaPlayerStateBase : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool passing READ passing WRITE setPassing NOTIFY passingChanged)
    // Where notices go (the workspace, or nothing).
    Q_PROPERTY(QObject *noticeArea READ noticeArea WRITE setNoticeArea NOTIFY noticeAreaChanged)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY playerChanged)

public:
    explicit MediaPlayerStateBase(QObject *parent = nullptr);
    ~MediaPlayerStateBase() override;

    const QString &url() const { return m_url; }
    void setUrl(const QString &url);
    bool active() const { return m_active; }
    void setActive(bool active);
    bool passing() const { return m_passing; }
    void setPassing(bool passing);
    QObject *noticeArea() const { return m_noticeArea; }
    void setNoticeArea(QObject *area);
    bool hasPlayer() const { return m_player != nullptr; }
    MediaPlayback *player() const { return m_player; }

    void classBegin() override { }
    void componentComplete() override;

    // Opens the address in the desktop's application for it (http and https only).
    Q_INVOKABLE void openExternally() const;

signals:
    void urlChanged();
    void activeChanged();
    void passingChanged();
    void noticeAreaChanged();
    void playerChanged();

protected:
    // The player was made and its streams are connected; start loading.
    virtual void started() = 0;
    // The player is gone; back to the initial values.
    virtual void ended() = 0;
    // Shows a notice for 4 s in the notice area, when there is one.
    void notify(const QString &text) const;
    // Whether a step that began with `generation` still speaks for the shown player.
    bool current(quint64 generation) const { return m_player && generation == m_generation; }
    quint64 generation() const { return m_generation; }
    // The member asked for the media: makes the player now, also while the
    // view passes by. False while the view is not shown.
    bool startForMember();
    // The member played the view before it had a player: makes it now, and
    // the load's end plays it (takePlayRequest).
    void startToPlay();
    bool takePlayRequest() { return std::exchange(m_playWhenLoaded, false); }

private:
    void restart();
    void start();
    void end();

    QString m_url;
    bool m_active = true;
    bool m_passing = false;
    bool m_playWhenLoaded = false;
    bool m_complete = false;
    QPointer<QObject> m_noticeArea;
    MediaPlayback *m_player = nullptr;
    quint64 m_generation = 0;
};

// The audio player scheme of a voice note and of the audio viewer: load,
// follow duration, position and state, play from the start again after the
// end, and a slider over the duration.
class AudioPlayerState : public MediaPlayerStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double duration READ duration NOTIFY progressChanged)
    Q_PROPERTY(double position READ position NOTIFY progressChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY statusChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
    Q_PROPERTY(double sliderMaximum READ sliderMaximum NOTIFY progressChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY progressChanged)
    Q_PROPERTY(bool sliderEnabled READ sliderEnabled NOTIFY progressChanged)
    // A failed voice note opens its address outside on a toggle; the audio
    // viewer's button does nothing then.
    Q_PROPERTY(bool openWhenFailed READ openWhenFailed WRITE setOpenWhenFailed NOTIFY statusChanged)

public:
    using MediaPlayerStateBase::MediaPlayerStateBase;

    qint64 durationMs() const { return m_duration; }
    qint64 positionMs() const { return m_position; }
    double duration() const { return double(m_duration); }
    double position() const { return double(m_position); }
    bool loading() const { return m_loading; }
    bool playing() const { return m_playing; }
    bool failed() const { return m_failed; }
    bool openWhenFailed() const { return m_openWhenFailed; }
    void setOpenWhenFailed(bool open);
    // The slider runs over the duration (1 while it is 0) and is disabled
    // while the duration is 0.
    double sliderMaximum() const { return m_duration > 0 ? double(m_duration) : 1.0; }
    double sliderValue() const;
    bool sliderEnabled() const { return m_duration > 0; }

    // The play button.
    Q_INVOKABLE void toggle();
    // The slider moved (milliseconds, rounded).
    Q_INVOKABLE void seekTo(double positionMs);
    // Key presses on a focused player: a few seconds back or forth.
    Q_INVOKABLE void seekBy(double deltaMs);

signals:
    void progressChanged();
    void statusChanged();

protected:
    void started() override;
    void ended() override;

private:
    QCoro::Task<void> load(quint64 generation);

    qint64 m_duration = 0;
    qint64 m_position = 0;
    bool m_loading = true;
    bool m_playing = false;
    bool m_failed = false;
    bool m_openWhenFailed = true;
};

// AudioPlayButton: a play/pause button whose flag follows the presses (not
// playback that ends by itself); the address becomes the source at the first
// play. A failure shows "This media is currently unavailable.".
class AudioButtonState : public MediaPlayerStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY playingChanged)

public:
    using MediaPlayerStateBase::MediaPlayerStateBase;

    bool playing() const { return m_playing; }
    bool busy() const { return m_busy; }
    Q_INVOKABLE void press();

signals:
    void playingChanged();

protected:
    void started() override { }
    void ended() override;

private:
    QCoro::Task<void> run(quint64 generation);

    bool m_playing = false;
    bool m_busy = false;
};

// The video players (the bubble's, the preview dialog's, the small preview):
// loading with the download's progress, then ready or failed; playing,
// position, duration, the buffered part, the speed and the picture's ratio.
class VideoPlayerState : public MediaPlayerStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool autoPlay READ autoPlay WRITE setAutoPlay NOTIFY statusChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY statusChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY statusChanged)
    Q_PROPERTY(bool atEnd READ atEnd NOTIFY statusChanged)
    Q_PROPERTY(double duration READ duration NOTIFY progressChanged)
    Q_PROPERTY(double position READ position NOTIFY progressChanged)
    Q_PROPERTY(double buffered READ buffered NOTIFY progressChanged)
    // The download's part (0..1), or -1 while its size is unknown.
    Q_PROPERTY(double downloadFraction READ downloadFraction NOTIFY progressChanged)
    // The picture's width over height; 16:9 while the video reports none.
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY statusChanged)
    Q_PROPERTY(double playbackRate READ playbackRate NOTIFY statusChanged)
    Q_PROPERTY(QVariantList speeds READ speeds CONSTANT)
    // The VideoOutput that shows the picture (the bubble's, or its full-screen view's).
    Q_PROPERTY(QObject *videoOutput READ videoOutput WRITE setVideoOutput NOTIFY videoOutputChanged)

public:
    using MediaPlayerStateBase::MediaPlayerStateBase;

    bool autoPlay() const { return m_autoPlay; }
    void setAutoPlay(bool on);
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    bool ready() const { return !m_loading && !m_failed; }
    bool playing() const { return m_playing; }
    bool atEnd() const { return m_atEnd; }
    double duration() const { return double(m_duration); }
    double position() const { return double(m_position); }
    double buffered() const { return m_buffered; }
    double downloadFraction() const { return m_downloadFraction; }
    double aspectRatio() const { return m_aspectRatio > 0 ? m_aspectRatio : 16.0 / 9.0; }
    double playbackRate() const { return m_rate; }
    static QVariantList speeds();
    QObject *videoOutput() const { return m_videoOutput; }
    void setVideoOutput(QObject *output);

    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seekTo(double positionMs);
    Q_INVOKABLE void seekBy(double deltaMs);
    Q_INVOKABLE void setSpeed(double rate);

signals:
    void statusChanged();
    void progressChanged();
    void videoOutputChanged();

protected:
    void started() override;
    void ended() override;

private:
    QCoro::Task<void> load(quint64 generation);

    bool m_autoPlay = false;
    bool m_loading = true;
    bool m_failed = false;
    bool m_playing = false;
    bool m_atEnd = false;
    qint64 m_duration = 0;
    qint64 m_position = 0;
    double m_buffered = 0;
    double m_downloadFraction = -1;
    double m_aspectRatio = 0;
    double m_rate = 1;
    QPointer<QObject> m_videoOutput;
};
