// The story viewer opened on 50 stories in turn, each with a 1080x1920 photo
// (a new address each time), a layered item with music and a video, against
// a small plain-HTTP site on the loopback address in this process. For each
// story the viewer shows the photo, then the layered item until its music
// plays, then the video until its player exists, and closes.
//
// Prints the process's resident memory (VmRSS) before the first opening,
// after each story and after the last closing, and how many of the media
// players the viewers made are still alive. Targets: no growth beyond the
// image cache's bound after the fifth story, no player alive after closing,
// and memory back within 10 % of the value before opening. It prints figures
// and targets and asserts nothing; the first opening's one-time cost (the
// media libraries loaded, the graphics and player set-up) is named apart, as
// is resident memory by kind (libraries, main heap, anonymous mappings).
//
// QObjects made while the viewers were open and still alive after the last
// closing are counted by class (through the object hooks Qt keeps for
// debugging tools), and the mappings that grew most are named.
//
// Run under a display with the default OpenGL renderer:
//   xvfb-run -a -s "-screen 0 1600x1000x24" build-bench/bench/stories/bench_story_viewer
// With --photos-only it shows only the photo of each story (to tell the
// pictures' share of the growth from the players'); --stories N opens N stories
// (at least 6) instead of 50.
#include "../common/Smaps.h"
#include "core/ApiConfig.h"
#include "core/ProcessMemory.h"
#include "stories/Story.h"
#include "stories/StoryViewerState.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLinearGradient>
#include <QMap>
#include <QMediaPlayer>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtEndian>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

// The object hooks Qt keeps for debugging tools (qhooks_p.h): slot 3 is
// called from every QObject constructor, slot 4 from every destructor.
extern Q_CORE_EXPORT quintptr qtHookData[];

Q_IMPORT_QML_PLUGIN(Parlohaus_StoriesPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

namespace {

constexpr int kDefaultStories = 50;
constexpr double kReturnShare = 0.10;

QByteArray photoBytes()
{
    QImage image(1080, 1920, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1080, 1920);
    g.setColorAt(0, QColor(20, 90, 160));
    g.setColorAt(1, QColor(230, 170, 70));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 60; ++i)
        p.fillRect(QRect((i * 97) % 1000, (i * 173) % 1800, 80, 80), QColor::fromHsv((i * 37) % 360, 200, 220));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Three seconds of a 440 Hz tone, 16-bit mono PCM in a WAV file.
QByteArray musicBytes()
{
    const int rate = 22050;
    const int samples = rate * 3;
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)), pcm.data() + 2 * i);
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    u32(36 + pcm.size());
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(pcm.size());
    wav.append(pcm);
    return wav;
}

// A two-second VP8 clip made with ffmpeg; empty when it is not installed.
QByteArray videoBytes(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("clip.webm"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=0x43A047:s=320x568:r=15", "-t", "2",
            "-c:v", "libvpx", "-deadline", "realtime", "-b:v", "200k", "-f", "webm", path});
    if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Site
{
    QHttpServer server;
    QString origin;
    QByteArray photo = photoBytes();
    QByteArray music = musicBytes();
    QByteArray video;

    bool listen()
    {
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        if (port == 0)
            return false;
        origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
        server.route(QStringLiteral("/media/photo/<arg>"),
            [this](const QUrl &) { return QHttpServerResponse("image/png", photo); });
        server.route(QStringLiteral("/media/music.wav"), [this] { return QHttpServerResponse("audio/wav", music); });
        server.route(QStringLiteral("/media/clip.webm"), [this] { return QHttpServerResponse("video/webm", video); });
        return true;
    }
};

