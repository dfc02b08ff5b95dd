// The messenger window while its lists scroll: the real root view signed in
// to a small plain-HTTP site on the loopback address in this process, with
// 1,000 conversations and one open conversation of 10,000 messages of every
// content kind of the devserver fixtures (text, HTML, photo, video, voice
// note, sticker, file, call, story reply, reply quote, edited, locked, with
// reactions). Each list is scrolled from end to end with wheel events of a
// fixed step, one per frame: 120 px for the conversation list, and for the
// message list the step that crosses it in about 1,500 frames (its bare
// counterpart takes the same step), so that a run ends in minutes.
//
// Per list: frame times from frameSwapped (median, p95, max) and the
// delegates alive (peak and at the end); private memory (Private_Clean +
// Private_Dirty of /proc/self/smaps_rollup) after loading and after the
// window alone scrolled each list once. The baseline is a bare ListView of
// plain Text delegates over the same rows, in a window of the same size
// beside it, in the same run: each list and its bare counterpart then scroll
// in turns of a few dozen steps, so both meet the same load of the machine
// (the load average is printed with the figures).
//
// Private memory is also told by kind of mapping (heap, JavaScript,
// libraries, the software GL driver's libraries): library pages count as
// private only while no other process maps them.
//
// Targets: median and p95 frame time at most 1.5x the bare list's; at most
// 150 MiB of private memory for the window holding both lists. It prints
// figures and targets and asserts nothing.
//
// Run under a display wide enough for both windows, with the default OpenGL
// renderer:
//   xvfb-run -a -s "-screen 0 2600x1000x24" build-bench/bench/workspace/bench_workspace
#include "../common/Smaps.h"
#include "auth/AuthApi.h"
#include "auth/AuthController.h"
#include "auth/AuthSessionStore.h"
#include "auth/SecretStore.h"
#include "chat/state/HomeShellState.h"
#include "core/ApiConfig.h"
#include "core/AppRootState.h"
#include "core/AppRootView.h"
#include "core/ProcessMemory.h"
#include "workspace/WorkspaceController.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroTask>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

