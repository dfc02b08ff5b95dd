// Two desktop engines in this process call each other through a devserver
// started for the run (test sources at 720p30, over 127.0.0.1), and report:
//   - the time from the answer to the first remote picture, per side, over
//     several calls;
//   - the CPU time per second of wall time of a steady two-way call, beside a
//     bare gst-launch-1.0 pipeline of the same media (the same sources,
//     encoders, payloaders, depayloaders, decoders and RGBA conversion, two
//     ways, without webrtcbin) measured in the same run.
// Usage: bench_calls [calls] [seconds]   (default 5 calls, 10 s of CPU)
#include "calls/RtcCallJoin.h"
#include "calls/engine/GstRtcEngine.h"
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
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoSink>

#include <QCoroNetworkReply>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

const QString sourceDir = QStringLiteral(PARLOHAUS_SOURCE_DIR);
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRate = 30;

// Runs the event loop (idle between events) until `done` or the time-out;
// false on the time-out.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Lets the event loop run for a while, idle between events.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template<typename T>
std::optional<T> run(QCoro::Task<T> task, int timeoutMs = 20000)
{
    std::optional<T> result;
    bool finished = false;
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

bool run(QCoro::Task<void> task, int timeoutMs = 20000)
{
    auto wrapped = [](QCoro::Task<void> task) -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return true;
    }(std::move(task));
    return run(std::move(wrapped), timeoutMs).value_or(false);
}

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

struct Side : RtcEventHandler
{
    std::unique_ptr<GstRtcEngine> engine;
    QVideoSink remote;
    QElapsedTimer sinceAnswer;
    qint64 firstPictureMs = -1;
};

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// User and system time of another process, in seconds.
double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line; 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

QString barePipeline()
{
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

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int seconds = argc > 2 ? std::max(2, atoi(argv[2])) : 10;

    QTemporaryDir data;
    QProcess site;
    site.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
    const QString appId
        = control(QStringLiteral("rtc/token"), {{"channel", "x"}, {"uid", 1}}).value("app_id").toString();

    std::printf("Call benchmark: two engines, test sources %dx%d@%d, over 127.0.0.1\n", kWidth, kHeight, kRate);
    std::vector<qint64> firstPictures;
    std::unique_ptr<Side> steady[2];
    for (int call = 0; call < calls; ++call) {
        const QString channel = QStringLiteral("bench-%1").arg(call);
        std::unique_ptr<Side> sides[2];
        for (int i = 0; i < 2; ++i) {
            const quint32 uid = quint32(100 + i);
            GstRtcEngine::Options options = GstRtcEngine::Options::fromRuntimeConfig();
            options.video = GstCallPipeline::VideoProfile{kWidth, kHeight, kRate};
            sides[i] = std::make_unique<Side>();
            Side *side = sides[i].get();
            side->engine = std::make_unique<GstRtcEngine>(options);
            side->engine->setRemoteVideoSink(quint32(100 + (1 - i)), &side->remote);

            QObject::connect(side->engine.get(), &GstRtcEngine::mediaNegotiated, [side] { side->sinceAnswer.start(); });
            QObject::connect(&side->remote, &QVideoSink::videoFrameChanged, [side] {
                if (side->firstPictureMs < 0 && side->sinceAnswer.isValid())
                    side->firstPictureMs = side->sinceAnswer.elapsed();
            });
            RtcCallJoinRequest request;
            request.appId = appId;
            request.token = control(QStringLiteral("rtc/token"), {{"channel", channel}, {"uid", qint64(uid)}})
                                .value("token")
                                .toString();
            request.channel = channel;
            request.uid = uid;
            request.video = true;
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
        if (call + 1 == calls) {
            steady[0] = std::move(sides[0]);
            steady[1] = std::move(sides[1]);
        } else {
            for (auto &side : sides)
                run(side->engine->release());
        }
    }
    std::sort(firstPictures.begin(), firstPictures.end());
    std::printf("First remote picture after the answer: median %lld ms, worst %lld ms (target: within 700 ms)\n",
        static_cast<long long>(firstPictures[firstPictures.size() / 2]), static_cast<long long>(firstPictures.back()));

    // CPU of the last call, steady, after a second to settle.
    idle(1000);
    double cpuStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    idle(seconds * 1000);
    const double callCpu = (cpuSeconds() - cpuStart) / (double(wall.elapsed()) / 1000.0);
    for (auto &side : steady)
        run(side->engine->release());
    steady[0].reset();
    steady[1].reset();

    QProcess bare;
    bare.start(QStringLiteral("gst-launch-1.0"),
        QStringList{QStringLiteral("-q")} + barePipeline().split(QLatin1Char(' '), Qt::SkipEmptyParts));
    if (!bare.waitForStarted(5000)) {
        std::fprintf(stderr, "gst-launch-1.0 did not start (package gstreamer1.0-tools)\n");
        return 1;
    }
    idle(1000);
    cpuStart = cpuSecondsOf(bare.processId());
    wall.restart();
    idle(seconds * 1000);
    const double bareCpu = (cpuSecondsOf(bare.processId()) - cpuStart) / (double(wall.elapsed()) / 1000.0);
    bare.kill();
    bare.waitForFinished(5000);

    std::printf("CPU per second of a two-way call: %.2f s (engines) vs %.2f s (bare gst-launch-1.0): %.2fx "
                "(target: within 1.5x)\n",
        callCpu, bareCpu, bareCpu > 0 ? callCpu / bareCpu : 0.0);
    site.terminate();
    site.waitForFinished(5000);
    return 0;
}
