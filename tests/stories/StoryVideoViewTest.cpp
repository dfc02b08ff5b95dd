// The story video view in a real window (Xvfb, OpenGL) against the
// devserver's story video: loading with the poster, ready once frames
// arrive (the player fed the fetched local file, playing once), the failed
// look for unusable addresses and broken media, Space on the focused view,
// a file without a picture leaving loading, and a view closed during set-up
// leaving no download and no player.
#include "StoriesTestSupport.h"
#include "StoryViewWindow.h"
#include "core/MediaFetcher.h"
#include "stories/StoryVideoState.h"

#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QUuid>

#include <cmath>

using namespace StoriesTest;

namespace {

// An address of the devserver's story video that no earlier test fetched.
QString freshVideoUrl()
{
    return DevServer::origin() + QStringLiteral("/media/stories/321.webm?fresh=")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// The view's pure helpers: the aspect ratio it keeps and the time it shows.
class StoryVideoStateTest : public QObject
{
    Q_OBJECT

private slots:
    void aspectRatioAndTime_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("aspect");
        QTest::newRow("portrait") << QSizeF(320, 568) << 320.0 / 568.0;
        QTest::newRow("landscape") << QSizeF(1920, 1080) << 1920.0 / 1080.0;
        QTest::newRow("unknown size") << QSizeF() << 0.5625;
        QTest::newRow("zero height") << QSizeF(320, 0) << 0.5625;
    }
    void aspectRatioAndTime()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, aspect);
        QCOMPARE(StoryVideoState::aspectRatio(size), aspect);
    }

    // The picture inside the viewer's rounded box: as large as fits, and
    // smaller only where its corners would stick out of the rounding.
    void fitInRoundedBox_data()
    {
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<double>("radius");
        QTest::addColumn<QSizeF>("expected");
        QTest::newRow("portrait clip, bars at the sides") << QSizeF(500, 740) << 0.5625 << 26.0 << QSizeF(416.25, 740);
        QTest::newRow("landscape clip, bars above and below")
            << QSizeF(500, 740) << 16.0 / 9.0 << 26.0 << QSizeF(500, 281.25);
        // Bars of 10 px at the sides: the corner would show square.
        QTest::newRow("bars thinner than the rounding") << QSizeF(500, 740) << 480.0 / 740.0 << 26.0 << QSizeF(0, 0);
        QTest::newRow("exactly the box's shape") << QSizeF(500, 740) << 500.0 / 740.0 << 26.0 << QSizeF(0, 0);
        QTest::newRow("square box without rounding") << QSizeF(500, 740) << 500.0 / 740.0 << 0.0 << QSizeF(500, 740);
        QTest::newRow("empty box") << QSizeF(0, 740) << 0.5625 << 26.0 << QSizeF(0, 0);
        QTest::newRow("no aspect") << QSizeF(500, 740) << 0.0 << 26.0 << QSizeF(0, 0);
    }
    void fitInRoundedBox()
    {
        QFETCH(QSizeF, box);
        QFETCH(double, aspect);
        QFETCH(double, radius);
        QFETCH(QSizeF, expected);
        const QSizeF fitted = StoryVideoState::fitInRoundedBox(box, aspect, radius);
        if (!expected.isEmpty() || box.isEmpty() || aspect <= 0) {
            QVERIFY2(qAbs(fitted.width() - expected.width()) < 0.01 && qAbs(fitted.height() - expected.height()) < 0.01,
                qPrintable(QStringLiteral("%1x%2").arg(fitted.width()).arg(fitted.height())));
            return;
        }
        // Shrunk until the picture's corner touches the rounding's arc.
        QVERIFY(fitted.width() < box.width() && fitted.height() < box.height());
        QVERIFY(qAbs(fitted.width() / fitted.height() - aspect) < 1e-6);
        const double gapX = (box.width() - fitted.width()) / 2;
        const double gapY = (box.height() - fitted.height()) / 2;
        const double fromCentre = std::hypot(radius - gapX, radius - gapY);
        QVERIFY2(fromCentre <= radius + 1e-6 && fromCentre > radius - 0.2, qPrintable(QString::number(fromCentre)));
    }

    void timeText()
    {
        QCOMPARE(StoryVideoState::formatTime(0), QStringLiteral("0:00"));
        QCOMPARE(StoryVideoState::formatTime(-5), QStringLiteral("0:00"));
        QCOMPARE(StoryVideoState::formatTime(61'999), QStringLiteral("1:01"));
        QCOMPARE(StoryVideoState::formatTime(3'723'000), QStringLiteral("1:02:03"));
    }
};

// The media fetcher's sharing and stopping of one download among callers
// whose owners come and go (the devserver holds the video back meanwhile).
class StoryMediaFetchTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MediaFetcher> m_fetcher;

    static QString waitFor(QCoro::Task<QString> &task) { return runTask(std::move(task)); }

private slots:
    void init()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver fixture (PARLOHAUS_CONFIG)");
        DevServer::control(QStringLiteral("reset"));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_fetcher = std::make_unique<MediaFetcher>(MediaFetcher::Options{m_dir->path() + QStringLiteral("/media")});
    }

    void cleanup()
    {
        m_fetcher.reset();
        m_dir.reset();
    }

    void anOwnerGoingLeavesTheOthersDownload_data()
    {
        QTest::addColumn<bool>("otherHasOwner");
        QTest::newRow("other with an owner") << true;
        QTest::newRow("other without an owner") << false;
    }
    void anOwnerGoingLeavesTheOthersDownload()
    {
        QFETCH(bool, otherHasOwner);
        const QUrl url(freshVideoUrl());
        delayNext(QStringLiteral("321.webm?fresh"), 1500);
        auto gone = std::make_unique<QObject>();
        QObject stays;
        auto first = m_fetcher->fetch(url, gone.get());
        auto second = m_fetcher->fetch(url, otherHasOwner ? &stays : nullptr);
        QVERIFY(m_fetcher->downloading(url));
        gone.reset();
        const QString path = waitFor(second);
        QVERIFY(QFileInfo(path).size() > 0);
        // The first caller (whose owner went) got the same file.
        QCOMPARE(waitFor(first), path);
        QVERIFY(m_fetcher->contains(url));
    }

    void theLastOwnerGoingStopsTheDownload()
    {
        const QUrl url(freshVideoUrl());
        stallNext(QStringLiteral("321.webm?fresh"));
        auto a = std::make_unique<QObject>();
        auto b = std::make_unique<QObject>();
        auto first = m_fetcher->fetch(url, a.get());
        auto second = m_fetcher->fetch(url, b.get());
        // The request is at the devserver, which holds it.
        QTRY_COMPARE(pendingFaults(), 0);
        a.reset();
        QVERIFY(m_fetcher->downloading(url));
        b.reset();
        // A fetch right after the last owner went starts afresh, never
        // joining the stopped download (the devserver answers this time).
        auto again = m_fetcher->fetch(url);
        QVERIFY_THROWS_EXCEPTION(AppException, waitFor(second));
        QVERIFY_THROWS_EXCEPTION(AppException, waitFor(first));
        QVERIFY(QFileInfo(waitFor(again)).size() > 0);
        QVERIFY(m_fetcher->contains(url));
        QVERIFY(!m_fetcher->downloading(url));
        // Nothing of the stopped download stays behind: only the file itself.
        QCOMPARE(QDir(m_fetcher->directory()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
};

class StoryVideoViewTest : public QObject
{
    Q_OBJECT

    StoryViewWindow m_window;

    QQuickItem *root() const { return m_window.root(); }
    QQuickItem *item(const QString &name) const { return m_window.item(name); }
    StoryVideoState *state() const { return root()->property("videoState").value<StoryVideoState *>(); }
    QMediaPlayer *player() const { return root()->property("player").value<QMediaPlayer *>(); }

    void show(const QString &url, const QString &poster = QString())
    {
        QVERIFY(m_window.show(QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Stories/StoryVideoView.qml")),
            {{"url", url}, {"posterUrl", poster}}));
    }
    void saveShot(const QString &name) { QVERIFY(m_window.saveShot(name)); }

private slots:
    void init()
    {
        if (const QString missing = m_window.prepare(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void cleanup() { m_window.close(); }

    void loadsThenPlaysTheFetchedFileOnce()
    {
        const QString url = freshVideoUrl();
        // The video comes late, so the poster shows first.
        delayNext(QStringLiteral("321.webm?fresh"), 3000);
        show(url, DevServer::origin() + QStringLiteral("/media/stories/331.png"));
        QVERIFY(state()->loading());
        QVERIFY(item("storyVideoLoading")->isVisible());
        QVERIFY(item("storyVideoPoster")->isVisible());
        QVERIFY(!player());
        QTRY_COMPARE(item("storyVideoPoster")->property("status").toInt(), 1); // Image.Ready
        QVERIFY(state()->loading());
        saveShot(QStringLiteral("story-video-loading"));

        QTRY_VERIFY_WITH_TIMEOUT(state()->ready(), waitLimitMs(15000));
        QVERIFY(!item("storyVideoLoading")->isVisible());
        QVERIFY(item("storyVideoControls")->isVisible());
        QVERIFY(player());
        // The player got the local file, never the address.
        QVERIFY(player()->source().isLocalFile());
        QVERIFY(player()->source().toLocalFile().startsWith(MediaFetcher::instance()->directory()));
        QCOMPARE(player()->loops(), 1);
        QTRY_COMPARE(player()->playbackState(), QMediaPlayer::PlayingState);
        // Kept at the video's 320 x 568 in the 360 x 640 window (a little
        // wider than the window's shape: full width, a pixel short in height).
        QQuickItem *box = item("storyVideoBox");
        QTRY_COMPARE(qRound(box->height()), qRound(360 * 568.0 / 320.0));
        QCOMPARE(qRound(box->width()), 360);
        // The video's green shows in the middle.
        QTRY_VERIFY(
            sameColour(m_window.view->grabWindow().scaled(360, 640).pixelColor(180, 200), QColor("#43A047"), 40));
        saveShot(QStringLiteral("story-video-ready"));

        // Space on the focused view pauses and plays again.
        root()->forceActiveFocus();
        m_window.key(Qt::Key_Space);
        QTRY_COMPARE(player()->playbackState(), QMediaPlayer::PausedState);
        m_window.key(Qt::Key_Space);
        QTRY_VERIFY(player()->playbackState() != QMediaPlayer::PausedState);
        // It plays once: the two-second video ends and stays ended.
        QTRY_VERIFY_WITH_TIMEOUT(player()->playbackState() == QMediaPlayer::StoppedState, waitLimitMs(15000));
        QVERIFY(state()->ready());
    }

    void aFileWithoutPictureLeavesLoading()
    {
        show(DevServer::origin() + QStringLiteral("/media/stories/preview.ogg"));
        QTRY_VERIFY_WITH_TIMEOUT(state()->ready(), waitLimitMs(15000));
        QVERIFY(!item("storyVideoLoading")->isVisible());
        QVERIFY(item("storyVideoControls")->isVisible());
        QVERIFY(!player()->hasVideo());
        // It plays: the three-second tone is playing, or on a starved machine
        // the main thread may only see the load after the tone has ended.
        QTRY_VERIFY2(player()->playbackState() == QMediaPlayer::PlayingState
                || player()->mediaStatus() == QMediaPlayer::EndOfMedia,
            qPrintable(QStringLiteral("state %1, status %2, error \"%3\"")
                           .arg(player()->playbackState())
                           .arg(player()->mediaStatus())
                           .arg(player()->errorString())));
    }

    void unusableAddressesFailAtOnce_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << QString();
        QTest::newRow("not an address") << QStringLiteral("http://exa mple.test/%zz");
        QTest::newRow("relative") << QStringLiteral("/media/stories/321.webm");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("ftp") << QStringLiteral("ftp://example.test/v.webm");
    }
    void unusableAddressesFailAtOnce()
    {
        QFETCH(QString, url);
        show(url);
        QVERIFY(state()->failed());
        QVERIFY(item("storyVideoFailed")->isVisible());
        QVERIFY(!item("storyVideoLoading")->isVisible());
        QVERIFY(!player());
    }

    void brokenMediaFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("missing") << 404;
        QTest::newRow("not a video") << 200;
    }
    void brokenMediaFails()
    {
        QFETCH(int, status);
        const QString url = freshVideoUrl();
        answerNextRaw(QStringLiteral("321.webm?fresh"), status, QStringLiteral("<p>no video here</p>"));
        show(url);
        QTRY_VERIFY_WITH_TIMEOUT(state()->failed(), waitLimitMs(15000));
        QVERIFY(item("storyVideoFailed")->isVisible());
        QVERIFY(!item("storyVideoLoading")->isVisible());
        saveShot(QStringLiteral("story-video-failed"));
    }

    void closingDuringSetUpStopsTheDownload()
    {
        const QString url = freshVideoUrl();
        stallNext(QStringLiteral("321.webm?fresh"));
        show(url);
        QTRY_VERIFY(MediaFetcher::instance()->downloading(QUrl(url)));
        QTRY_COMPARE(pendingFaults(), 0); // the devserver holds the request
        QVERIFY(state()->loading());
        QVERIFY(!player());
        QVERIFY(m_window.view->findChildren<QMediaPlayer *>().isEmpty());
        m_window.close();
        QTRY_VERIFY(!MediaFetcher::instance()->downloading(QUrl(url)));
        QVERIFY(!MediaFetcher::instance()->contains(QUrl(url)));
    }
};

PARLOHAUS_TEST(StoryVideoStateTest)
PARLOHAUS_TEST(StoryMediaFetchTest)
PARLOHAUS_TEST_ALONE(StoryVideoViewTest)
#include "StoryVideoViewTest.moc"