Q_IMPORT_QML_PLUGIN(Parlohaus_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_StoriesPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

namespace {

const QString kBase = QStringLiteral("/api-addon-parlohaus");
const QString kOpen = QStringLiteral("0");
const QString kMe = QStringLiteral("1001");
constexpr int kConversations = 1000;
constexpr int kMessages = 10'000;
constexpr int kFirstPage = 20;
constexpr int kOlderPage = 500;
constexpr int kWheelStep = 120; // pixels per wheel event, at the least
constexpr int kFramesPerList = 1500; // about, for a list longer than that many wheel steps
constexpr qint64 kScrollLimitMs = 360'000; // per pair of lists; a list not ended by then reports how far it got
constexpr int kTurnSteps = 40; // wheel events of one list before the other list's turn
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr double kFrameTarget = 1.5;
constexpr double kMemoryTargetMiB = 150;

QHttpServerResponse ok(const QJsonObject &data)
{
    return QHttpServerResponse(QJsonObject{{"status", "success"}, {"message", ""}, {"data", data}});
}

QJsonObject readJson(const QString &path, const QByteArray &origin)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QJsonDocument::fromJson(file.readAll().replace("{origin}", origin)).object();
}

// The devserver's endpoint table, read from its source: `key: b('/path')`.
QJsonObject endpointTable()
{
    QFile file(QStringLiteral(PARLOHAUS_SOURCE_DIR "/devserver/src/endpoints.js"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    QJsonObject table{{"messengerApiPrefix", kBase}};
    static const QRegularExpression entry(QStringLiteral("(\\w+): b\\('([^']+)'\\)"));
    for (const QRegularExpressionMatch &m : entry.globalMatch(QString::fromUtf8(file.readAll())))
        table.insert(m.captured(1), kBase + m.captured(2));
    return table;
}

QByteArray pictureOf(const QString &path)
{
    const bool small = path.contains(QLatin1String("thumb")) || path.contains(QLatin1String("small"))
        || path.contains(QLatin1String("avatars")) || path.contains(QLatin1String("reactions"));
    QImage image(small ? QSize(96, 96) : QSize(480, 360), QImage::Format_RGB32);
    const uint hash = qHash(path);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, QColor::fromHsv(int(hash % 360), 160, 230));
    gradient.setColorAt(1, QColor::fromHsv(int((hash / 360) % 360), 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// The site: the session, 1,000 conversations, one open conversation of
// 10,000 messages, pictures under /media, and an empty answer for the rest.
struct FakeSite
{
    QHttpServer server;
    QByteArray origin;
    // The kinds of message the fixtures hold; message i (oldest first) is
    // kind i modulo their count, made when a page asks for it, so that the
    // site holds no copy of the conversation beside the window's.
    QList<QJsonObject> kinds;
    QJsonObject member;
    QHash<QString, QByteArray> pictures;

    bool listen()
    {
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        if (port == 0)
            return false;
        origin = QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8();
        load();
        route();
        return true;
    }

    void load()
    {
        const QJsonObject pages
            = readJson(QStringLiteral(PARLOHAUS_SOURCE_DIR "/devserver/fixtures/chat-messages.json"), origin);
        for (const QString &conversation : pages.keys())
            for (const QJsonValue &m : pages.value(conversation).toObject().value("messages").toArray())
                kinds.append(m.toObject());
        member = QJsonObject{{"user_id", kMe}, {"user_name", "ada"}, {"user_email", "ada@parlohaus.test"},
            {"user_firstname", "Ada"}, {"user_lastname", "Lindqvist"},
            {"user_picture", QString::fromUtf8(origin + "/media/avatars/ada.jpg")}};
    }

    QJsonObject session() const
    {
        return QJsonObject{{"token", "bench-token"}, {"user", member},
            {"auth_state",
                QJsonObject{{"activated", true}, {"approved", true}, {"started", true}, {"next_step", "home"}}},
            {"next_step", "home"}};
    }

    // The page of `size` that ends `offset` messages before the newest.
    QJsonArray page(int offset, int size) const
    {
        const int end = std::max(0, kMessages - offset);
        QJsonArray out;
        for (int i = std::max(0, end - size); i < end; ++i) {
            QJsonObject m = kinds.at(i % kinds.size());
            m.insert("message_id", QString::number(1 + i));
            m.insert("conversation_id", kOpen);
            out.append(m);
        }
        return out;
    }

    QJsonObject conversations() const
    {
        QJsonArray items;
        for (int i = 0; i < kConversations; ++i) {
            items.append(QJsonObject{{"conversation_id", QString::number(i)},
                {"name", QStringLiteral("Conversation %1").arg(i)}, {"user_id", QString::number(2000 + i)},
                {"seen", i % 3 != 0}, {"time", "09:12"}, {"time_ago", QStringLiteral("%1 minutes ago").arg(i % 59)},
                {"user_picture", QString::fromUtf8(origin) + QStringLiteral("/media/avatars/%1.jpg").arg(i % 40)},
                {"last_message",
                    QJsonObject{{"message_id", QString::number(100'000 + i)},
                        {"message", QStringLiteral("Latest news from conversation %1").arg(i)}}}});
        }
        return QJsonObject{{"items", items}, {"has_more", false}};
    }

    QJsonObject answer(const QString &path, const QUrlQuery &query) const
    {
        if (path == QLatin1String("auth/signin"))
            return session();
        if (path == QLatin1String("auth/state"))
            return session();
        if (path == QLatin1String("chat/conversations"))
            return conversations();
        if (path == QLatin1String("chat/conversation")) {
            return QJsonObject{{"conversation",
                QJsonObject{{"conversation_id", kOpen}, {"name", "Conversation 0"}, {"user_id", "2000"},
                    {"messages", page(0, kFirstPage)}, {"has_more", true}, {"messages_count", kMessages}}}};
        }
        if (path == QLatin1String("chat/messages")) {
            if (query.hasQueryItem("last_message_id"))
                return QJsonObject{{"messages", QJsonArray()}, {"has_more", false}};
            const int offset = query.queryItemValue("offset").toInt();
            const int size = offset == 0 ? kFirstPage : kOlderPage;
            const bool more = kMessages - offset - size > 0;
            QJsonObject data{{"messages", page(offset, size)}, {"has_more", more}, {"user_is_online", true}};
            if (more)
                data.insert("next_offset", offset + size);
            return data;
        }
        if (path == QLatin1String("chat/messages/changes")) {
            return QJsonObject{{"next_cursor", 0}, {"has_more", false}, {"new_messages", QJsonArray()},
                {"updated_messages", QJsonArray()}, {"deleted_message_ids", QJsonArray()}};
        }
        if (path == QLatin1String("chat/reactions/types")) {
            QJsonArray types;
            for (const char *key : {"like", "love", "haha", "yay", "wow", "sad", "angry"})
                types.append(QJsonObject{{"key", key}, {"title", key}, {"enabled", true}});
            return QJsonObject{{"items", types}};
        }
        if (path == QLatin1String("app/realtime/bootstrap"))
            return QJsonObject{{"enabled", false}};
        if (path == QLatin1String("app/capabilities"))
            return QJsonObject{{"native", true}};
        return QJsonObject{{"items", QJsonArray()}, {"has_more", false}};
    }

    void route()
    {
        server.route(QStringLiteral("/media/<arg>"), [this](const QUrl &rest) {
            QByteArray &bytes = pictures[rest.path()];
            if (bytes.isEmpty())
                bytes = pictureOf(rest.path());
            return QHttpServerResponse("image/jpeg", bytes);
        });
        server.route(kBase + QStringLiteral("/<arg>"), [this](const QUrl &rest, const QHttpServerRequest &request) {
            return ok(answer(rest.path(), request.query()));
        });
    }
};

bool spinUntil(const std::function<bool()> &done, int ms = 60'000)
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

void runTask(QCoro::Task<bool> task)
{
    bool done = false;
    const auto run = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    };
    QCoro::Task<void> driver = run();
    spinUntil([&] { return done; });
}

double privateMiB()
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 kib = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            kib += line.simplified().split(' ').value(1).toLongLong();
    }
    return kib / 1024.0;
}

// The same private memory by kind of mapping. Library pages count as
// private only while no other process maps them, so those figures move with
// what else runs; the software GL driver (Mesa's llvmpipe under Xvfb) is
// told apart, as it is the machine's renderer, not the window's.
struct PrivateParts
{
    double glDriver = 0; // its libraries' pages (its heap is in `heap`)
    double libraries = 0; // every other file mapping
    double heap = 0; // the allocator's heap and anonymous mappings
    double script = 0; // the QML engine's JavaScript heap and stacks
};

PrivateParts privateParts()
{
    PrivateParts parts;
    Smaps::forEachSize([&](const QByteArray &mapping, const QByteArray &field, qint64 kib) {
        if (field != "Private_Clean" && field != "Private_Dirty")
            return;
        const bool gl = mapping.contains("/dri/") || mapping.contains("libLLVM") || mapping.contains("libGLX_mesa")
            || mapping.contains("libglapi") || mapping.contains("libgallium");
        double &part = gl                   ? parts.glDriver
            : mapping.startsWith("/memfd:") ? parts.script
            : mapping.startsWith('/')       ? parts.libraries
                                            : parts.heap;
        part += kib / 1024.0;
    });
    return parts;
}

QString describe(const PrivateParts &parts)
{
    return QStringLiteral("heap and anonymous %1, JavaScript %2, libraries %3, software GL driver's libraries %4 MiB")
        .arg(parts.heap, 0, 'f', 1)
        .arg(parts.script, 0, 'f', 1)
        .arg(parts.libraries, 0, 'f', 1)
        .arg(parts.glDriver, 0, 'f', 1);
}

// The 1, 5 and 15 minute load averages, or the ones given.
QString loadAverage(const QString &given)
{
    if (!given.isEmpty())
        return given;
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Frame swaps of a window, stamped on the thread that swaps.
class FrameClock
{
public:
    explicit FrameClock(QQuickWindow *window)
    {
        m_clock.start();
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                QMutexLocker lock(&m_mutex);
                m_stamps.push_back(m_clock.nsecsElapsed());
            },
            Qt::DirectConnection);
    }
    size_t count()
    {
        QMutexLocker lock(&m_mutex);
        return m_stamps.size();
    }
    // The intervals between the swaps from `first` on, in ms.
    std::vector<double> intervalsFrom(size_t first)
    {
        QMutexLocker lock(&m_mutex);
        std::vector<double> out;
        for (size_t i = std::max<size_t>(first, 1); i < m_stamps.size(); ++i)
            out.push_back((m_stamps[i] - m_stamps[i - 1]) / 1e6);
        return out;
    }

private:
    QElapsedTimer m_clock;
    QMutex m_mutex;
    std::vector<qint64> m_stamps;
};

struct ScrollFigures
{
    int step = 0;
    double covered = 0; // the share of the list's height scrolled through
    int frames = 0;
    double median = 0;
    double p95 = 0;
    double max = 0;
    int peakDelegates = 0;
    int endDelegates = 0;
    bool reachedEnd = false;
};

int delegatesOf(QQuickItem *list)
{
    auto *content = list->property("contentItem").value<QQuickItem *>();
    if (!content)
        return 0;
    return int(content->childItems().size());
}

// The wheel step that crosses a list in about kFramesPerList frames, in
// whole multiples of the least step.
int stepFor(QQuickItem *list)
{
    const double height = list->property("contentHeight").toDouble();
    const int steps = int(std::ceil(height / kFramesPerList / kWheelStep));
    return kWheelStep * std::max(1, steps);
}

// One list scrolled from its beginning to its end with wheel events of a
// fixed step, one per frame, in turns of kTurnSteps events.
class ListScroll
{
public:
    ListScroll(QQuickWindow *window, FrameClock &frames, QQuickItem *list, int step)
        : m_window(window), m_frames(frames), m_list(list)
    {
        m_figures.step = step;
    }

    bool done() const { return m_done; }

    void toBeginning()
    {
        QMetaObject::invokeMethod(m_list, "positionViewAtBeginning");
        const size_t settledAt = m_frames.count();
        m_window->update();
        spinUntil([&] { return m_frames.count() > settledAt + 2; }, 5000);
        m_start = position();
        m_done = atEnd();
    }

    // Up to `steps` wheel events, one per frame; the intervals between the
    // turn's own frames count.
    void turn(int steps, qint64 deadlineMs, const QElapsedTimer &clock)
    {
        if (m_done)
            return;
        const QPointF centre = m_list->mapToScene(QPointF(m_list->width() / 2, m_list->height() / 2));
        const size_t first = m_frames.count();
        QElapsedTimer since;
        since.start();
        // Flickable takes its speed from the time between wheel events: the
        // turn goes on from the last one as if the list had not waited.
        m_timestamp += 16;
        for (int i = 0; i < steps && !atEnd() && clock.elapsed() < deadlineMs; ++i) {
            if (i > 0)
                m_timestamp += std::max<qint64>(1, since.restart());
            const size_t before = m_frames.count();
            // A plain mouse wheel's event, with no scroll phase.
            QWheelEvent wheel(centre, m_window->mapToGlobal(centre), QPoint(0, -m_figures.step),
                QPoint(0, -m_figures.step), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            wheel.setTimestamp(ulong(m_timestamp));
            QGuiApplication::sendEvent(m_window, &wheel);
            m_figures.peakDelegates = std::max(m_figures.peakDelegates, delegatesOf(m_list));
            if (!spinUntil([&] { return m_frames.count() > before; }, 2000))
                m_window->update();
        }
        // The list stops where the turn ended: no flick goes on meanwhile.
        QMetaObject::invokeMethod(m_list, "cancelFlick");
        const std::vector<double> intervals = m_frames.intervalsFrom(first + 1);
        m_intervals.insert(m_intervals.end(), intervals.begin(), intervals.end());
        m_done = atEnd() || clock.elapsed() >= deadlineMs;
    }

    ScrollFigures figures()
    {
        ScrollFigures figures = m_figures;
        figures.reachedEnd = atEnd();
        const double travel = m_list->property("contentHeight").toDouble() - m_list->height();
        figures.covered
            = figures.reachedEnd ? 1.0 : std::clamp((position() - m_start) / std::max(travel, 1.0), 0.0, 1.0);
        figures.frames = int(m_intervals.size());
        figures.median = percentile(m_intervals, 0.5);
        figures.p95 = percentile(m_intervals, 0.95);
        figures.max = m_intervals.empty() ? 0 : *std::max_element(m_intervals.begin(), m_intervals.end());
        figures.endDelegates = delegatesOf(m_list);
        return figures;
    }

private:
    double position() const { return m_list->property("contentY").toDouble() - m_list->property("originY").toDouble(); }
    bool atEnd() const { return m_list->property("atYEnd").toBool(); }

    QQuickWindow *m_window;
    FrameClock &m_frames;
    QQuickItem *m_list;
    ScrollFigures m_figures;
    std::vector<double> m_intervals;
    qint64 m_timestamp = 1;
    double m_start = 0;
    bool m_done = false;
};

// Scrolls the lists from end to end within kScrollLimitMs, taking turns, so
// that both meet the same load of the machine.
void scrollInTurns(const std::vector<ListScroll *> &lists)
{
    for (ListScroll *list : lists)
        list->toBeginning();
    QElapsedTimer clock;
    clock.start();
    while (std::any_of(lists.begin(), lists.end(), [](const ListScroll *l) { return !l->done(); })) {
        for (ListScroll *list : lists)
            list->turn(kTurnSteps, kScrollLimitMs, clock);
    }
}

// The baseline: plain Text rows over the same models.
const QByteArray kBareLists = R"(
import QtQuick

Item {
    id: root
    required property var conversations
    required property var messages
    Row {
        anchors.fill: parent
        ListView {
            objectName: "bareConversations"
            width: 360
            height: parent.height
            model: root.conversations
            delegate: Text {
                width: ListView.view.width
                height: 64
                text: model.title + "\n" + model.subtitle
            }
        }
        ListView {
            objectName: "bareMessages"
            width: parent.width - 360
            height: parent.height
            model: root.messages
            delegate: Text {
                width: ListView.view.width
                wrapMode: Text.Wrap
                text: model.text
                textFormat: Text.PlainText
            }
        }
    }
}
)";

QQuickItem *findItem(QQuickView &view, const char *name)
{
    return view.rootObject() ? view.rootObject()->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does at start (App::configure), before any thread.
    ProcessMemory::limitAllocatorArenas();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QTextStream out(stdout);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;

    FakeSite site;
    if (!site.listen()) {
        out << "cannot listen on the loopback address\n";
        return 1;
    }
    ApiRuntimeConfig::install(
        ApiRuntimeConfig::fromJson(QJsonObject{{"origin", QString::fromUtf8(site.origin)}, {"credential", "bench"},
                                       {"signatureSeed", "bench-seed"}, {"endpoints", endpointTable()}},
            QStringLiteral("bench")));

    const QString loadAverageAtStart = loadAverage(QString());
    const double memoryAtStart = privateMiB();
    QQuickView view;
    view.resize(kWidth, kHeight);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QPointer<AuthController> controller;
    AppRootState *root = showAppRoot(&view, [&](AppRootState *state) {
        const QString prefs = dir.filePath(QStringLiteral("prefs.conf"));
        state->setStoreOpener([prefs] { return std::make_unique<QSettings>(prefs, QSettings::IniFormat); });
        state->setSessionControllerFactory([&controller](AppPreferences *preferences, QObject *parent) {
            controller = new AuthController(
                new AuthApi, new AuthSessionStore(preferences, std::make_shared<MemorySecretStore>()), parent);
            return controller.data();
        });
    });
    view.show();
    if (!spinUntil([&] { return root->isFinished() && controller && !controller->busy(); })) {
        out << "the root did not start\n";
        return 1;
    }
    QElapsedTimer loading;
    loading.start();
    runTask(controller->signIn(QStringLiteral("ada"), QStringLiteral("bench"), false));
    WorkspaceController *workspace = nullptr;
    spinUntil([&] {
        QQuickItem *home = findItem(view, "homeShell");
        workspace = home ? home->findChild<WorkspaceController *>() : nullptr;
        return workspace != nullptr;
    });
    HomeShellState *state = workspace ? workspace->state() : nullptr;
    const auto idle = [&] {
        return !state->loadingConversations() && !state->refreshing() && !state->refreshPending()
            && !state->openingConversation() && !state->loadingOlderMessages();
    };
    if (!state || !spinUntil([&] { return idle() && state->conversations().size() == kConversations; })) {
        out << "the workspace did not load\n";
        return 1;
    }
    if (state->openConversationIdValue() != kOpen)
        state->openConversationById(kOpen);
    spinUntil([&] { return idle() && state->messageModel()->count() >= kFirstPage; });
    while (state->olderMessagesHasMore() && state->messageModel()->count() < kMessages) {
        const int before = state->messageModel()->count();
        state->startLoadOlderMessages();
        if (!spinUntil([&] { return idle() && state->messageModel()->count() > before; }))
            break;
    }
    const int loaded = state->messageModel()->count();
    QQuickItem *conversationList = findItem(view, "conversationList");
    QQuickItem *messageList = findItem(view, "messageList");
    if (loaded < kMessages || !conversationList || !messageList) {
        out << "the conversation did not load: " << loaded << " messages\n";
        return 1;
    }
    const qint64 loadMs = loading.elapsed();
    std::fprintf(stderr, "loaded %d messages in %lld ms; scrolling\n", loaded, qint64(loadMs));
    FrameClock frames(&view);
    spinUntil([&] { return frames.count() > 0; }, 2000);
    const double memoryLoaded = privateMiB();
    const PrivateParts partsLoaded = privateParts();
    // For a memory profiler: the window loaded, nothing scrolled.
    if (qEnvironmentVariableIsSet("PARLOHAUS_BENCH_LOADED_ONLY")) {
        out << "private memory with the window loaded: " << QString::number(memoryLoaded, 'f', 1) << " MiB\n";
        return 0;
    }

    // The window alone, once over each list: its memory after scrolling.
    const int messageStep = stepFor(messageList);
    {
        std::fprintf(stderr, "scrolling the window's lists alone\n");
        ListScroll conversations(&view, frames, conversationList, kWheelStep);
        ListScroll messages(&view, frames, messageList, messageStep);
        scrollInTurns({&conversations});
        scrollInTurns({&messages});
    }
    const double memoryScrolled = privateMiB();
    const PrivateParts partsScrolled = privateParts();

    // ---- the bare lists over the same rows, in a window beside it --------------
    const double bareBefore = privateMiB();
    QQuickView bare;
    bare.resize(kWidth, kHeight);
    bare.setPosition(view.position() + QPoint(kWidth + 16, 0));
    bare.setResizeMode(QQuickView::SizeRootObjectToView);
    {
        QQmlComponent component(bare.engine());
        component.setData(kBareLists, QUrl(QStringLiteral("bare.qml")));
        bare.setContent(QUrl(QStringLiteral("bare.qml")), &component,
            component.createWithInitialProperties(
                {{"conversations", QVariant::fromValue<QObject *>(workspace->conversationEntries())},
                    {"messages", QVariant::fromValue<QObject *>(state->messageModel())}}));
    }
    bare.show();
    FrameClock bareFrames(&bare);
    spinUntil([&] { return bareFrames.count() > 2; }, 5000);
    const double bareLoaded = privateMiB();

    // Each list and its bare counterpart take turns, so that the ratio of
    // their frame times holds whatever else the machine does meanwhile.
    // Told as soon as known, for a run that does not get to the report.
    std::fprintf(stderr,
        "private memory: %.1f MiB loaded, %.1f MiB after scrolling; scrolling the conversation lists in turns\n",
        memoryLoaded, memoryScrolled);
    ListScroll conversations(&view, frames, conversationList, kWheelStep);
    ListScroll bareConversationList(&bare, bareFrames, findItem(bare, "bareConversations"), kWheelStep);
    scrollInTurns({&conversations, &bareConversationList});
    std::fprintf(stderr, "scrolling the message lists in turns, %d px a step\n", messageStep);
    ListScroll messages(&view, frames, messageList, messageStep);
    ListScroll bareMessageList(&bare, bareFrames, findItem(bare, "bareMessages"), messageStep);
    scrollInTurns({&messages, &bareMessageList});
    const ScrollFigures realConversations = conversations.figures();
    const ScrollFigures bareConversations = bareConversationList.figures();
    const ScrollFigures realMessages = messages.figures();
    const ScrollFigures bareMessages = bareMessageList.figures();
    const double bareScrolled = privateMiB();

    // ---- report --------------------------------------------------------------------
    const auto fixed = [](double value, int decimals = 1) { return QString::number(value, 'f', decimals); };
    const auto report = [&](const char *name, const ScrollFigures &real, const ScrollFigures &plain) {
        const bool medianMet = real.median <= kFrameTarget * plain.median;
        const bool p95Met = real.p95 <= kFrameTarget * plain.p95;
        const auto reach = [&](const ScrollFigures &f) {
            return f.reachedEnd
                ? QString()
                : QStringLiteral(" (the end was NOT reached: %1% scrolled)").arg(fixed(100 * f.covered, 0));
        };
        out << name << ": wheel step " << real.step << " px, " << real.frames << " frames" << reach(real)
            << ", frame time median " << fixed(real.median, 2) << " ms, p95 " << fixed(real.p95, 2) << " ms, max "
            << fixed(real.max, 2) << " ms; delegates alive: peak " << real.peakDelegates << ", at the end "
            << real.endDelegates << "\n";
        out << "  bare list: " << plain.frames << " frames" << reach(plain) << ", median " << fixed(plain.median, 2)
            << " ms, p95 " << fixed(plain.p95, 2) << " ms, max " << fixed(plain.max, 2) << " ms; delegates: peak "
            << plain.peakDelegates << ", at the end " << plain.endDelegates << "\n";
        out << "  median " << fixed(real.median / std::max(plain.median, 1e-9), 2) << "x, p95 "
            << fixed(real.p95 / std::max(plain.p95, 1e-9), 2) << "x the bare list's (target at most "
            << fixed(kFrameTarget) << "x: median " << (medianMet ? "met" : "NOT met") << ", p95 "
            << (p95Met ? "met" : "NOT met") << ")\n";
    };
    out << "workspace window (" << PARLOHAUS_BUILD_TYPE << " build, " << kWidth << "x" << kHeight
        << "): " << state->conversations().size() << " conversations, " << loaded << " messages loaded in "
        << fixed(loadMs / 1000.0, 1) << " s; one wheel step per frame, each list in turns of " << kTurnSteps
        << " steps with its bare list; load average " << loadAverage(loadAverageAtStart) << " at the start, "
        << loadAverage(QString()) << " at the end\n";
    report("conversation list", realConversations, bareConversations);
    report("message list", realMessages, bareMessages);
    const bool memoryMet = memoryScrolled <= kMemoryTargetMiB;
    out << "private memory: " << fixed(memoryAtStart) << " MiB at start, " << fixed(memoryLoaded)
        << " MiB with the window loaded, " << fixed(memoryScrolled) << " MiB after scrolling (target at most "
        << fixed(kMemoryTargetMiB, 0) << " MiB: " << (memoryMet ? "met" : "NOT met") << ")\n";
    out << "  loaded: " << describe(partsLoaded) << "\n  scrolled: " << describe(partsScrolled) << "\n";
    out << "bare lists: +" << fixed(bareLoaded - bareBefore) << " MiB shown, +" << fixed(bareScrolled - bareBefore)
        << " MiB after scrolling (" << fixed(bareScrolled) << " MiB in all)\n";
    out.flush();
    return 0;
}
