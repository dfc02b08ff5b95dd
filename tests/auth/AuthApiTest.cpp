/*
 * Runs the sign-in service against a live devserver, first alone and then under a controller that
 * keeps its session in a fixture's store. The server is reset before each test, and single answers
 * are prepared through its control calls where a test needs a broken or odd reply. The later tests
 * play a restart by dropping the controller, reopening the fixture and building a new controller
 * over what was stored.
 */
#include "AuthTestSupport.h"
#include "core/ApiConfig.h"
#include "core/ApiLogger.h"
#include "core/AppException.h"
#include "support/TestSupport.h"

// The auth service against the devserver, and the whole sign-in road with
// the controller over a preferences file: sign in, restart, sign out.
class AuthApiTest : public QObject
{
    Q_OBJECT

    QString appExceptionText(const std::function<void()> &run)
    {
        // Gives the message of an AppException so that a refusal can be compared as text. A call
        // that does not throw yields the marker text, which then shows up in the failed
        // comparison; an exception of an unrelated type passes through and fails the test.
        try {
            run();
        } catch (const AppException &error) {
            return error.message();
        }
        return QStringLiteral("<no AppException>");
    }

private slots:
    void initTestCase()
    {
        // Without the fixture's configuration the whole class is skipped, not failed.
        if (!DevServer::installConfig())
            QSKIP("needs the devserver fixture (PARLOHAUS_CONFIG)");
    }
    // Sessions and prepared answers of one test must not reach the next.
    void init() { DevServer::control(QStringLiteral("reset")); }
    // The log switch is shared by the whole process, and a failed check leaves a test early, so it
    // is turned off here and not at the end of the test.
    void cleanup() { ApiLogger::setEnabled(false); }

    void signInSendsTheDeviceFieldsAndGivesASession()
    {
        AuthApi api;
        LogCapture log;
        // Logging has to be on before the request. The checks for the device fields also prove
        // that the request was recorded; without them the checks for the absent password and token
        // would pass on an empty log.
        ApiLogger::setEnabled(true);
        const SignInResult result = runTask(api.signIn(QStringLiteral("ada"), QStringLiteral("parlohaus-demo")));
        QVERIFY(result.session());
        QVERIFY(!result.session()->token.isEmpty());
        QCOMPARE(result.session()->user.userId, QStringLiteral("1001"));
        QVERIFY(result.session()->authState.activated);
        const QString records = log.all();
        QVERIFY2(records.contains("device_os_version") && records.contains("macOS"), qPrintable(records));
        QVERIFY(records.contains("Kovrat Parlohaus"));
        QVERIFY2(!records.contains("parlohaus-demo"), "the password is redacted");
        QVERIFY2(!records.contains(result.session()->token), "the token is redacted");

        // The token alone is enough to get the same user back from the server.
        const AuthSession checked = runTask(api.fetchAuthState(result.session()->token));
        QCOMPARE(checked.token, result.session()->token);
        QCOMPARE(checked.user.userName, QStringLiteral("ada"));
    }

    void refusals()
    {
        AuthApi api;
        QCOMPARE(appExceptionText([&] { runTask(api.signIn("ada", "wrong")); }),
            QStringLiteral("Invalid username or password."));
        QCOMPARE(appExceptionText([&] { runTask(api.fetchAuthState("no-such-token")); }),
            QStringLiteral("Your session has expired. Please sign in again."));
        // The credentials of the next call are right; it fails only because the prepared body is
        // HTML and cannot be read as an answer.
        DevServer::control(
            "next", QJsonObject{{"match", "/auth/signin"}, {"status", 502}, {"raw", "<html>bad gateway</html>"}});
        QCOMPARE(appExceptionText([&] { runTask(api.signIn("ada", "parlohaus-demo")); }),
            QStringLiteral("The server returned an invalid response."));
        // An error whose message is empty gets the service's own text, so the member does not see
        // a blank error.
        DevServer::control("next",
            QJsonObject{{"match", "/auth/signin"}, {"status", 400},
                {"body", QJsonObject{{"status", "error"}, {"message", ""}}}});
        QCOMPARE(appExceptionText([&] { runTask(api.signIn("ada", "parlohaus-demo")); }),
            QStringLiteral("Authentication request failed."));
    }

    void aSessionWithoutUserIsAFormatError()
    {
        AuthApi api;
        // A success that carries a token but no user is not accepted as a session.
        DevServer::control("next",
            QJsonObject{{"match", "/auth/signin"}, {"status", 200},
                {"body", QJsonObject{{"status", "success"}, {"data", QJsonObject{{"token", "t"}}}}}});
        QVERIFY_THROWS_EXCEPTION(AuthFormatError, runTask(api.signIn("ada", "parlohaus-demo")));
        // Here the status is in capitals and the data is a text where an object is expected; the
        // outcome is the same format error.
        DevServer::control("next",
            QJsonObject{{"match", "/auth/signin"}, {"status", 200},
                {"body", QJsonObject{{"status", "SUCCESS"}, {"data", "text"}}}});
        QVERIFY_THROWS_EXCEPTION(AuthFormatError, runTask(api.signIn("ada", "parlohaus-demo")));
    }

