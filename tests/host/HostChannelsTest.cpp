/*
 * Tests the host side of the window and permissions channels. Most tests take a handler from
 * HostChannels and call it directly through invoke(), which keeps the reply in a shared optional;
 * promptThenReply goes through the real channel from the UI side instead. A
 * ScriptedPermissionBackend stands in for the system: tests set its statuses, answer its open
 * prompt by hand and read its event list to see what was asked and in what order. The last test
 * runs the SystemPermissionBackend itself.
 */
#include "HostChannels.h"
#include "ScriptedPermissionBackend.h"
#include "core/DesktopChannels.h"
#include "core/DesktopPermissions.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QWindow>

namespace {

// Calls a handler directly and keeps the reply (none while it waits).
std::shared_ptr<std::optional<MethodResult>> invoke(
    const MethodChannel::Handler &handler, const QString &method, const QVariant &arguments = {})
{
    // Shared between the caller and the reply callback, because a reply may come long after
    // invoke() has returned, as it does when a prompt is open. An empty optional means no reply so
    // far.
    auto result = std::make_shared<std::optional<MethodResult>>();
    handler(MethodCall{method, arguments}, [result](MethodResult reply) {
        // Returns from the lambda on failure, so the first reply is kept as it was.
        QVERIFY2(!result->has_value(), "a second reply");
        *result = std::move(reply);
    });
    return result;
}

} // namespace

Q_DECLARE_METATYPE(MethodResult::Kind)

