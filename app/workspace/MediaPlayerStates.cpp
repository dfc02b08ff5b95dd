/*
 * Runs the media player behind each audio or video view. Changes of address and visibility funnel
 * into restart(), which waits for componentComplete(), releases the old player and makes a new one
 * through started(). The audio and video players connect to the player's signals there and load at
 * once, while the audio button loads at its first play. Loads are coroutines that carry the
 * generation they began with. start() and end() both raise the counter, so a load that resumes
 * after its player was replaced finds current() false and stops.
 */
#include "workspace/MediaPlayerStates.h"

#include "core/AppException.h"
#include "core/DetachedTask.h"
#include "core/ExternalUrl.h"
#include "core/NoticePresenter.h"
#include "i18n/AppTranslations.h"

#include <algorithm>
#include <cmath>
#include <utility>

// ---- the shared part ------------------------------------------------------------------------

MediaPlayerStateBase::MediaPlayerStateBase(QObject *parent) : QObject(parent)
{ }

MediaPlayerStateBase::~MediaPlayerStateBase()
{
    // The player goes with the state; its results are dropped.
    ++m_generation;
}

void MediaPlayerStateBase::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
    restart();
}

void MediaPlayerStateBase::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    restart();
}

void MediaPlayerStateBase::setPassing(bool passing)
{
    if (passing == m_passing)
        return;
    m_passing = passing;
    emit passingChanged();
    // At rest: the shown view gets its player. One made before stays.
    if (!m_passing && m_complete && m_active && !m_player)
        start();
}

void MediaPlayerStateBase::setNoticeArea(QObject *area)
{
    if (area == m_noticeArea)
        return;
    m_noticeArea = area;
    emit noticeAreaChanged();
}

void MediaPlayerStateBase::componentComplete()
{
    m_complete = true;
    restart();
}

// Until componentComplete() the setters only store their values, so the initial bindings lead to
// one start and not to one per property. When the address changes while the view passes by, the
// old player is released and the new one waits for rest or for the member.
void MediaPlayerStateBase::restart()
{
    if (!m_complete)
        return;
    // Runs for an inactive view too: this is how setActive(false) releases the player.
    end();
    if (m_active && !m_passing)
        start();
}

// Leaves m_passing out of account, unlike restart(). After true, player() is set unless a handler
// run by start() ended it again.
bool MediaPlayerStateBase::startForMember()
{
    if (!m_complete || !m_active)
        return false;
    if (!m_player)
        start();
    return true;
}

void MediaPlayerStateBase::startToPlay()
{
    // Asked first: a load may answer at once.
    m_playWhenLoaded = true;
    // A refused request is withdrawn, otherwise the next load would start playing without a press.
    if (!startForMember())
        m_playWhenLoaded = false;
}

void MediaPlayerStateBase::start()
{
    // Raised before started(), which hands the number to its load. The first player gets 1, its
    // end() makes it 2 and the next player gets 3, so a load still holding 1 no longer counts.
    ++m_generation;
    m_player = createMediaPlayback(this);
    emit playerChanged();
    started();
}

void MediaPlayerStateBase::end()
{
    if (!m_player)
        return;
    ++m_generation;
    // The member is cleared before the calls below, so code they trigger already sees no player.
    MediaPlayback *player = std::exchange(m_player, nullptr);
    // Disconnected before the pause, so that a state change it causes can't write into the values
    // ended() is about to reset.
    player->disconnect(this);
    player->pause();
    player->setVideoOutput(nullptr);
    // A load that still waits on it finds it gone and stops.
    player->deleteLater();
    // A play request belongs to the player it was made for and must not start the next one.
    m_playWhenLoaded = false;
    // The values are reset before playerChanged, so its listeners don't read those of the old
    // player.
    ended();
    emit playerChanged();
}

void MediaPlayerStateBase::openExternally() const
{
    openExternalUrl(m_url);
}

void MediaPlayerStateBase::notify(const QString &text) const
{
    // The area is held as a plain QObject, so its notice interface is looked up at run time. An
    // unset area, or one without that interface, drops the notice.
    if (auto *presenter = dynamic_cast<NoticePresenter *>(m_noticeArea.data()))
        presenter->showNotice(text, NoticeDurations::standardMs, std::nullopt);
}

// ---- AudioPlayerState ---------------------------------------------------------------------------

void AudioPlayerState::setOpenWhenFailed(bool open)
{
    if (open == m_openWhenFailed)
        return;
    m_openWhenFailed = open;
    emit statusChanged();
}

double AudioPlayerState::sliderValue() const
{
    // With a duration of 5000, a reported position of 5200 shows as 5000. While the duration is
    // unknown the range is 0 to 1.
    return std::clamp(double(m_position), 0.0, sliderMaximum());
}

