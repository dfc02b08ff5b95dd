/*
 * Checks how a call travels from invokeMethod to the handler registered under the same channel
 * name, and how the reply comes back as a MethodResult. The tests build a fresh MethodChannel for
 * each step, which works because the handler belongs to the name. They all share one name, so
 * cleanup has to remove the handler, or missingHandler could find one left by an earlier test.
 */
#include "core/MethodChannel.h"
#include "support/TestSupport.h"

#include <stdexcept>

// The in-process channel layer: each call gets exactly one of the reply kinds.
class MethodChannelTest : public QObject
{
    Q_OBJECT

    const QString name = QStringLiteral("tests/channel");

private slots:
    void cleanup() { MethodChannel(name).setMethodCallHandler({}); }

    void deliversCallAndValue()
    {
        // The handler writes to this local by reference. That holds because runTask returns only
        // after the reply, while the test function is still running.
        MethodCall seen;
        MethodChannel(name).setMethodCallHandler([&seen](const MethodCall &call, MethodChannel::Reply reply) {
            seen = call;
            reply(MethodResult::success(QStringLiteral("done")));
        });
        const QVariantMap arguments{{QStringLiteral("k"), 1}};
        const MethodResult result = runTask(MethodChannel(name).invokeMethod(QStringLiteral("m"), arguments));
        QCOMPARE(seen.method, QStringLiteral("m"));
        QCOMPARE(seen.arguments.toMap(), arguments);
        QVERIFY(result.isSuccess());
        QCOMPARE(result.value.toString(), QStringLiteral("done"));
    }

    void deliversErrorAndNotImplemented()
    {
        // One handler serves both cases: the method name fail gives an error with code, message
        // and details, and other names give NotImplemented.
        MethodChannel(name).setMethodCallHandler([](const MethodCall &call, MethodChannel::Reply reply) {
            if (call.method == QLatin1String("fail"))
                reply(MethodResult::error(QStringLiteral("code"), QStringLiteral("message"), 7));
            else
                reply(MethodResult::notImplemented());
        });
        const MethodResult error = runTask(MethodChannel(name).invokeMethod(QStringLiteral("fail")));
        QCOMPARE(error.kind, MethodResult::Kind::Error);
        QCOMPARE(error.errorCode, QStringLiteral("code"));
        QCOMPARE(error.errorMessage, QStringLiteral("message"));
        QCOMPARE(error.errorDetails.toInt(), 7);
        const MethodResult other = runTask(MethodChannel(name).invokeMethod(QStringLiteral("other")));
        QCOMPARE(other.kind, MethodResult::Kind::NotImplemented);
    }

    void missingHandler()
    {
        // With no handler installed the call still completes, and its kind differs from the
        // NotImplemented that a present handler can send.
        const MethodResult result = runTask(MethodChannel(name).invokeMethod(QStringLiteral("m")));
        QCOMPARE(result.kind, MethodResult::Kind::MissingHandler);
    }

    // A handler may answer later (a prompt); only the first reply counts.
    void laterReplyAndOnlyTheFirst()
    {
        // Keeps the reply alive after the handler has returned, which leaves the call pending
        // until the timer uses it.
        MethodChannel::Reply held;
        MethodChannel(name).setMethodCallHandler(
            [&held](const MethodCall &, MethodChannel::Reply reply) { held = std::move(reply); });
        // The timer is started before runTask because that call blocks until the first reply. Both
        // replies come from one callback, so 2 is sent right after 1 and must neither replace it
        // nor fail.
        QTimer::singleShot(20, [&held] {
            held(MethodResult::success(1));
            held(MethodResult::success(2));
        });
        const MethodResult result = runTask(MethodChannel(name).invokeMethod(QStringLiteral("m")));
        QCOMPARE(result.value.toInt(), 1);
    }

    void failingHandlerRepliesError()
    {
        // The handler throws without replying. The channel turns the exception into an Error reply
        // and takes the message from what(), so the caller is not left waiting.
        MethodChannel(name).setMethodCallHandler(
            [](const MethodCall &, MethodChannel::Reply) { throw std::runtime_error("broken"); });
        const MethodResult result = runTask(MethodChannel(name).invokeMethod(QStringLiteral("m")));
        QCOMPARE(result.kind, MethodResult::Kind::Error);
        QCOMPARE(result.errorMessage, QStringLiteral("broken"));
    }

    void handlerMayRemoveItselfWhileRunning()
    {
        const QString channel = name;
        int captured = 42;
        // Both values are captured by copy and so live inside the handler itself. Reading captured
        // after the removal works only if the channel keeps the running handler alive until it
        // returns.
        MethodChannel(name).setMethodCallHandler([channel, captured](const MethodCall &, MethodChannel::Reply reply) {
            MethodChannel(channel).setMethodCallHandler({});
            reply(MethodResult::success(captured)); // still valid after the removal
        });
        QCOMPARE(runTask(MethodChannel(name).invokeMethod(QStringLiteral("m"))).value.toInt(), 42);
        // The removal takes effect for the next call, which no longer finds a handler.
        QCOMPARE(
            runTask(MethodChannel(name).invokeMethod(QStringLiteral("m"))).kind, MethodResult::Kind::MissingHandler);
    }
};

PARLOHAUS_TEST(MethodChannelTest)
#include "MethodChannelTest.moc"
