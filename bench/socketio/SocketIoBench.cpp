// Acknowledgement round trips per second and median latency of our Socket.IO
// client beside the official Node client, both against the same local
// socket.io server. Usage: bench_socketio [count]   (default 20000)
#include "chat/realtime/socketio/SocketIoClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The Node scripts for the server and for the Node client are both found through this path, set at
// build time, so the bench runs from any working directory but needs the source tree in place.
const QString sourceDir = QStringLiteral(PARLOHAUS_SOURCE_DIR);

// A default Result, with perSecond at 0, is how both runs report failure; main tests for it before
// it divides.
struct Result
{
    double perSecond = 0;
    double medianUs = 0;
};

// Emits are strictly sequential: next() sends one, and its acknowledgement calls next() again, so
// one round trip is in flight at a time. The locals are captured by reference, which works because
// loop.exec() keeps this frame alive meanwhile.
Result runOurs(const QUrl &url, int warmUp, int count)
{
    SocketIoOptions options;
    // The connection waits for connectSocket(), once both handlers are registered.
    options.autoConnect = false;
    SocketIoClient client(url, options);
    QEventLoop loop;
    const QJsonArray payload{QJsonObject{{QStringLiteral("conversation_id"), 42},
        {QStringLiteral("text"), QStringLiteral("hello")}, {QStringLiteral("as_page"), false}}};
    std::vector<double> latencies;
    latencies.reserve(count);
    int done = 0;
    QElapsedTimer total;
    QElapsedTimer one;
    std::function<void()> next = [&] {
        // The clock starts after the warm-up and before the first counted emit. With a count of
        // 20000 and a warm-up of 2000, emits 2000 to 21999 are counted, and the loop ends at
        // 22000.
        if (done == warmUp)
            total.start();
        if (done == warmUp + count) {
            loop.quit();
            return;
        }
        one.start();
        client.emitWithAck(QStringLiteral("echo"), payload, [&](const QJsonArray &) {
            // `done` is still the index of this round trip here, so it must be compared before it
            // is raised.
            if (done >= warmUp)
                latencies.push_back(one.nsecsElapsed() / 1000.0);
            ++done;
            next();
        });
    };
    client.on(QStringLiteral("connect"), [&](const QJsonArray &) { next(); });
    client.on(QStringLiteral("connect_error"), [&](const QJsonArray &args) {
        std::fprintf(stderr, "connect_error: %s\n", QJsonDocument(args).toJson(QJsonDocument::Compact).constData());
        loop.exit(1);
    });
    client.connectSocket();
    if (loop.exec() != 0)
        return {};
    const double seconds = total.nsecsElapsed() / 1e9;
    std::sort(latencies.begin(), latencies.end());
    // main's lower bound of 100 keeps the list from being empty. For an even count this takes the
    // upper of the two middle values.
    return {count / seconds, latencies[latencies.size() / 2]};
}

// The script is expected to print one JSON object with count, seconds and medianUs. Anything that
// does not parse to a filled object counts as a failed run.
Result runNode(const QString &node, const QUrl &url, int warmUp, int count)
{
    QProcess process;
    process.start(node,
        {sourceDir + QStringLiteral("/bench/socketio/node-client.mjs"), url.toString(), QString::number(warmUp),
            QString::number(count)});
    process.waitForFinished(600000);
    const QJsonObject out = QJsonDocument::fromJson(process.readAllStandardOutput().trimmed()).object();
    if (out.isEmpty()) {
        std::fprintf(stderr, "node client failed: %s\n", process.readAllStandardError().constData());
        return {};
    }
    return {out.value(QStringLiteral("count")).toDouble() / out.value(QStringLiteral("seconds")).toDouble(),
        out.value(QStringLiteral("medianUs")).toDouble()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is no number reads as 0 and is raised to 100.
    const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
    const int warmUp = std::max(100, count / 10);
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        std::fprintf(stderr, "node is not installed\n");
        return 1;
    }
    QProcess server;
    server.start(node, {sourceDir + QStringLiteral("/tests/chat/realtime/socketio/peer.mjs")});
    QByteArray line;
    // The line may arrive in pieces, so reading goes on until its newline, or until 20 seconds
    // pass without output.
    while (!line.contains('\n') && server.waitForReadyRead(20000))
        line += server.readAllStandardOutput();
    if (!line.startsWith("PORT ")) {
        std::fprintf(stderr, "socket.io server did not start: %s\n", server.readAllStandardError().constData());
        return 1;
    }
    const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(line.mid(5).trimmed().toInt()));

    // Alternate the two clients so neither gets a warmer server.
    const Result node1 = runNode(node, url, warmUp, count);
    const Result ours = runOurs(url, warmUp, count);
    const Result node2 = runNode(node, url, warmUp, count);
    server.terminate();
    server.waitForFinished(3000);
    if (ours.perSecond <= 0 || node1.perSecond <= 0 || node2.perSecond <= 0)
        return 1;
    const Result theirs{std::max(node1.perSecond, node2.perSecond), std::min(node1.medianUs, node2.medianUs)};

    std::printf("socket.io ack round trips, %d sequential emits of one small object (WebSocket, loopback)\n", count);
    std::printf("  our client:  %9.0f round trips/s, median %7.1f us\n", ours.perSecond, ours.medianUs);
    std::printf(
        "  node client: %9.0f round trips/s, median %7.1f us (best of two runs)\n", theirs.perSecond, theirs.medianUs);
    // Ours is the faster one when the rate ratio is above 1 and the latency ratio below 1.
    std::printf("  ratio ours/node: %.2f (rate), %.2f (median latency)\n", ours.perSecond / theirs.perSecond,
        ours.medianUs / theirs.medianUs);
    return 0;
}