Story storyOf(const Site &site, int n)
{
    const QString photo = site.origin + QStringLiteral("/media/photo/%1.png").arg(n);
    const QJsonObject document{{"id", 9000 + n}, {"type", "text"}, {"background", "sunset"},
        {"music",
            QJsonObject{{"provider", "library"}, {"id", "bench"}, {"title", "Tone"},
                {"preview_url", site.origin + QStringLiteral("/media/music.wav")}}},
        {"layers",
            QJsonArray{
                QJsonObject{{"type", "text"}, {"text", QStringLiteral("Story %1").arg(n)}, {"x", 0.5}, {"y", 0.4}},
                QJsonObject{{"type", "music"}, {"style", "pill"}, {"x", 0.5}, {"y", 0.8}}}}};
    const qint64 base = 10 * (n + 1);
    return Story::fromJson(
        QJsonObject{{"id", QString::number(n + 1)}, {"story_id", n + 1}, {"user_id", "2"}, {"name", "Bench"},
            {"items",
                QJsonArray{QJsonObject{{"story_media_id", base + 1}, {"type", "photo"}, {"url", photo}},
                    QJsonObject{{"story_media_id", base + 2}, {"type", "native"}, {"native_story", document}},
                    QJsonObject{{"story_media_id", base + 3}, {"type", "video"},
                        {"url", site.origin + QStringLiteral("/media/clip.webm")}}}}});
}

bool spinUntil(const std::function<bool()> &done, int ms = 20'000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double residentMiB()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.simplified().split(' ').value(1).toLongLong() / 1024.0;
    }
    return 0;
}

// Resident memory by kind of mapping: code and data of loaded libraries
// (a one-time cost once loaded), the main heap, and anonymous mappings (the
// allocator's thread arenas, thread stacks, graphics buffers).
struct ResidentParts
{
    double libraries = 0;
    double heap = 0;
    double anonymous = 0;
};

ResidentParts residentParts()
{
    ResidentParts parts;
    Smaps::forEachSize([&](const QByteArray &mapping, const QByteArray &field, qint64 kib) {
        if (field != "Rss")
            return;
        double &part = mapping.startsWith('/') ? parts.libraries : mapping == "[heap]" ? parts.heap : parts.anonymous;
        part += kib / 1024.0;
    });
    return parts;
}

QString describe(const ResidentParts &parts)
{
    return QStringLiteral("libraries %1 MiB, main heap %2 MiB, anonymous %3 MiB")
        .arg(parts.libraries, 0, 'f', 1)
        .arg(parts.heap, 0, 'f', 1)
        .arg(parts.anonymous, 0, 'f', 1);
}

// Rss by mapping name (a library path, "[heap]", or "" for anonymous).
QMap<QByteArray, double> residentByMapping()
{
    QMap<QByteArray, double> sizes;
    Smaps::forEachSize([&](const QByteArray &mapping, const QByteArray &field, qint64 kib) {
        if (field == "Rss")
            sizes[mapping] += kib / 1024.0;
    });
    return sizes;
}

