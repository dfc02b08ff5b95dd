#pragma once

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <QCoroTask>

#include <functional>

// What the players need of a media player: a source loaded from an address,
// play, pause, seek, the playback rate, a video output, and the streams of
// duration, position and state. The desktop's plays a local copy fetched
// through the app's network stack (MediaFetcher); tests script a fake.
class MediaPlayback : public QObject
{
    Q_OBJECT

public:
    // Where the player is with its source.
    enum class Processing { idle, loading, buffering, ready, completed };

    using QObject::QObject;

    // Fetches the address and makes it the source; completes once the media
    // is ready to play. Throws AppException when it cannot be fetched or
    // played (an address that is not http or https included).
    virtual QCoro::Task<void> load(QString url) = 0;
    virtual bool hasSource() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual void setPlaybackRate(double rate) = 0;
    // A VideoOutput item (or nothing); only one at a time shows the picture.
    virtual void setVideoOutput(QObject *output) = 0;

signals:
    void durationChanged(qint64 durationMs);
    void positionChanged(qint64 positionMs);
    void stateChanged(bool playing, MediaPlayback::Processing processing);
    // The part of the media that can be played without waiting (0..1).
    void bufferChanged(double fraction);
    // The picture's width over its height; 0 while unknown.
    void aspectRatioChanged(double ratio);
    // Bytes of the download so far and its whole size (-1 while unknown).
    void downloadProgress(qint64 received, qint64 total);
    // Playback failed after the load.
    void playbackFailed(const QString &text);
};

// Makes the players' media players: the desktop's by default. Tests install
// their own factory and get the desktop's back with an empty one.
using MediaPlaybackFactory = std::function<MediaPlayback *(QObject *parent)>;
MediaPlayback *createMediaPlayback(QObject *parent);
MediaPlaybackFactory setMediaPlaybackFactory(MediaPlaybackFactory factory);

// Only one player sounds at a time: a player that starts pauses the one that
// played before it.
namespace PlaybackFocus {
void started(MediaPlayback *player);
void released(MediaPlayback *player);
} // namespace PlaybackFocus
