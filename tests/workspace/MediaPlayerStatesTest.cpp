// The players' states over a scripted player: the audio scheme (loading,
// completion then play from 0, the slider at duration 0, the tap-to-open
// card), the audio button's flag and notice, the video states (aspect ratio,
// speeds, download progress), results that arrive after the view went, a
// view in a moving list that waits for rest or a press, and that starting
// one player pauses the other.
#include "workspace/MediaPlayerStates.h"
#include "core/AppException.h"
#include "core/ExternalUrl.h"
#include "core/NoticePresenter.h"
#include "core/SignalOrGone.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QSignalSpy>

namespace {

// A player whose load waits until the test answers it.
class FakePlayback : public MediaPlayback
{
    Q_OBJECT

public:
    explicit FakePlayback(QObject *parent) : MediaPlayback(parent)
    {
        connect(this, &FakePlayback::answered, this, [this](bool ok) { lastAnswer = ok; });
    }

    QCoro::Task<void> load(QString url) override
    {
        loads << url;
        QPointer<FakePlayback> self(this);
        // A player destroyed unanswered ends its load as the real one does.
        SignalOrGone answer(this, &FakePlayback::answered);
        co_await answer;
        if (!self || !lastAnswer)
            throw AppException(QStringLiteral("The media cannot be played."));
        source = url;
    }
    bool hasSource() const override { return !source.isEmpty(); }
    void play() override
    {
        calls << QStringLiteral("play");
        PlaybackFocus::started(this);
        emit stateChanged(true, Processing::ready);
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        emit stateChanged(false, Processing::ready);
    }
    void seek(qint64 positionMs) override
    {
        calls << QStringLiteral("seek %1").arg(positionMs);
        emit positionChanged(positionMs);
    }
    void setPlaybackRate(double rate) override { calls << QStringLiteral("rate %1").arg(rate); }
    void setVideoOutput(QObject *output) override { videoOutput = output; }

    // Ends playback as the media back end does at the end.
    void complete() { emit stateChanged(false, Processing::completed); }

    QStringList loads;
    QStringList calls;
    QString source;
    QObject *videoOutput = nullptr;
    bool lastAnswer = false;

signals:
    void answered(bool ok);
};

class RecordingNotices : public QObject, public NoticePresenter
{
public:
    QStringList texts;
    void showNotice(const QString &text, int, std::optional<NoticeAction>) override { texts << text; }
};

// Installs the fake factory for one test and collects the players it made.
struct FakePlayers
{
    QList<QPointer<FakePlayback>> made;
    MediaPlaybackFactory previous;

    FakePlayers()
    {
        previous = setMediaPlaybackFactory([this](QObject *parent) {
            auto *player = new FakePlayback(parent);
            made << player;
            return player;
        });
    }
    ~FakePlayers() { setMediaPlaybackFactory(previous); }
    FakePlayback *last() const { return made.isEmpty() ? nullptr : made.last().data(); }
};

template<typename State>
void show(State &state, const QString &url)
{
    state.setUrl(url);
    state.componentComplete();
}

} // namespace

class MediaPlayerStatesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { switchUiLocale(AppLocale{QStringLiteral("en"), QString()}); }

    void audioSchemeLoadsPlaysAndRestartsAfterTheEnd()
    {
        FakePlayers players;
        AudioPlayerState audio;
        show(audio, QStringLiteral("https://h.test/n.m4a"));
        FakePlayback *player = players.last();
        QVERIFY(player);
        QCOMPARE(player->loads, QStringList{QStringLiteral("https://h.test/n.m4a")});
        QVERIFY(audio.loading());

        // The slider is disabled at duration 0, its maximum 1.
        QVERIFY(!audio.sliderEnabled());
        QCOMPARE(audio.sliderMaximum(), 1.0);
        audio.toggle(); // nothing while loading
        QVERIFY(player->calls.isEmpty());

        emit player->answered(true);
        QTRY_VERIFY(!audio.loading());
        QVERIFY(!audio.failed());
        emit player->durationChanged(4000);
        emit player->durationChanged(0); // a duration of 0 is no news
        QCOMPARE(audio.durationMs(), 4000);
        QVERIFY(audio.sliderEnabled());
        QCOMPARE(audio.sliderMaximum(), 4000.0);

        audio.toggle();
        QVERIFY(audio.playing());
        emit player->positionChanged(4500);
        QCOMPARE(audio.sliderValue(), 4000.0); // clamped to the maximum
        player->complete();
        QVERIFY(!audio.playing());
        QCOMPARE(audio.positionMs(), 4000);

        // Play after the end starts from 0.
        player->calls.clear();
        audio.toggle();
        QCOMPARE(player->calls, (QStringList{QStringLiteral("seek 0"), QStringLiteral("play")}));
        audio.toggle();
        QCOMPARE(player->calls.last(), QStringLiteral("pause"));

        // The slider seeks to whole milliseconds within the duration.
        audio.seekTo(1234.6);
        QCOMPARE(player->calls.last(), QStringLiteral("seek 1235"));
        audio.seekBy(-5000);
        QCOMPARE(player->calls.last(), QStringLiteral("seek 0"));
    }

    void failedAudioOpensOutsideOrNothing()
    {
        FakePlayers players;
        QList<QUrl> opened;
        const ExternalUrlOpener previous = setExternalUrlOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        AudioPlayerState bubble;
        show(bubble, QStringLiteral("https://h.test/missing.m4a"));
        emit players.last()->answered(false);
        QTRY_VERIFY(bubble.failed());
        QVERIFY(!bubble.loading());
        bubble.toggle(); // the tap-to-open card
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://h.test/missing.m4a"))});

        // The audio viewer's button does nothing when failed.
        AudioPlayerState viewer;
        viewer.setOpenWhenFailed(false);
        show(viewer, QString());
        emit players.last()->answered(false);
        QTRY_VERIFY(viewer.failed());
        viewer.toggle();
        QCOMPARE(opened.size(), 1);
        setExternalUrlOpener(previous);
    }

    void aLoadAnsweredAfterTheViewWentChangesNothing()
    {
        FakePlayers players;
        AudioPlayerState audio;
        show(audio, QStringLiteral("https://h.test/a.m4a"));
        QPointer<FakePlayback> first = players.last();
        audio.setActive(false); // the view went: the player is released
        QVERIFY(!audio.hasPlayer());
        QTRY_VERIFY(!first); // deleted
        QCOMPARE(players.made.size(), 1);

        audio.setActive(true);
        QCOMPARE(players.made.size(), 2);
        FakePlayback *second = players.last();
        emit second->answered(false);
        QTRY_VERIFY(audio.failed());
        // A new address starts afresh.
        audio.setUrl(QStringLiteral("https://h.test/b.m4a"));
        QVERIFY(!audio.failed());
        QVERIFY(audio.loading());
        QCOMPARE(players.last()->loads, QStringList{QStringLiteral("https://h.test/b.m4a")});
    }

    void audioButtonFollowsPressesAndReportsFailures()
    {
        FakePlayers players;
        RecordingNotices notices;
        AudioButtonState button;
        button.setNoticeArea(&notices);
        show(button, QStringLiteral("https://h.test/a.m4a"));
        FakePlayback *player = players.last();
        QVERIFY(player->loads.isEmpty()); // the source is set at the first play

        button.press();
        QVERIFY(button.busy());
        emit player->answered(true);
        QTRY_VERIFY(button.playing());
        QCOMPARE(player->calls, QStringList{QStringLiteral("play")});
        // Playback that ends by itself leaves the flag as it is.
        player->complete();
        QVERIFY(button.playing());
        button.press();
        QTRY_VERIFY(!button.playing());
        QCOMPARE(player->calls.last(), QStringLiteral("pause"));
        button.press();
        QTRY_VERIFY(button.playing());
        QCOMPARE(player->loads.size(), 1); // loaded once
        QVERIFY(notices.texts.isEmpty());

        AudioButtonState broken;
        broken.setNoticeArea(&notices);
        show(broken, QStringLiteral("https://h.test/none.m4a"));
        broken.press();
        emit players.last()->answered(false);
        QTRY_COMPARE(notices.texts, QStringList{QStringLiteral("This media is currently unavailable.")});
        QVERIFY(!broken.playing());
        QVERIFY(!broken.busy());
    }

    void videoStates()
    {
        FakePlayers players;
        VideoPlayerState video;
        QObject output;
        video.setVideoOutput(&output);
        video.setAutoPlay(true);
        show(video, QStringLiteral("https://h.test/v.mp4"));
        FakePlayback *player = players.last();
        QVERIFY(video.loading());
        QCOMPARE(video.downloadFraction(), -1.0);
        emit player->downloadProgress(50, 200);
        QCOMPARE(video.downloadFraction(), 0.25);
        QCOMPARE(video.aspectRatio(), 16.0 / 9.0); // none reported yet
        QVERIFY(!player->videoOutput); // the picture goes out once ready

        emit player->answered(true);
        QTRY_VERIFY(video.ready());
        QCOMPARE(player->videoOutput, &output);
        QVERIFY(video.playing()); // it starts by itself
        emit player->aspectRatioChanged(0);
        QCOMPARE(video.aspectRatio(), 16.0 / 9.0);
        emit player->aspectRatioChanged(4.0 / 3.0);
        QCOMPARE(video.aspectRatio(), 4.0 / 3.0);

        QCOMPARE(VideoPlayerState::speeds().size(), 8);
        video.setSpeed(1.75);
        QCOMPARE(video.playbackRate(), 1.75);
        video.setSpeed(3); // not offered
        QCOMPARE(video.playbackRate(), 1.75);

        emit player->durationChanged(10000);
        player->complete();
        QVERIFY(video.atEnd());
        player->calls.clear();
        video.togglePlay();
        QCOMPARE(player->calls, (QStringList{QStringLiteral("seek 0"), QStringLiteral("play")}));

        // A playback error turns it into the failure view.
        emit player->playbackFailed(QStringLiteral("decoder"));
        QVERIFY(video.failed());
    }

    void aVideoRemovedWhilePreparingReleasesItsPlayer()
    {
        FakePlayers players;
        VideoPlayerState video;
        show(video, QStringLiteral("https://h.test/v.mp4"));
        QPointer<FakePlayback> player = players.last();
        QSignalSpy status(&video, &VideoPlayerState::statusChanged);
        video.setActive(false);
        QTRY_VERIFY(!player);
        status.clear();
        QCOMPARE(status.count(), 0);
        QVERIFY(video.loading());
    }

    // A view in a moving list makes its player once the list rests, keeps
    // one it made before, and makes one at once when the member plays it.
    void aPassingViewWaitsForRestOrPlay()
    {
        FakePlayers players;
        AudioPlayerState audio;
        audio.setPassing(true);
        show(audio, QStringLiteral("https://h.test/n.m4a"));
        QVERIFY(!audio.hasPlayer());
        audio.setPassing(false);
        QCOMPARE(players.made.size(), 1);
        audio.setPassing(true);
        QVERIFY(audio.hasPlayer());
        audio.setActive(false); // scrolled out while moving: released
        QVERIFY(!audio.hasPlayer());
        audio.toggle(); // not shown: nothing
        audio.setActive(true);
        QCOMPARE(players.made.size(), 1);

        audio.toggle();
        QCOMPARE(players.made.size(), 2);
        FakePlayback *played = players.last();
        QVERIFY(played->calls.isEmpty());
        emit played->answered(true);
        QTRY_VERIFY(audio.playing());
        QCOMPARE(played->calls, QStringList{QStringLiteral("play")});

        VideoPlayerState video;
        video.setPassing(true);
        show(video, QStringLiteral("https://h.test/v.mp4"));
        QCOMPARE(players.made.size(), 2);
        video.togglePlay();
        QCOMPARE(players.made.size(), 3);
        emit players.last()->answered(true);
        QTRY_VERIFY(video.playing());
        // The wish went with that player: the next one waits for a press.
        video.setUrl(QStringLiteral("https://h.test/w.mp4"));
        QCOMPARE(players.made.size(), 3);
        video.setPassing(false);
        QCOMPARE(players.made.size(), 4);
        emit players.last()->answered(true);
        QTRY_VERIFY(video.ready());
        QVERIFY(!video.playing());
        QVERIFY(!players.last()->calls.contains(QStringLiteral("play")));
    }

    void startingOnePlayerPausesTheOther()
    {
        FakePlayers players;
        AudioPlayerState first;
        AudioPlayerState second;
        show(first, QStringLiteral("https://h.test/1.m4a"));
        show(second, QStringLiteral("https://h.test/2.m4a"));
        emit players.made[0]->answered(true);
        emit players.made[1]->answered(true);
        QTRY_VERIFY(!first.loading() && !second.loading());
        first.toggle();
        QVERIFY(first.playing());
        second.toggle();
        QVERIFY(second.playing());
        QVERIFY(!first.playing());
        QCOMPARE(players.made[0]->calls.last(), QStringLiteral("pause"));
    }
};

PARLOHAUS_TEST(MediaPlayerStatesTest)
#include "MediaPlayerStatesTest.moc"
