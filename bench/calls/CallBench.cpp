// Two desktop engines in this process call each other through a devserver
// started for the run (test sources at 720p30, over 127.0.0.1), and report:
//   - the time from the answer to the first remote picture, per side, over
//     several calls;
//   - the CPU time per second of wall time of a steady two-way call, beside a
//     bare gst-launch-1.0 pipeline of the same media (the same sources,
//     encoders, payloaders, depayloaders, decoders and RGBA conversion, two
//     ways, without webrtcbin) measured in the same run.
//   - the time from the click on "Answer" on a call page to the first frame
//     the page shows with the caller's picture (a call placed by a headless
//     controller, answered on the real page), beside the engines' own time
//     from the second join to its first remote picture.
// Usage: bench_calls [calls] [seconds]   (default 5 calls, 10 s of CPU)
// The call page needs a display: run under xvfb-run with GL.
#include "calls/CallSignalling.h"
#include "calls/ChatCallController.h"
#include "calls/RtcCallJoin.h"
#include "calls/RtcEngineProvider.h"
#include "calls/engine/GstRtcEngine.h"
#include "chat/api/ChatApiClient.h"
#include "core/ApiConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroNetworkReply>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

// Starts a local devserver, has two engines in this process call each other several times, repeats
// the call through the real call page, and ends by comparing CPU time with a plain GStreamer
// pipeline. The flow is synchronous on top: `waitFor` and `run` spin the event loop until a
// condition holds or a coroutine ends, while signal handlers take the timestamps. The order in
// `main` matters: the runtime configuration is installed before the first request, and the last
// engine call stays up through the page rounds until its CPU time has been read.
Q_IMPORT_QML_PLUGIN(Parlohaus_CallsPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

namespace {

const QString sourceDir = QStringLiteral(PARLOHAUS_SOURCE_DIR);
// Shared by the engines and the bare pipeline, so that both sides of the CPU comparison handle the
// same picture size and rate.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRate = 30;

// Runs the event loop (idle between events) until `done` or the time-out;
// false on the time-out.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    // A condition that already holds returns at once, without processing any events.
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    // The condition is polled every 10 ms, so the return can lag behind the event. The figures
    // don't suffer, because signal handlers record them when they happen.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more after the loop, so `done` must bear repeated calls, and a condition met just
    // at the time-out still counts.
    return done();
}

// Lets the event loop run for a while, idle between events.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Blocks on a coroutine while events keep flowing. The result is empty when the task threw or had
// not finished within the time-out.
template<typename T>
std::optional<T> run(QCoro::Task<T> task, int timeoutMs = 20000)
{
    std::optional<T> result;
    bool finished = false;
    // The lambda captures nothing and takes the task as a parameter: parameters are kept in the
    // coroutine's frame, while captures would die with this temporary closure at the first
    // suspension.
    auto driver = [](QCoro::Task<T> task, std::optional<T> *out, bool *done) -> QCoro::Task<void> {
        try {
            *out = co_await std::move(task);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "failed: %s\n", error.what());
        }
        *done = true;
    }(std::move(task), &result, &finished);
    waitFor([&] { return finished; }, timeoutMs);
    return result;
}

// Wraps the void task in one that yields true, so that completion can be told from failure: an
// exception or a time-out leaves the optional empty, which reads as false.
bool run(QCoro::Task<void> task, int timeoutMs = 20000)
{
    auto wrapped = [](QCoro::Task<void> task) -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return true;
    }(std::move(task));
    return run(std::move(wrapped), timeoutMs).value_or(false);
}

// Posts JSON to one of the devserver's test controls and waits for the answer. A body that is not
// a JSON object gives an empty one, so the callers' `value(...).toString()` chains then end in an
// empty string.
QJsonObject control(const QString &name, const QJsonObject &body)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(siteOrigin() + QStringLiteral("/__test/") + name));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson());
    waitFor([reply] { return reply->isFinished(); }, 10000);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