    void twoFactor()
    {
        AuthApi api;
        const SignInResult first = runTask(api.signIn("bruno", "parlohaus-demo"));
        QVERIFY(first.twoFactor());
        QCOMPARE(first.twoFactor()->userId, QStringLiteral("1002"));
        // A wrong code does not use up the challenge: the right code for the same user id is
        // accepted just after it.
        QCOMPARE(appExceptionText([&] { runTask(api.verifyTwoFactor("111111", "1002")); }),
            QStringLiteral("Invalid two-factor code."));
        const AuthSession session = runTask(api.verifyTwoFactor("424242", "1002"));
        QCOMPARE(session.user.userName, QStringLiteral("bruno"));
        QCOMPARE(runTask(api.fetchAuthState(session.token)).user.userId, QStringLiteral("1002"));
    }

    void authUrls()
    {
        const QString base = siteOrigin() + QStringLiteral("/api-addon-parlohaus/auth/");
        QCOMPARE(AuthApi::authUrl("forgot-password").toString(), base + "forgot-password");
        QCOMPARE(AuthApi::authUrl("forgot-password/confirm").toString(), base + "forgot-password/confirm");
        QCOMPARE(AuthApi::authUrl("google/start").toString(), base + "google/start");

        // The configuration is shared by the whole process, so it is copied here and put back
        // before the final comparison. A failing QCOMPARE returns at once and would otherwise
        // leave the changed endpoint to the tests that follow.
        const ApiRuntimeConfig saved = ApiRuntimeConfig::current();
        // Origin, credential and seed stay as they were; only the sign-in endpoint changes, and
        // that alone makes the recovery address unavailable.
        QJsonObject json{{"origin", saved.origin}, {"credential", saved.credential},
            {"signatureSeed", saved.signatureSeed},
            {"endpoints", QJsonObject{{"authSignIn", "/api-addon-parlohaus/login"}}}};
        ApiRuntimeConfig::install(ApiRuntimeConfig::fromJson(json, QStringLiteral("test")));
        const QString text = appExceptionText([] { AuthApi::authUrl("forgot-password"); });
        ApiRuntimeConfig::install(saved);
        QCOMPARE(text, QStringLiteral("The password recovery endpoint is unavailable."));
    }

    // As a member would: sign in with remember on and off, start again.
    void signInAndRestart_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remember on") << true;
        QTest::newRow("remember off") << false;
    }
    void signInAndRestart()
    {
        QFETCH(bool, remember);
        AuthFixture fx;
        std::unique_ptr<AuthController> controller(fx.newController(new AuthApi));
        // The first start finds nothing stored and must end signed out before the sign-in begins.
        runTask(controller->restoreSession());
        QCOMPARE(controller->status(), AuthStatus::signedOut);
        QVERIFY(runTask(controller->signIn("ada", "parlohaus-demo", remember)));
        const QString token = controller->session()->token;
        // The sync brings pending values into the file before its bytes are searched. The token
        // must not be there even when the session is remembered.
        fx.settings->sync();
        QVERIFY(!fx.fileBytes().contains(token.toUtf8()));

        // The old controller goes before the fixture reopens the store under it, as at a real end
        // of the program.
        controller.reset();
        fx.reopen();
        controller.reset(fx.newController(new AuthApi));
        runTask(controller->restoreSession());
        QCOMPARE(controller->status(), remember ? AuthStatus::authenticated : AuthStatus::signedOut);
        QVERIFY(!controller->errorMessage());
        // With remember off there is no session left to compare or to sign out of.
        if (!remember)
            return;
        QCOMPARE(controller->session()->token, token);
        QCOMPARE(controller->session()->user.userName, QStringLiteral("ada"));

        // The third start shows that signing out also removed the stored copy, not just the
        // session in memory.
        runTask(controller->signOut());
        controller.reset();
        fx.reopen();
        controller.reset(fx.newController(new AuthApi));
        runTask(controller->restoreSession());
        QCOMPARE(controller->status(), AuthStatus::signedOut);
    }

    void restoreWithATokenTheServerForgot()
    {
        AuthFixture fx;
        std::unique_ptr<AuthController> controller(fx.newController(new AuthApi));
        QVERIFY(runTask(controller->signIn("ada", "parlohaus-demo", true)));
        DevServer::control(QStringLiteral("reset")); // the server forgets every session
        // The stored session is still complete here, so the restore does ask the server, and the
        // refusal comes from there.
        controller.reset(fx.newController(new AuthApi));
        runTask(controller->restoreSession());
        QCOMPARE(controller->status(), AuthStatus::signedOut);
        QCOMPARE(*controller->errorMessage(), QStringLiteral("Your session has expired. Please sign in again."));
        // A token the server rejects is also dropped from the store, so the next start does not
        // try it again.
        QVERIFY(!runTask(controller->store()->authSession()));
    }

    void twoFactorMember()
    {
        AuthFixture fx;
        std::unique_ptr<AuthController> controller(fx.newController(new AuthApi));
        // A challenge makes signIn return false although nothing went wrong; the status tells it
        // apart from a refusal.
        QVERIFY(!runTask(controller->signIn("bruno", "parlohaus-demo", true)));
        QCOMPARE(controller->status(), AuthStatus::requiresTwoFactor);
        QVERIFY(!runTask(controller->verifyTwoFactor("000000")));
        QCOMPARE(*controller->errorMessage(), QStringLiteral("Invalid two-factor code."));
        QVERIFY(runTask(controller->verifyTwoFactor("424242")));
        QCOMPARE(controller->session()->user.userName, QStringLiteral("bruno"));
    }
};

PARLOHAUS_TEST(AuthApiTest)
#include "AuthApiTest.moc"