// The signals are connected before the load starts, so nothing it reports early is missed. end()
// cuts all these connections at once.
void AudioPlayerState::started()
{
    MediaPlayback *p = player();
    connect(p, &MediaPlayback::durationChanged, this, [this](qint64 duration) {
        // A report of zero or less is ignored, so a duration once known stays until ended().
        if (duration <= 0)
            return;
        m_duration = duration;
        emit progressChanged();
    });
    connect(p, &MediaPlayback::positionChanged, this, [this](qint64 position) {
        m_position = position;
        emit progressChanged();
    });
    connect(p, &MediaPlayback::stateChanged, this, [this](bool playing, MediaPlayback::Processing processing) {
        m_playing = playing;
        // Only clears the flag: buffering in the middle of playback doesn't set it again, and
        // toggle() can still pause.
        if (processing != MediaPlayback::Processing::loading && processing != MediaPlayback::Processing::buffering)
            m_loading = false;
        if (processing == MediaPlayback::Processing::completed) {
            // Moved to the full duration because toggle() recognises the end by comparing the two,
            // and the last reported position may fall short.
            m_position = m_duration;
            m_playing = false;
            emit progressChanged();
        }
        emit statusChanged();
    });
    startDetached(load(generation()), QStringLiteral("media:audio:load"));
}

QCoro::Task<void> AudioPlayerState::load(quint64 generation)
{
    QPointer<AudioPlayerState> self(this);
    bool ok = true;
    try {
        co_await player()->load(url());
    } catch (const AppException &) {
        ok = false;
    }
    // The state may have been destroyed during the wait, so self is tested before current() reads
    // any member.
    if (!self || !current(generation))
        co_return;
    m_loading = false;
    m_failed = !ok;
    // The request is taken on the left of the && so that a failed load uses it up as well.
    if (takePlayRequest() && ok)
        player()->play();
    emit statusChanged();
}

// m_openWhenFailed is a setting of the view, not a result of the player, and is kept.
void AudioPlayerState::ended()
{
    m_duration = 0;
    m_position = 0;
    m_loading = true;
    m_playing = false;
    m_failed = false;
    emit progressChanged();
    emit statusChanged();
}

// The order of the checks matters: a failed player still exists and must not be played, and
// without a player m_loading is true as its initial value, so the missing player has to be handled
// before the loading test.
void AudioPlayerState::toggle()
{
    if (m_failed) {
        if (m_openWhenFailed)
            openExternally();
        return;
    }
    if (url().trimmed().isEmpty())
        return;
    if (!player()) {
        // Played while its row passes by.
        startToPlay();
        return;
    }
    if (m_loading)
        return;
    if (m_playing) {
        player()->pause();
        return;
    }
    // At 4000 of 4000 ms playback starts over from 0. The position is set here as well, so the
    // slider jumps back without waiting for the player's report.
    if (m_duration > 0 && m_position >= m_duration) {
        player()->seek(0);
        m_position = 0;
        emit progressChanged();
    }
    player()->play();
}

void AudioPlayerState::seekTo(double positionMs)
{
    // sliderEnabled() also ensures that sliderMaximum() below is the real duration and not its
    // placeholder of 1.
    if (!player() || !sliderEnabled())
        return;
    const auto target = qint64(std::llround(std::clamp(positionMs, 0.0, sliderMaximum())));
    player()->seek(target);
    m_position = target;
    emit progressChanged();
}

void AudioPlayerState::seekBy(double deltaMs)
{
    // May ask for a place outside the media; seekTo() clamps it. From 2000 ms, a step of -5000
    // gives -3000 and ends at 0.
    seekTo(double(m_position) + deltaMs);
}

// ---- AudioButtonState ---------------------------------------------------------------------------

void AudioButtonState::press()
{
    // A press during a running load is ignored, so two runs never work on the same player.
    if (m_busy || !startForMember())
        return;
    startDetached(run(generation()), QStringLiteral("media:audio-button"));
}

QCoro::Task<void> AudioButtonState::run(quint64 generation)
{
    QPointer<AudioButtonState> self(this);
    m_busy = true;
    emit playingChanged();
    bool ok = true;
    try {
        if (m_playing) {
            player()->pause();
        } else {
            // Only the first play loads; later ones find the source in place and resume.
            if (!player()->hasSource())
                co_await player()->load(url());
            // The load may outlast the view or its player, so both are checked again before
            // player() is used.
            if (self && current(generation))
                player()->play();
        }
    } catch (const AppException &) {
        ok = false;
    }
    // m_busy is left alone here: ended() has already cleared it, and a press on a newer player may
    // have set it since.
    if (!self || !current(generation))
        co_return;
    m_busy = false;
    if (ok)
        m_playing = !m_playing;
    else
        notify(translate(QStringLiteral("desktop_media_unavailable")));
    emit playingChanged();
}

void AudioButtonState::ended()
{
    m_playing = false;
    m_busy = false;
    emit playingChanged();
}

// ---- VideoPlayerState ---------------------------------------------------------------------------