// One end of an engine call, also passed to the join as its event handler. The signal lambdas hold
// its plain address, so it lives behind a `unique_ptr`: moving that pointer leaves the address
// unchanged. A time of -1 means not measured yet.
struct Side : RtcEventHandler
{
    std::unique_ptr<GstRtcEngine> engine;
    QVideoSink remote;
    QElapsedTimer sinceAnswer;
    qint64 firstPictureMs = -1;
    QElapsedTimer sinceJoin;
    qint64 joinToPictureMs = -1;
};

// Counts the threads of this process together, so both engines are included, while the devserver,
// a process of its own, is not.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// User and system time of another process, in seconds.
double cpuSecondsOf(qint64 pid)
{
    // The counters are in clock ticks: at 100 ticks per second, a utime of 250 and a stime of 50
    // give 3.0 seconds. A process that is gone reads as 0.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The process name in parentheses may itself hold spaces or parentheses, so the split starts
    // after the last ")" and its space. Index 0 is then field 3 of the line, which puts field 14
    // at index 11.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line; 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

QString barePipeline()
{
    // Each chain ends in a space, so the chains can be joined into one description. No element or
    // caps string contains a space, which lets `main` split the text into arguments at the spaces.
    const QString oneWay = QStringLiteral(
        "videotestsrc is-live=true pattern=smpte ! video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1 ! "
        "vp8enc deadline=1 cpu-used=8 end-usage=cbr target-bitrate=1500000 keyframe-max-dist=60 ! rtpvp8pay pt=97 ! "
        "rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=RGBA ! fakesink sync=false "
        "audiotestsrc is-live=true ! audioconvert ! audioresample ! opusenc ! rtpopuspay pt=96 ! rtpopusdepay ! "
        "opusdec ! audioconvert ! audioresample ! level ! fakesink sync=true ")
                               .arg(kWidth)
                               .arg(kHeight)
                               .arg(kRate);
    return oneWay + oneWay;
}

// Sorts its own copy. With an even count it takes the upper of the two middle values: 10, 20, 30,
// 40 gives 30. An empty list gives -1.
qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// Searches depth first through the visual children and returns the first match. A null root comes
// back as null, so a page without a root object needs no check of its own.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root || root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

RtcEngine *newEngine()
{
    // The same video profile as in the engine rounds, since the page's times are set against
    // theirs.
    GstRtcEngine::Options options = GstRtcEngine::Options::fromRuntimeConfig();
    options.video = GstCallPipeline::VideoProfile{kWidth, kHeight, kRate};
    return new GstRtcEngine(options);
}

// One member of the page rounds, with an engine provider kept over the
// rounds (the next engine waits for the last one's release).
struct Member
{
    // Blocks while the devserver opens a session for the user, so the configuration must be
    // installed before a member is made.
    explicit Member(const QString &id)
        : userId(id), token(control(QStringLiteral("session"), {{"user_id", id}}).value("token").toString())
    { }

    QString userId;
    QString token;
    ChatApiClient client;
    RtcEngineProvider engines{newEngine};

    ChatCallControllerOptions options()
    {
        ChatCallControllerOptions options;
        // The options point into this member, which therefore has to outlive the controllers made
        // from them.
        options.apiClient = &client;
        options.sessionToken = token;
        options.ownUserId = userId;
        options.engines = &engines;
        return options;
    }
};

// Ada's headless controller calls Chiara, whose call page answers on a
// click: the milliseconds from the click to the first frame the page shows
// with Ada's picture, or -1.
qint64 pageRound(Member &caller, Member &callee)
{
    const std::optional<ChatCallSession> placed
        = run(CallSignalling(&caller.client).startCall(std::nullopt, true, callee.userId, caller.token));
    if (!placed)
        return -1;
    ChatCallController calling(*placed, caller.options());
    run(calling.start());
    // Two levels of absence: the outer optional is empty when the request failed or timed out, the
    // inner one when no call is waiting. Both must be filled before the double dereference below.
    std::optional<std::optional<ChatCallSession>> incoming;
    waitFor(
        [&] {
            // Each check is a whole request, run in a nested event loop. The wait can pass its 10
            // seconds, because a request under way is not cut short.
            incoming = run(CallSignalling(&callee.client).fetchIncomingCall(callee.token));
            return incoming && *incoming;
        },
        10000);
    // The caller must be in the channel before the click, or its own join would be counted in the
    // page's time.
    if (!calling.joinedChannel() && !waitFor([&] { return calling.joinedChannel(); }, 20000))
        return -1;
    if (!incoming || !*incoming)
        return -1;

    auto *answering = new ChatCallController(**incoming, callee.options());
    // Keeps the QML engine's garbage collector from deleting the controller, which this function
    // deletes itself.
    QQmlEngine::setObjectOwnership(answering, QQmlEngine::CppOwnership);
    qint64 shownMs = -1;
    {
        // The view lives in an inner block so that the page and its bindings are gone before the
        // controller they read is deleted.
        QQuickView view;
        view.resize(1100, 760);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Has to come before `setSource`, because initial properties are applied while the root
        // object is created.
        view.setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(answering)}});
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Calls/CallSessionPage.qml")));
        if (view.status() != QQuickView::Ready) {
            for (const QQmlError &error : view.errors())
                std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            return -1;
        }
        view.show();
        QQuickItem *answer = findItem(view.rootObject(), QStringLiteral("callAnswer"));
        QQuickItem *remote = findItem(view.rootObject(), QStringLiteral("callRemoteVideo"));
        if (!answer || !remote || !QTest::qWaitForWindowExposed(&view)
            || !waitFor([&] { return answer->isVisible(); }, 10000))
            return -1;
        idle(300); // the page settled, as a person sees it before clicking
        QElapsedTimer clock;
        // Frames swapped before the click are ignored because the clock is not valid yet, and the
        // first match is kept. The view as context object has the handler run on the GUI thread
        // even when a render thread emits the signal.
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
            if (shownMs < 0 && clock.isValid() && remote->isVisible())
                shownMs = clock.elapsed();
        });
        clock.start();
        // The click goes to the button's centre in window coordinates: for a button of 120 by 48,
        // its own point (60, 24) mapped to the scene.
        QTest::mouseClick(&view, Qt::LeftButton, {},
            answer->mapToScene(QPointF(answer->width() / 2, answer->height() / 2)).toPoint());
        waitFor([&] { return shownMs >= 0; }, 20000);
        run(calling.end());
        // The callee is given time to see the hang-up while its page still exists, so that the
        // next round does not begin in the middle of this call.
        waitFor([&] { return answering->phase() == ChatCallPhase::ended; }, 10000);
    }
    answering->dispose();
    delete answering;
    calling.dispose();
    return shownMs;
}

} // namespace

