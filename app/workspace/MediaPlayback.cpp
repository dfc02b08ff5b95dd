/*
 * Plays media with QMediaPlayer from a local copy and lets one player sound at a time. load()
 * fetches the address through the shared MediaFetcher, gives the file to the player and waits
 * until it has been opened, while the player's signals are passed on as those of MediaPlayback.
 * play() takes the focus first, which pauses the player that held it. createMediaPlayback() gives
 * this player unless a factory has been set.
 */
#include "workspace/MediaPlayback.h"

#include "core/AppException.h"
#include "core/MediaFetcher.h"
#include "core/SignalOrGone.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QSize>
#include <QUrl>

#include <utility>

namespace {

// The desktop's player: QMediaPlayer over the local copy of the address.
class DesktopMediaPlayback final : public MediaPlayback
{
public:
    explicit DesktopMediaPlayback(QObject *parent) : MediaPlayback(parent)
    {
        m_player = new QMediaPlayer(this);
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
        connect(m_player, &QMediaPlayer::durationChanged, this, &MediaPlayback::durationChanged);
        connect(m_player, &QMediaPlayer::positionChanged, this, &MediaPlayback::positionChanged);
        // Playing and media status change independently, and announceState() reports them as a
        // pair, so either signal has to trigger it.
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, &DesktopMediaPlayback::announceState);
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &DesktopMediaPlayback::announceState);
        connect(m_player, &QMediaPlayer::bufferProgressChanged, this,
            [this](float fraction) { emit bufferChanged(double(fraction)); });
        connect(m_player, &QMediaPlayer::metaDataChanged, this, [this] {
            const QSize size = m_player->metaData().value(QMediaMetaData::Resolution).toSize();
            // A 1920 by 1080 video gives about 1.78. Sound without a picture has no resolution and
            // gives 0, and the height test also keeps a zero height out of the division.
            emit aspectRatioChanged(size.isValid() && size.height() > 0 ? double(size.width()) / size.height() : 0);
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
            // Until a load has succeeded, load() itself reports the error by throwing; announcing
            // it here too would report it twice.
            if (m_ready)
                emit playbackFailed(text);
        });
    }

    ~DesktopMediaPlayback() override
    {
        // Going away cancels this player's fetch, and a cancelled download
        // still reports progress: that report must not reach a half-destroyed
        // player.
        disconnect(m_progress);
        PlaybackFocus::released(this);
    }

    QCoro::Task<void> load(QString url) override
    {
        // The coroutine can outlive the player, so after each wait this pointer is tested before
        // any member is used.
        QPointer<DesktopMediaPlayback> self(this);
        const QUrl address(url.trimmed());
        disconnect(m_progress);
        m_progress = connect(MediaFetcher::instance(), &MediaFetcher::progress, this,
            [this, address](const QUrl &fetched, qint64 received, qint64 total) {
                // The fetcher is shared, and its signal also reports the downloads of other
                // players.
                if (fetched == address)
                    emit downloadProgress(received, total);
            });
        QString path;
        try {
            // A player that goes away stops waiting, and the download stops
            // unless another player waits for the same address.
            path = co_await MediaFetcher::instance()->fetch(address, this);
        } catch (...) {
            if (self)
                disconnect(m_progress);
            throw;
        }
        if (!self)
            throw AppException(QStringLiteral("The player was closed."));
        // The download is over, so the connection for its progress is dropped before the player
        // opens the file.
        disconnect(m_progress);
        m_player->setSource(QUrl::fromLocalFile(path));
        // The back end reads the file's header before it can play.
        while (m_player->mediaStatus() == QMediaPlayer::LoadingMedia) {
            // Also resumes when this player goes meanwhile (the media player
            // drops its connections as it goes, so its own end is not seen).
            SignalOrGone statusChange(m_player, &QMediaPlayer::mediaStatusChanged, this);
            // Any status change resumes this, so the loop looks at the status again instead of
            // taking the first change as the end.
            co_await statusChange;
            if (!self)
                throw AppException(QStringLiteral("The player was closed."));
        }
        if (m_player->mediaStatus() == QMediaPlayer::InvalidMedia || m_player->error() != QMediaPlayer::NoError) {
            // The text is copied before the source is cleared, so that clearing cannot replace it.
            // Clearing makes hasSource() false again after a failed load.
            const QString text = m_player->errorString();
            m_player->setSource(QUrl());
            throw AppException(text.isEmpty() ? QStringLiteral("The media cannot be played.") : text);
        }
        m_ready = true;
        // Gives listeners the current level once, as the player may have no further buffer change
        // to report.
        emit bufferChanged(double(m_player->bufferProgress()));
    }

    bool hasSource() const override { return !m_player->source().isEmpty(); }

    void play() override
    {
        // The focus moves before playback starts, so the other player is told to pause before this
        // one sounds.
        PlaybackFocus::started(this);
        m_player->play();
    }
    void pause() override { m_player->pause(); }
    void seek(qint64 positionMs) override { m_player->setPosition(positionMs); }
    void setPlaybackRate(double rate) override { m_player->setPlaybackRate(rate); }
    void setVideoOutput(QObject *output) override { m_player->setVideoOutput(output); }

private:
    void announceState()
    {
        // Statuses not named below, such as LoadedMedia and BufferedMedia, keep this value.
        Processing processing = Processing::ready;
        switch (m_player->mediaStatus()) {
        case QMediaPlayer::NoMedia:
            processing = Processing::idle;
            break;
        case QMediaPlayer::LoadingMedia:
            processing = Processing::loading;
            break;
        case QMediaPlayer::StalledMedia:
        case QMediaPlayer::BufferingMedia:
            processing = Processing::buffering;
            break;
        case QMediaPlayer::EndOfMedia:
            processing = Processing::completed;
            break;
        default:
            break;
        }
        emit stateChanged(m_player->playbackState() == QMediaPlayer::PlayingState, processing);
    }

    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
    QMetaObject::Connection m_progress;
    bool m_ready = false;
};

// Holds the replacement factory; it starts out empty, which selects the desktop player. As a local
// static it exists from its first use, whatever the order in which other globals are set up.
MediaPlaybackFactory &factory()
{
    static MediaPlaybackFactory current;
    return current;
}

// The player that started last, also while it is paused. The QPointer turns null if that player is
// deleted.
QPointer<MediaPlayback> &sounding()
{
    static QPointer<MediaPlayback> player;
    return player;
}

} // namespace

MediaPlayback *createMediaPlayback(QObject *parent)
{
    if (factory())
        return factory()(parent);
    return new DesktopMediaPlayback(parent);
}

MediaPlaybackFactory setMediaPlaybackFactory(MediaPlaybackFactory next)
{
    // Returns the previous factory, so a caller can put it back afterwards; an empty one brings
    // the desktop player back.
    return std::exchange(factory(), std::move(next));
}

namespace PlaybackFocus {

void started(MediaPlayback *player)
{
    QPointer<MediaPlayback> &current = sounding();
    // A player that starts again must not pause itself. When B starts after A, A is paused and B
    // is remembered.
    if (current && current != player)
        current->pause();
    current = player;
}

void released(MediaPlayback *player)
{
    // Only the holder gives up the focus: if B has taken over from A, the end of A leaves B in
    // place.
    if (sounding() == player)
        sounding() = nullptr;
}

} // namespace PlaybackFocus
