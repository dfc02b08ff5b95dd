// The desktop's media players against the devserver: a player that goes
// (its view closed, or hidden) while its media downloads stops the download
// at the server and leaves no partial file; one that goes after its media
// loaded leaves the cached file closed. Voice notes, the audio button and the
// video players alike.
#include "core/MediaFetcher.h"
#include "support/PrivateSoundServer.h"
#include "support/TestSupport.h"
#include "workspace/MediaPlayerStates.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>

namespace {

enum class Kind { voiceNote, audioButton, video };
enum class Release { closed, hidden };

// Files of the media folder this process has open.
QStringList openMediaFiles()
{
    const QString folder = QFileInfo(MediaFetcher::instance()->directory()).canonicalFilePath() + QLatin1Char('/');
    QStringList open;
    const QFileInfoList descriptors
        = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &descriptor : descriptors) {
        const QString target = descriptor.symLinkTarget();
        if (target.startsWith(folder))
            open.append(target);
    }
    return open;
}

QSet<QString> mediaFolderFiles()
{
    const QStringList names
        = QDir(MediaFetcher::instance()->directory()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    return QSet<QString>(names.cbegin(), names.cend());
}

// Answers a stall keeps open that the player has not closed.
int heldAnswers()
{
    return DevServer::control(QStringLiteral("media/requests")).value(QStringLiteral("held")).toInt(-1);
}

// A view's player state, as QML makes it: complete, shown, with an address.
std::unique_ptr<MediaPlayerStateBase> makeState(Kind kind, const QString &url)
{
    std::unique_ptr<MediaPlayerStateBase> state;
    switch (kind) {
    case Kind::voiceNote:
        state = std::make_unique<AudioPlayerState>();
        break;
    case Kind::audioButton:
        state = std::make_unique<AudioButtonState>();
        break;
    case Kind::video:
        state = std::make_unique<VideoPlayerState>();
        break;
    }
    state->setUrl(url);
    state->componentComplete();
    // The audio button fetches its media at the first press.
    if (auto *button = qobject_cast<AudioButtonState *>(state.get()))
        button->press();
    return state;
}

// The state has its media: loaded (voice note, video) or playing (button).
bool hasMedia(MediaPlayerStateBase *state)
{
    if (auto *audio = qobject_cast<AudioPlayerState *>(state))
        return !audio->loading() && !audio->failed();
    if (auto *video = qobject_cast<VideoPlayerState *>(state))
        return video->ready();
    auto *button = qobject_cast<AudioButtonState *>(state);
    return button && button->playing() && !button->busy();
}

} // namespace

class MediaPlayerReleaseTest : public QObject
{
    Q_OBJECT

    PrivateSoundServer m_sound;

    static QString freshUrl(const QString &file)
    {
        return DevServer::origin() + QStringLiteral("/media/") + file + QStringLiteral("?player=")
            + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    static void release(std::unique_ptr<MediaPlayerStateBase> &state, Release how)
    {
        if (how == Release::closed)
            state.reset();
        else
            state->setActive(false);
    }

    static void addRows()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<Release>("how");
        const struct
        {
            const char *name;
            Kind kind;
            const char *file;
        } kinds[] = {{"voice note", Kind::voiceNote, "voice/note-105.m4a"},
            {"audio button", Kind::audioButton, "audio/harbour-bells.m4a"}, {"video", Kind::video, "videos/waves.mp4"}};
        for (const auto &k : kinds) {
            QTest::addRow("%s, view closed", k.name) << k.kind << QString::fromLatin1(k.file) << Release::closed;
            QTest::addRow("%s, view hidden", k.name) << k.kind << QString::fromLatin1(k.file) << Release::hidden;
        }
    }

private slots:
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver fixture (PARLOHAUS_CONFIG)");
        // The players' audio output plays into a sound server of the test's own.
        if (!m_sound.start())
            QSKIP(qPrintable(m_sound.skipReason()));
    }

    void init() { DevServer::control(QStringLiteral("reset")); }

    void goingWhileDownloadingStopsTheDownload_data() { addRows(); }
    void goingWhileDownloadingStopsTheDownload()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, file);
        QFETCH(Release, how);
        const QSet<QString> before = mediaFolderFiles();
        const QString url = freshUrl(file);
        // The server sends the first bytes, then holds the answer open.
        DevServer::control(QStringLiteral("media/next"), QJsonObject{{"match", file}, {"stallAfterBytes", 2048}});
        std::unique_ptr<MediaPlayerStateBase> state = makeState(kind, url);
        QVERIFY(state->hasPlayer());
        QTRY_COMPARE(heldAnswers(), 1);
        // The bytes so far are being written into a partial file (unnamed
        // until it is complete).
        QTRY_VERIFY(!openMediaFiles().isEmpty());
        QVERIFY(MediaFetcher::instance()->downloading(QUrl(url)));

        release(state, how);
        QTRY_VERIFY(!MediaFetcher::instance()->downloading(QUrl(url)));
        QTRY_COMPARE(heldAnswers(), 0); // the connection was closed
        QTRY_COMPARE(openMediaFiles(), QStringList());
        QCOMPARE(mediaFolderFiles() - before, QSet<QString>());
        QVERIFY(!MediaFetcher::instance()->contains(QUrl(url)));
        if (state)
            QVERIFY(!state->hasPlayer());
    }

    void goingAfterLoadingClosesTheFile_data() { addRows(); }
    void goingAfterLoadingClosesTheFile()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, file);
        QFETCH(Release, how);
        const QString url = freshUrl(file);
        std::unique_ptr<MediaPlayerStateBase> state = makeState(kind, url);
        QTRY_VERIFY_WITH_TIMEOUT(hasMedia(state.get()), waitLimitMs(15000));
        QVERIFY(MediaFetcher::instance()->contains(QUrl(url)));
        // The media back end reads the cached file.
        QTRY_VERIFY(!openMediaFiles().isEmpty());

        release(state, how);
        QTRY_COMPARE(openMediaFiles(), QStringList());
        // The finished file stays in the cache for the next player.
        QVERIFY(MediaFetcher::instance()->contains(QUrl(url)));
        QVERIFY(!MediaFetcher::instance()->downloading(QUrl(url)));
    }
};

// With the media views (tst_media_views), which run their own sound server too.
PARLOHAUS_TEST_ALONE(MediaPlayerReleaseTest)
#include "MediaPlayerReleaseTest.moc"