int main(int argc, char **argv)
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication app(argc, argv);
    // At least one call, since the medians and the steady call below need one. Text that is not a
    // number reads as 0 and so becomes 1, not the default.
    const int calls = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int seconds = argc > 2 ? std::max(2, atoi(argv[2])) : 10;

    // Declared before the process, so it is destroyed after it: on an early return the server is
    // killed first and its data directory removed next.
    QTemporaryDir data;
    QProcess site;
    site.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system pick a free port. The client configuration file that appears in the
    // data directory serves as the sign that the server is up.
    site.start(QStringLiteral("node"),
        {sourceDir + QStringLiteral("/devserver/src/server.js"), QStringLiteral("--port"), QStringLiteral("0"),
            QStringLiteral("--data-dir"), data.path(), QStringLiteral("--test-controls"),
            QStringLiteral("--rtc-test-sources")});
    const QString configFile = data.filePath(QStringLiteral("client-config.json"));
    if (!waitFor([&] { return QFile::exists(configFile); }, 20000)) {
        std::fprintf(stderr, "the devserver did not start\n");
        return 1;
    }
    const ApiRuntimeConfig config = ApiRuntimeConfig::loadFromFile(configFile);
    config.trustExtraCa();
    ApiRuntimeConfig::install(config);
    const QStringList missing = GstRtcEngine::missingElements();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "missing GStreamer elements: %s\n", qPrintable(missing.join(QStringLiteral(", "))));
        return 1;
    }
    // The channel and uid are placeholders, as only the app id is read from this answer. The joins
    // below request tokens for their own channel and uid.
    const QString appId
        = control(QStringLiteral("rtc/token"), {{"channel", "x"}, {"uid", 1}}).value("app_id").toString();

    std::printf("Call benchmark: two engines, test sources %dx%d@%d, over 127.0.0.1\n", kWidth, kHeight, kRate);
    std::vector<qint64> firstPictures;
    std::vector<qint64> secondJoins;
    std::unique_ptr<Side> steady[2];
    for (int call = 0; call < calls; ++call) {
        // A channel of its own for each call, so that no round can meet members left from the one
        // before.
        const QString channel = QStringLiteral("bench-%1").arg(call);
        std::unique_ptr<Side> sides[2];
        // Side 0 has finished joining before side 1 begins.
        for (int i = 0; i < 2; ++i) {
            const quint32 uid = quint32(100 + i);
            GstRtcEngine::Options options = GstRtcEngine::Options::fromRuntimeConfig();
            options.video = GstCallPipeline::VideoProfile{kWidth, kHeight, kRate};
            sides[i] = std::make_unique<Side>();
            Side *side = sides[i].get();
            side->engine = std::make_unique<GstRtcEngine>(options);
            // The uids are 100 and 101, and each side shows the other: side 0 asks for 101, side 1
            // for 100. The sink is set before the join, so that the first frame finds it in place.
            side->engine->setRemoteVideoSink(quint32(100 + (1 - i)), &side->remote);

            QObject::connect(side->engine.get(), &GstRtcEngine::mediaNegotiated, [side] { side->sinceAnswer.start(); });
            // Runs for every frame, but the checks against -1 keep the first time. A frame that
            // comes before a timer has started is not counted for that timer.
            QObject::connect(&side->remote, &QVideoSink::videoFrameChanged, [side] {
                if (side->firstPictureMs < 0 && side->sinceAnswer.isValid())
                    side->firstPictureMs = side->sinceAnswer.elapsed();
                if (side->joinToPictureMs < 0 && side->sinceJoin.isValid())
                    side->joinToPictureMs = side->sinceJoin.elapsed();
            });
            RtcCallJoinRequest request;
            request.appId = appId;
            request.token = control(QStringLiteral("rtc/token"), {{"channel", channel}, {"uid", qint64(uid)}})
                                .value("token")
                                .toString();
            request.channel = channel;
            request.uid = uid;
            request.video = true;
            // Timed for the second side alone, as the first would mostly measure its wait for a
            // partner. Starting after the token has arrived keeps that request out of the figure.
            if (i == 1)
                side->sinceJoin.start();
            if (!run(joinRtcCall(side->engine.get(), side, request))) {
                std::fprintf(stderr, "a join failed\n");
                return 1;
            }
        }
        if (!waitFor([&] { return sides[0]->firstPictureMs >= 0 && sides[1]->firstPictureMs >= 0; }, 20000)) {
            std::fprintf(stderr, "no remote picture arrived\n");
            return 1;
        }
        std::printf("  call %d: answer to first remote picture %lld ms (offerer), %lld ms (answerer)\n", call + 1,
            static_cast<long long>(sides[0]->firstPictureMs), static_cast<long long>(sides[1]->firstPictureMs));
        firstPictures.push_back(sides[0]->firstPictureMs);
        firstPictures.push_back(sides[1]->firstPictureMs);
        secondJoins.push_back(sides[1]->joinToPictureMs);
        // The last pair is moved out and keeps running for the CPU measurement; earlier pairs are
        // released before the next call starts. With 5 calls, the first four are released.
        if (call + 1 == calls) {
            steady[0] = std::move(sides[0]);
            steady[1] = std::move(sides[1]);
        } else {
            for (auto &side : sides)
                run(side->engine->release());
        }
    }
    // Both sides of a call count here, so 5 calls give 10 values; after sorting, the median is the
    // sixth and the worst the last.
    std::sort(firstPictures.begin(), firstPictures.end());
    std::printf("First remote picture after the answer: median %lld ms, worst %lld ms (target: within 700 ms)\n",
        static_cast<long long>(firstPictures[firstPictures.size() / 2]), static_cast<long long>(firstPictures.back()));
    const qint64 engineOnly = median(secondJoins);
    std::printf(
        "Engines only, second join to its first remote picture: median %lld ms\n", static_cast<long long>(engineOnly));

    // The same call answered on the call page.
    Member ada(QStringLiteral("1001"));
    Member chiara(QStringLiteral("1003"));
    std::vector<qint64> pageTimes;
    for (int call = 0; call < calls; ++call) {
        const qint64 shown = pageRound(ada, chiara);
        if (shown < 0) {
            std::fprintf(stderr, "the call page showed no remote picture\n");
            return 1;
        }
        std::printf("  page call %d: answer click to first remote picture shown %lld ms\n", call + 1,
            static_cast<long long>(shown));
        pageTimes.push_back(shown);
    }
    // Compared with the engines' median as a signed difference: 420 ms on the page against 300 ms
    // for the engines prints +120 ms.
    const qint64 pageMedian = median(pageTimes);
    std::printf("Call page, answer click to first remote picture shown: median %lld ms, worst %lld ms; "
                "%+lld ms beside the engines only (target: within 300 ms)\n",
        static_cast<long long>(pageMedian),
        static_cast<long long>(*std::max_element(pageTimes.begin(), pageTimes.end())),
        static_cast<long long>(pageMedian - engineOnly));

    // CPU of the last call, steady, after a second to settle.
    idle(1000);
    double cpuStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    idle(seconds * 1000);
    // Divides by the time that really passed, not the requested seconds, since the timer may fire
    // late. Work on several cores can bring the figure above 1.
    const double callCpu = (cpuSeconds() - cpuStart) / (double(wall.elapsed()) / 1000.0);
    // Released before the bare pipeline starts, so that the two loads do not compete for the same
    // cores.
    for (auto &side : steady)
        run(side->engine->release());
    steady[0].reset();
    steady[1].reset();

    QProcess bare;
    // The arguments go straight to the program without a shell, so the "!" links need no quoting.
    bare.start(QStringLiteral("gst-launch-1.0"),
        QStringList{QStringLiteral("-q")} + barePipeline().split(QLatin1Char(' '), Qt::SkipEmptyParts));
    if (!bare.waitForStarted(5000)) {
        std::fprintf(stderr, "gst-launch-1.0 did not start (package gstreamer1.0-tools)\n");
        return 1;
    }
    // The same second to settle as the engines had. Start-up cost falls before the first reading
    // and drops out of the difference.
    idle(1000);
    cpuStart = cpuSecondsOf(bare.processId());
    wall.restart();
    idle(seconds * 1000);
    const double bareCpu = (cpuSecondsOf(bare.processId()) - cpuStart) / (double(wall.elapsed()) / 1000.0);
    // The test sources have no end of their own, so the pipeline has to be stopped from here.
    bare.kill();
    bare.waitForFinished(5000);

    // The ratio prints as 0.00 when the bare pipeline's CPU time came out as 0. Missing a target
    // does not change the exit code, which is 1 just for a run that could not be completed.
    std::printf("CPU per second of a two-way call: %.2f s (engines) vs %.2f s (bare gst-launch-1.0): %.2fx "
                "(target: within 1.5x)\n",
        callCpu, bareCpu, bareCpu > 0 ? callCpu / bareCpu : 0.0);
    site.terminate();
    site.waitForFinished(5000);
    return 0;
}