QString largestGrowth(const QMap<QByteArray, double> &before, const QMap<QByteArray, double> &after, int count)
{
    QList<std::pair<double, QByteArray>> growth;
    for (auto it = after.begin(); it != after.end(); ++it)
        growth.append({it.value() - before.value(it.key()), it.key()});
    std::sort(growth.begin(), growth.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList parts;
    for (const auto &[mib, name] : growth.mid(0, count)) {
        const QByteArray shortName = name.isEmpty() ? QByteArray("anonymous") : name.split('/').last();
        parts.append(QStringLiteral("%1 %2").arg(QString::fromUtf8(shortName)).arg(mib, 0, 'f', 1));
    }
    return parts.join(QStringLiteral(", "));
}

// Every QObject alive, from the hooks; objects made before install() are
// not known.
namespace LiveObjects {
// Never destroyed: objects still go after main() returns.
QBasicMutex mutex;
QSet<QObject *> &live = *new QSet<QObject *>;
void added(QObject *object)
{
    const QMutexLocker lock(&mutex);
    live.insert(object);
}
void removed(QObject *object)
{
    const QMutexLocker lock(&mutex);
    live.remove(object);
}
void install()
{
    // Slot 1 holds how many slots this Qt has.
    if (qtHookData[1] <= 4)
        return;
    qtHookData[3] = reinterpret_cast<quintptr>(&added);
    qtHookData[4] = reinterpret_cast<quintptr>(&removed);
}
QSet<QObject *> snapshot()
{
    const QMutexLocker lock(&mutex);
    return live;
}
// The objects alive now that were not in `before`, counted by class.
QString madeSince(const QSet<QObject *> &before, int *total)
{
    const QMutexLocker lock(&mutex);
    QMap<QString, int> byClass;
    *total = 0;
    for (QObject *object : std::as_const(live)) {
        if (before.contains(object))
            continue;
        ++*total;
        ++byClass[QString::fromLatin1(object->metaObject()->className())];
    }
    QStringList parts;
    for (auto it = byClass.begin(); it != byClass.end(); ++it)
        parts.append(QStringLiteral("%1 %2").arg(it.key()).arg(it.value()));
    return parts.join(QStringLiteral(", "));
}
} // namespace LiveObjects

QQuickItem *findVisual(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findVisual(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does at start (App::configure).
    ProcessMemory::limitAllocatorArenas();
    LiveObjects::install();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QTextStream out(stdout);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    const bool photosOnly = app.arguments().contains(QStringLiteral("--photos-only"));
    // --stories N: fewer (or more) stories, e.g. under a heap profiler.
    const qsizetype countAt = app.arguments().indexOf(QStringLiteral("--stories"));
    const int kStories = std::max(6, countAt >= 0 ? app.arguments().value(countAt + 1).toInt() : kDefaultStories);

    Site site;
    site.video = videoBytes(dir);
    if (!site.listen()) {
        out << "cannot listen on the loopback address\n";
        return 1;
    }
    ApiRuntimeConfig::install(
        ApiRuntimeConfig::fromJson(QJsonObject{{"origin", site.origin}, {"credential", "bench"},
                                       {"signatureSeed", "bench-seed"}, {"endpoints", QJsonObject()}},
            QStringLiteral("bench")));

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent root(view.engine());
    root.setData("import QtQuick\nItem { width: 1000; height: 820 }", QUrl());
    view.setContent(QUrl(), &root, root.create());
    view.resize(1000, 820);
    view.show();
    QQmlComponent viewer(view.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Stories/StoryViewerDialog.qml")));
    if (!viewer.isReady()) {
        out << viewer.errorString() << "\n";
        return 1;
    }
    settle(500);

    out << "story viewer: " << kStories << " stories (1080x1920 photo, layered item with music, video)"
        << (site.video.isEmpty() ? " - no ffmpeg, videos fail to load" : "") << "\n";
    const double before = residentMiB();
    const ResidentParts partsBefore = residentParts();
    const QMap<QByteArray, double> mappingsBefore = residentByMapping();
    const QSet<QObject *> objectsBefore = LiveObjects::snapshot();
    out << QStringLiteral("resident before opening: %1 MiB (%2)\n").arg(before, 0, 'f', 1).arg(describe(partsBefore));
    QList<QPointer<QObject>> players;
    QList<double> after;
    ResidentParts partsFirst;
    int musicMissed = 0;
    int videoMissed = 0;
    for (int n = 0; n < kStories; ++n) {
        QObject *dialog = viewer.createWithInitialProperties({{"story", QVariant::fromValue(storyOf(site, n))},
            {"currentUserId", "1"}, {"parent", QVariant::fromValue<QObject *>(view.rootObject())}});
        auto *state = dialog->property("viewer").value<StoryViewerState *>();
        const auto find = [&view](const char *name) { return findVisual(view.contentItem(), QLatin1String(name)); };
        spinUntil([&] {
            QQuickItem *picture = find("storyPicture");
            return picture && picture->property("status").toInt() == 1;
        });
        if (photosOnly) {
            QMetaObject::invokeMethod(dialog, "close");
            spinUntil([&] { return !dialog->property("visible").toBool(); });
            delete dialog;
            settle(100);
            after.append(residentMiB());
            out << QStringLiteral("after story %1: %2 MiB\n").arg(n + 1).arg(after.last(), 0, 'f', 1);
            continue;
        }
        state->showNext();
        const bool music = spinUntil([&] {
            QQuickItem *layered = find("nativeStoryView");
            return layered && layered->property("musicPlaying").toBool();
        });
        musicMissed += music ? 0 : 1;
        if (QQuickItem *layered = find("nativeStoryView")) {
            for (QMediaPlayer *player : layered->findChildren<QMediaPlayer *>())
                players.append(player);
        }
        state->showNext();
        const bool video = spinUntil([&] {
            QQuickItem *clip = find("storyVideo");
            return clip && clip->property("player").value<QObject *>();
        });
        videoMissed += video ? 0 : 1;
        if (QQuickItem *clip = find("storyVideo"))
            players.append(clip->property("player").value<QObject *>());
        QMetaObject::invokeMethod(dialog, "close");
        spinUntil([&] { return !dialog->property("visible").toBool(); });
        delete dialog;
        settle(100);
        after.append(residentMiB());
        out << QStringLiteral("after story %1: %2 MiB\n").arg(n + 1).arg(after.last(), 0, 'f', 1);
        if (n == 0)
            partsFirst = residentParts();
    }
    settle(1000);
    const double closed = residentMiB();
    const ResidentParts partsClosed = residentParts();
    out << QStringLiteral("resident after closing by kind: %1\n").arg(describe(partsClosed));
    out << QStringLiteral("left after closing by kind: libraries %1 MiB, main heap %2 MiB, anonymous %3 MiB\n")
               .arg(partsClosed.libraries - partsBefore.libraries, 0, 'f', 1)
               .arg(partsClosed.heap - partsBefore.heap, 0, 'f', 1)
               .arg(partsClosed.anonymous - partsBefore.anonymous, 0, 'f', 1);
    out << QStringLiteral("largest growth by mapping since before opening (MiB): %1\n")
               .arg(largestGrowth(mappingsBefore, residentByMapping(), 8));
    // Counted after the figures above: once as it is, and once more after a
    // garbage collection (objects only the collector still holds go then).
    for (const bool collected : {false, true}) {
        if (collected) {
            view.engine()->collectGarbage();
            settle(100);
        }
        int objectsLeft = 0;
        const QString leftByClass = LiveObjects::madeSince(objectsBefore, &objectsLeft);
        out << QStringLiteral("QObjects made since opening and alive after closing%1: %2%3\n")
                   .arg(collected ? QStringLiteral(", after a garbage collection") : QString())
                   .arg(objectsLeft)
                   .arg(leftByClass.isEmpty() ? QString() : QStringLiteral(" (") + leftByClass + QStringLiteral(")"));
    }
    int alive = 0;
    for (const QPointer<QObject> &player : players)
        alive += player ? 1 : 0;
    const double growth = after.size() > 5 ? after.last() - after.at(4) : 0;
    out << QStringLiteral("growth from story 5 to %1: %2 MiB (target: within the image cache's bound)\n")
               .arg(kStories)
               .arg(growth, 0, 'f', 1);
    out << QStringLiteral("players made: %1, alive after closing: %2 (target: 0)\n").arg(players.size()).arg(alive);
    out << QStringLiteral("music not playing in %1 stories, video without a player in %2\n")
               .arg(musicMissed)
               .arg(videoMissed);
    out << QStringLiteral("resident after closing: %1 MiB, %2 % of before (target: within %3 %)\n")
               .arg(closed, 0, 'f', 1)
               .arg(100.0 * (closed - before) / before, 0, 'f', 1)
               .arg(kReturnShare * 100, 0, 'f', 0);
    // What the first opening takes once and keeps: the media back end's
    // libraries (their code and data, mapped from files), and the graphics,
    // player and QML set-up the viewer needs the first time.
    const double firstCost = after.value(0) - before;
    out << QStringLiteral("one-time cost of the first opening: %1 MiB (libraries loaded: %2 MiB, main heap %3 MiB, "
                          "anonymous %4 MiB)\n")
               .arg(firstCost, 0, 'f', 1)
               .arg(partsFirst.libraries - partsBefore.libraries, 0, 'f', 1)
               .arg(partsFirst.heap - partsBefore.heap, 0, 'f', 1)
               .arg(partsFirst.anonymous - partsBefore.anonymous, 0, 'f', 1);
    out << QStringLiteral("resident after closing less that one-time cost: %1 MiB, %2 % of before\n")
               .arg(closed - firstCost, 0, 'f', 1)
               .arg(100.0 * (closed - firstCost - before) / before, 0, 'f', 1);
    return 0;
}