QVariantList VideoPlayerState::speeds()
{
    return {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
}

// Read when a load ends, so turning it on later doesn't start a video that is already loaded.
void VideoPlayerState::setAutoPlay(bool on)
{
    if (on == m_autoPlay)
        return;
    m_autoPlay = on;
    emit statusChanged();
}

void VideoPlayerState::setVideoOutput(QObject *output)
{
    if (output == m_videoOutput)
        return;
    m_videoOutput = output;
    // Before the load ends the output is only remembered, and load() hands it over.
    if (player() && ready())
        player()->setVideoOutput(output);
    emit videoOutputChanged();
}

void VideoPlayerState::started()
{
    MediaPlayback *p = player();
    connect(p, &MediaPlayback::durationChanged, this, [this](qint64 duration) {
        // Unlike the audio player, a negative duration is stored as 0, which disables seeking.
        m_duration = std::max<qint64>(0, duration);
        emit progressChanged();
    });
    connect(p, &MediaPlayback::positionChanged, this, [this](qint64 position) {
        m_position = position;
        emit progressChanged();
    });
    connect(p, &MediaPlayback::bufferChanged, this, [this](double fraction) {
        m_buffered = std::clamp(fraction, 0.0, 1.0);
        emit progressChanged();
    });
    connect(p, &MediaPlayback::downloadProgress, this, [this](qint64 received, qint64 total) {
        // 250 of 1000 bytes gives 0.25; a total of 0 or -1 gives -1.
        m_downloadFraction = total > 0 ? std::clamp(double(received) / double(total), 0.0, 1.0) : -1;
        emit progressChanged();
    });
    connect(p, &MediaPlayback::aspectRatioChanged, this, [this](double ratio) {
        m_aspectRatio = ratio;
        emit statusChanged();
    });
    connect(p, &MediaPlayback::stateChanged, this, [this](bool playing, MediaPlayback::Processing processing) {
        m_playing = playing;
        // m_atEnd outlives later reports that aren't playing, and is cleared when playback resumes
        // or the member seeks back.
        if (processing == MediaPlayback::Processing::completed) {
            m_atEnd = true;
            m_playing = false;
        } else if (playing) {
            m_atEnd = false;
        }
        emit statusChanged();
    });
    // A playback error shows what a failed load shows.
    connect(p, &MediaPlayback::playbackFailed, this, [this] {
        m_failed = true;
        m_loading = false;
        m_playing = false;
        emit statusChanged();
    });
    startDetached(load(generation()), QStringLiteral("media:video:load"));
}

QCoro::Task<void> VideoPlayerState::load(quint64 generation)
{
    QPointer<VideoPlayerState> self(this);
    bool ok = true;
    try {
        co_await player()->load(url());
    } catch (const AppException &) {
        ok = false;
    }
    if (!self || !current(generation))
        co_return;
    m_loading = false;
    m_failed = !ok;
    // The request is taken whatever the outcome.
    const bool play = takePlayRequest() || m_autoPlay;
    if (ok) {
        m_downloadFraction = 1;
        player()->setVideoOutput(m_videoOutput);
        // The chosen speed survives ended(), so each new player has to be given it, here before it
        // plays.
        player()->setPlaybackRate(m_rate);
        if (play)
            player()->play();
    }
    emit statusChanged();
    emit progressChanged();
}

void VideoPlayerState::ended()
{
    m_loading = true;
    m_failed = false;
    m_playing = false;
    m_atEnd = false;
    m_duration = 0;
    m_position = 0;
    m_buffered = 0;
    m_downloadFraction = -1;
    m_aspectRatio = 0;
    emit statusChanged();
    emit progressChanged();
}

void VideoPlayerState::togglePlay()
{
    if (!player()) {
        startToPlay();
        return;
    }
    if (!ready())
        return;
    if (m_playing) {
        player()->pause();
        return;
    }
    // m_atEnd covers media that completed with an unknown duration or a last position short of it.
    // The comparison covers a seek to the very end, which doesn't set the flag.
    if (m_atEnd || (m_duration > 0 && m_position >= m_duration)) {
        player()->seek(0);
        m_position = 0;
        m_atEnd = false;
        emit progressChanged();
    }
    player()->play();
}

void VideoPlayerState::seekTo(double positionMs)
{
    if (!player() || !ready() || m_duration <= 0)
        return;
    const auto target = qint64(std::llround(std::clamp(positionMs, 0.0, double(m_duration))));
    player()->seek(target);
    m_position = target;
    // A seek to exactly the duration leaves the flag as it was.
    if (target < m_duration)
        m_atEnd = false;
    emit progressChanged();
    emit statusChanged();
}

void VideoPlayerState::seekBy(double deltaMs)
{
    seekTo(double(m_position) + deltaMs);
}

void VideoPlayerState::setSpeed(double rate)
{
    // Rates outside speeds() are refused. Without a player the rate is kept for the next load.
    if (!speeds().contains(QVariant(rate)) || rate == m_rate)
        return;
    m_rate = rate;
    if (player())
        player()->setPlaybackRate(rate);
    emit statusChanged();
}