// The host's answers on "kovrat.desktop/window" and "kovrat.desktop/permissions".
class HostChannelsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Drops the handler promptThenReply installs, and with it the handler's hold on that
        // test's backend, even when the test fails halfway.
        MethodChannel(DesktopChannels::permissions).setMethodCallHandler({});
        MethodChannel(DesktopChannels::window).setMethodCallHandler({});
    }

    void setTitle_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<MethodResult::Kind>("kind");
        QTest::addColumn<QString>("title"); // the window's title afterwards
        // Takes a QVariant rather than a string so that rows can also put a number or a null under
        // "title".
        const auto map = [](QVariant title) { return QVariant(QVariantMap{{QStringLiteral("title"), title}}); };
        using K = MethodResult::Kind;
        QTest::newRow("trimmed") << "setTitle" << map(QStringLiteral("  Parlohaus\n")) << K::Success << "Parlohaus";
        QTest::newRow("inner spaces kept")
            << "setTitle" << map(QStringLiteral("Kovrat  Parlohaus")) << K::Success << "Kovrat  Parlohaus";
        QTest::newRow("extra entries ignored")
            << "setTitle"
            << QVariant(QVariantMap{{QStringLiteral("title"), QStringLiteral("T")}, {QStringLiteral("x"), 1}})
            << K::Success << "T";
        // Both of Qt's string-keyed map types are accepted as arguments.
        QTest::newRow("hash map") << "setTitle"
                                  << QVariant(QVariantHash{{QStringLiteral("title"), QStringLiteral("H")}})
                                  << K::Success << "H";
        // From here to the blank row the title is missing, of the wrong type or empty after
        // trimming. These rows all give the same error and leave the window's title alone.
        QTest::newRow("no arguments") << "setTitle" << QVariant() << K::Error << "before";
        QTest::newRow("list") << "setTitle" << QVariant(QVariantList{QStringLiteral("T")}) << K::Error << "before";
        QTest::newRow("empty map") << "setTitle" << QVariant(QVariantMap{}) << K::Error << "before";
        QTest::newRow("number") << "setTitle" << map(5) << K::Error << "before";
        QTest::newRow("null") << "setTitle" << map(QVariant()) << K::Error << "before";
        QTest::newRow("blank") << "setTitle" << map(QStringLiteral(" \n ")) << K::Error << "before";
        // The method name is compared exactly, and with good arguments here, so the refusal can
        // come from the name alone. A method of the permissions channel is just as unknown on this
        // one.
        QTest::newRow("other method") << "setTitles" << map(QStringLiteral("T")) << K::NotImplemented << "before";
        QTest::newRow("case differs") << "SetTitle" << map(QStringLiteral("T")) << K::NotImplemented << "before";
        QTest::newRow("permission method")
            << "getCameraPermissionStatus" << QVariant() << K::NotImplemented << "before";
    }
    void setTitle()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        QFETCH(MethodResult::Kind, kind);
        QFETCH(QString, title);
        QWindow window;
        // A known title to start from: rows that expect "before" prove that a refused call didn't
        // touch the window.
        window.setTitle(QStringLiteral("before"));
        const auto result = invoke(HostChannels::windowHandler(&window), method, arguments);
        QVERIFY(result->has_value());
        QCOMPARE((*result)->kind, kind);
        QCOMPARE(window.title(), title);
        if (kind == MethodResult::Kind::Error) {
            // Code and message are compared word for word, so changing either in the handler means
            // changing it here.
            QCOMPARE((*result)->errorCode, QStringLiteral("bad_args"));
            QCOMPARE((*result)->errorMessage, QStringLiteral("A non-empty title string is required."));
            QVERIFY(!(*result)->errorDetails.isValid());
        }
        // A success carries no value; the new title isn't sent back.
        if (kind == MethodResult::Kind::Success)
            QVERIFY(!(*result)->value.isValid());
    }

    void setTitleAfterWindowIsGone()
    {
        auto window = std::make_unique<QWindow>();
        const auto handler = HostChannels::windowHandler(window.get());
        // The handler was made while the window lived and is called after its end. It must notice
        // this rather than use the old pointer, and it still answers with a plain success, not an
        // error.
        window.reset();
        const auto result
            = invoke(handler, QStringLiteral("setTitle"), QVariantMap{{QStringLiteral("title"), QStringLiteral("T")}});
        QVERIFY(result->has_value() && (*result)->isSuccess());
        QVERIFY(!(*result)->value.isValid());
    }

    void statusWords_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("word");
        // The statuses 0 to 3 have a word of their own; numbers on either side, such as 4 and -1,
        // become "unsupported".
        QTest::newRow("not determined") << 0 << "notDetermined";
        QTest::newRow("restricted") << 1 << "restricted";
        QTest::newRow("denied") << 2 << "denied";
        QTest::newRow("authorised") << 3 << "granted";
        QTest::newRow("above") << 4 << "unsupported";
        QTest::newRow("negative") << -1 << "unsupported";
    }
    // The status reads never prompt and never prime.
    void statusWords()
    {
        QFETCH(int, status);
        QFETCH(QString, word);
        auto backend = std::make_shared<ScriptedPermissionBackend>();
        // Both media get the same status, so one row checks the camera and the microphone reading
        // alike.
        backend->cameraStatus = status;
        backend->microphoneStatus = status;
        const auto handler = HostChannels::permissionsHandler(backend);
        for (const char *method : {"getCameraPermissionStatus", "getMicrophonePermissionStatus"}) {
            const auto result = invoke(handler, QString::fromLatin1(method));
            QVERIFY(result->has_value() && (*result)->isSuccess());
            QCOMPARE((*result)->value.toString(), word);
        }
        // The backend notes prompts and primings in this list, so an empty list after both reads
        // shows that neither took place.
        QCOMPARE(backend->events, QStringList());
    }

    void requestWithoutPrompt_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("events");
        // A request whose status is already decided replies with that status and opens no prompt.
        // Status 3 gives "granted" and one priming of the medium asked for; 2, 1 and the unknown 9
        // give their words and leave the event list empty.
        QTest::newRow("camera granted primes")
            << "requestCameraPermission" << 3 << "granted" << QStringList{"prime:camera"};
        QTest::newRow("camera denied") << "requestCameraPermission" << 2 << "denied" << QStringList{};
        QTest::newRow("camera restricted") << "requestCameraPermission" << 1 << "restricted" << QStringList{};
        QTest::newRow("camera unknown status") << "requestCameraPermission" << 9 << "unsupported" << QStringList{};
        QTest::newRow("microphone granted")
            << "requestMicrophonePermission" << 3 << "granted" << QStringList{"prime:microphone"};
        QTest::newRow("microphone denied") << "requestMicrophonePermission" << 2 << "denied" << QStringList{};
        QTest::newRow("microphone restricted") << "requestMicrophonePermission" << 1 << "restricted" << QStringList{};
    }
    void requestWithoutPrompt()
    {
        QFETCH(QString, method);
        QFETCH(int, status);
        QFETCH(QString, word);
        QFETCH(QStringList, events);
        auto backend = std::make_shared<ScriptedPermissionBackend>();
        backend->cameraStatus = status;
        backend->microphoneStatus = status;
        const auto result = invoke(HostChannels::permissionsHandler(backend), method);
        // The reply is already there when invoke() returns: with no prompt to wait for, no turn of
        // the event loop is needed.
        QVERIFY(result->has_value());
        QCOMPARE((*result)->value.toString(), word);
        QCOMPARE(backend->events, events);
    }

    void otherMethodsNotImplemented()
    {
        auto backend = std::make_shared<ScriptedPermissionBackend>();
        const auto handler = HostChannels::permissionsHandler(backend);
        // Three near misses: a method of the window channel, a name in the wrong case and a name
        // with a blank at its end. None of them may reach the backend.
        for (const char *method : {"setTitle", "getcamerapermissionstatus", "requestCameraPermission "}) {
            const auto result = invoke(handler, QString::fromLatin1(method), QVariantMap{{"title", "x"}});
            QVERIFY(result->has_value());
            QCOMPARE((*result)->kind, MethodResult::Kind::NotImplemented);
        }
        QVERIFY(backend->events.isEmpty());
    }

    void promptThenReply_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("events");
        // "reply" is written by the test's own coroutine once its co_await returns, so its place
        // after "prime:camera" proves that priming comes before the answer. A denied camera isn't
        // primed.
        QTest::newRow("granted") << true << "granted" << QStringList{"prompt:camera", "prime:camera", "reply"};
        QTest::newRow("denied") << false << "denied" << QStringList{"prompt:camera", "reply"};
    }
    // Through the channel from the UI side: the request answers only after
    // the prompt, and a granted camera is primed on the main thread first.
    void promptThenReply()
    {
        QFETCH(bool, granted);
        QFETCH(QString, word);
        QFETCH(QStringList, events);
        auto backend = std::make_shared<ScriptedPermissionBackend>();
        // The one status among those tested that makes a request open a prompt.
        backend->cameraStatus = AuthorizationStatus::NotDetermined;
        MethodChannel(DesktopChannels::permissions).setMethodCallHandler(HostChannels::permissionsHandler(backend));

        bool done = false;
        DesktopCameraPermissionStatus status = DesktopCameraPermissionStatus::Unsupported;
        // The captures live in the lambda object, not in the coroutine, so the lambda has a name
        // and outlives the task; called as a temporary it would leave the resumed coroutine with
        // dangling references.
        const auto body = [&]() -> QCoro::Task<void> {
            status = co_await DesktopPermissions::requestCamera();
            backend->events << QStringLiteral("reply");
            done = true;
        };
        auto request = body();
        QTRY_VERIFY(backend->openPrompt != nullptr);
        // Gives an early reply time to arrive, since its absence can't be waited for in any other
        // way.
        QTest::qWait(30);
        QVERIFY2(!done, "replied before the prompt was answered");
        QCOMPARE(backend->events, QStringList{"prompt:camera"});

        backend->answerPrompt(granted);
        QTRY_VERIFY(done);
        QCOMPARE(backend->events, events);
        // The test runs on the main thread, so its current thread is the one priming has to use. A
        // denied request has no priming to check.
        if (granted)
            QCOMPARE(backend->primeThread, QThread::currentThread());
        QCOMPARE(statusText(status), "DesktopCameraPermissionStatus." + word);
    }

    // Two requests waiting on their prompts each get their own answer.
    void concurrentRequestsReplyOnTheirOwn()
    {
        auto backend = std::make_shared<ScriptedPermissionBackend>();
        backend->cameraStatus = AuthorizationStatus::NotDetermined;
        backend->microphoneStatus = AuthorizationStatus::NotDetermined;
        const auto handler = HostChannels::permissionsHandler(backend);
        const auto camera = invoke(handler, QStringLiteral("requestCameraPermission"));
        // The backend has one place for an open prompt. The camera's is moved aside before the
        // microphone request fills that place, and put back below to be answered.
        auto cameraPrompt = std::move(backend->openPrompt);
        const auto microphone = invoke(handler, QStringLiteral("requestMicrophonePermission"));
        // The second request is answered first and with the other answer, so a reply sent to the
        // wrong request would show both in the order and in the words.
        backend->answerPrompt(false);
        QTRY_VERIFY(microphone->has_value());
        QVERIFY(!camera->has_value());
        backend->openPrompt = std::move(cameraPrompt);
        backend->answerPrompt(true);
        QTRY_VERIFY(camera->has_value());
        QCOMPARE((*camera)->value.toString(), QStringLiteral("granted"));
        QCOMPARE((*microphone)->value.toString(), QStringLiteral("denied"));
    }

    // The desktop's own backend: everything authorised; priming with no
    // camera present (the test machine) does nothing and logs nothing.
    void systemBackend()
    {
        SystemPermissionBackend backend;
        QCOMPARE(backend.authorizationStatus(MediaType::Camera), AuthorizationStatus::Authorized);
        QCOMPARE(backend.authorizationStatus(MediaType::Microphone), AuthorizationStatus::Authorized);
        bool answered = false;
        backend.requestAccess(MediaType::Camera, [&answered](bool granted) { answered = granted; });
        // The system backend calls back before requestAccess returns, which is why there is no
        // waiting here.
        QVERIFY(answered);
        // Has to come before the priming calls: it turns a matching warning logged from now on
        // into a test failure.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Failed to prime camera access")));
        backend.primeMediaAccessIfNeeded(MediaType::Microphone);
        backend.primeMediaAccessIfNeeded(MediaType::Camera);
    }
};

PARLOHAUS_TEST(HostChannelsTest)
#include "HostChannelsTest.moc"
