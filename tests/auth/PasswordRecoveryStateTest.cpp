/*
 * Drives PasswordRecoveryState the way the dialog does, by setting fields and calling submit(),
 * and watches its step, texts, focus requests and the calls it causes. Requests go through an
 * AuthController to RecoveryApi, which records them and answers from a script, or to a real
 * AuthApi that talks to the devserver. makeState() builds this chain, and the tests on the
 * devserver call it again to swap the API. The state points to the controller, so it has to be
 * destroyed first.
 */
#include "auth/PasswordRecoveryState.h"
#include "AuthTestSupport.h"
#include "auth/AuthFieldRules.h"
#include "core/ApiConfig.h"
#include "core/AppException.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

namespace {

// Records the recovery requests; each answers from its script.
class RecoveryApi : public FakeAuthApi
{
public:
    // One entry for each request: its name, then its arguments in order. A test can so compare the
    // whole history at once.
    QList<QStringList> calls;
    // Asked after the delay, once the call has been recorded. If it throws, the exception reaches
    // the awaiting caller as a failed request.
    std::function<QString(const QStringList &)> answer = [](const QStringList &) { return QStringLiteral("ok"); };

    QCoro::Task<QString> requestPasswordReset(QString email) override
    {
        return reply(QStringList{QStringLiteral("request"), email});
    }
    QCoro::Task<QString> confirmResetCode(QString email, QString resetKey) override
    {
        return reply(QStringList{QStringLiteral("confirm"), email, resetKey});
    }
    QCoro::Task<QString> resetPassword(QString email, QString resetKey, QString password, QString confirm) override
    {
        return reply(QStringList{QStringLiteral("reset"), email, resetKey, password, confirm});
    }

private:
    // Takes the call by value, since it is used again after the sleep. Recording comes first, so a
    // request counts even when its answer is later dropped.
    QCoro::Task<QString> reply(QStringList call)
    {
        calls.append(call);
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        co_return answer(call);
    }
};

const QString kResetCode = QStringLiteral("135790"); // the devserver's fixed code

} // namespace

// The password recovery dialog's steps: validation, what is sent, errors,
// back, closing during a request, and a reset against the devserver.
class PasswordRecoveryStateTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuthFixture> m_fx;
    // Nothing here deletes it; the test keeps it to script answers and read the calls. Tests that
    // swap in a real AuthApi do not use it afterwards.
    RecoveryApi *m_api = nullptr;
    std::unique_ptr<AuthController> m_controller;
    std::unique_ptr<PasswordRecoveryState> m_state;
    QStringList m_focus;

    void makeState(AuthApi *api)
    {
        // The old state points to the old controller, so it must go before the controller is
        // replaced.
        m_state.reset();
        m_controller.reset(m_fx->newController(api));
        // Settles the controller's sign-in status before the state is attached to it.
        runTask(m_controller->restoreSession());
        m_state = std::make_unique<PasswordRecoveryState>();
        m_state->setController(m_controller.get());
        m_focus.clear();
        // Connected last, so m_focus holds just the requests that the test's own steps cause.
        connect(
            m_state.get(), &PasswordRecoveryState::focusRequested, this, [this](const QString &f) { m_focus << f; });
    }

    // Waits until the request is over, whether it succeeded or failed. When a check refuses the
    // input, no request begins and this returns at once.
    void submitAndSettle()
    {
        m_state->submit();
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->busy(), waitLimitMs(10000));
    }

    // The spaces around the address and the code are deliberate: the recorded calls must hold both
    // without them.
    void toNewPasswordStep()
    {
        m_state->setEmail(" chiara@parlohaus.test ");
        submitAndSettle();
        m_state->setCode(" 135790 ");
        submitAndSettle();
        QCOMPARE(m_state->step(), int(PasswordRecoveryState::NewPassword));
    }

private slots:
    // Several tests compare literal English texts, so the language is fixed.
    void initTestCase() { switchUiLocale(AppLocale{QStringLiteral("en"), QString()}); }

    void init()
    {
        m_fx = std::make_unique<AuthFixture>();
        m_api = new RecoveryApi;
        makeState(m_api);
    }
    // Takes the chain down from the user to the used: the state, then the controller, then the
    // fixture.
    void cleanup()
    {
        m_state.reset();
        m_controller.reset();
        m_fx.reset();
    }

    void initialEmail_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("email");
        QTest::newRow("e-mail") << " ada@parlohaus.test  "
                                << "ada@parlohaus.test";
        QTest::newRow("user name") << "ada"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    // Only an identifier that is an e-mail address is carried over, without its outer spaces. A
    // user name gives an empty field.
    void initialEmail()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, email);
        QCOMPARE(PasswordRecoveryState::initialEmailFor(identifier), email);
    }

    void walksThroughTheThreeStepsWithTrimmedEmailAndCode()
    {
        QCOMPARE(m_state->intro(), QStringLiteral("Enter your account email to receive a reset code."));
        QCOMPARE(m_state->primaryLabel(), QStringLiteral("Send reset code"));
        QVERIFY(!m_state->backVisible());
        m_state->setEmail("not-an-email");
        m_state->submit();
        QCOMPARE(m_state->emailError(), translate("valid_email_required"));
        QVERIFY(m_api->calls.isEmpty());

        // Kept to show at the end that a password reset does not change the sign-in status.
        const AuthStatus before = m_controller->status();
        toNewPasswordStep();
        // Each successful step asks for the focus on the first field of the next one.
        QCOMPARE(m_focus, (QStringList{"code", "newPassword"}));
        QCOMPARE(m_state->intro(), translate("native_auth_new_password"));
        QVERIFY(m_state->backVisible());

        // Five characters are too short, even though both fields agree.
        m_state->setNewPassword("12345");
        m_state->setRepeatPassword("12345");
        m_state->submit();
        QCOMPARE(m_state->newPasswordError(), translate("password_min_length"));
        // The two texts differ only in the case of one letter, which is enough to refuse them. The
        // space at the end belongs to the password and has to reach the site, unlike the spaces
        // around the address and the code.
        m_state->setNewPassword("Secret1 ");
        m_state->setRepeatPassword("secret1 ");
        m_state->submit();
        QCOMPARE(m_state->repeatError(), translate("passwords_do_not_match"));
        // Still just the request and the confirm: both refusals above were made without asking the
        // site.
        QCOMPARE(m_api->calls.size(), 2);
        m_state->setRepeatPassword("Secret1 ");
        submitAndSettle();
        QCOMPARE(m_state->step(), int(PasswordRecoveryState::Done));
        QCOMPARE(m_state->intro(), QStringLiteral("Your password has been updated. You can now sign in."));
        QCOMPARE(m_api->calls,
            (QList<QStringList>{
                {"request", "chiara@parlohaus.test"},
                {"confirm", "chiara@parlohaus.test", "135790"},
                {"reset", "chiara@parlohaus.test", "135790", "Secret1 ", "Secret1 "},
            }));
        QCOMPARE(m_controller->status(), before);
        m_state->submit(); // nothing more to send
        QCOMPARE(m_api->calls.size(), 3);
    }

    // The number picks the exception thrown below. A message from the site is shown as it is,
    // while an unreadable answer and a time-out both become the general connection error.
    void failuresKeepTheStep_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("server message") << 0 << "Invalid reset code.";
        QTest::newRow("unreadable answer") << 1 << translate("native_auth_connection_error");
        QTest::newRow("time-out") << 2 << translate("native_auth_connection_error");
        QTest::newRow("recovery unavailable") << 3 << "The password recovery endpoint is unavailable.";
    }
    void failuresKeepTheStep()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        m_state->setEmail("chiara@parlohaus.test");
        submitAndSettle();
        // Set after the first step has succeeded, so it is the code check that fails.
        m_api->answer = [kind](const QStringList &) -> QString {
            switch (kind) {
            case 0:
                throw AppException(QStringLiteral("Invalid reset code."));
            case 1:
                throw AppException(QStringLiteral("The server returned an invalid response."));
            case 2:
                throw NetworkError(NetworkError::Kind::Timeout, QStringLiteral("timed out"));
            default:
                throw AppException(QStringLiteral("The password recovery endpoint is unavailable."));
            }
        };
        m_state->setCode("000000");
        submitAndSettle();
        QCOMPARE(m_state->step(), int(PasswordRecoveryState::ConfirmCode));
        QCOMPARE(m_state->error(), shown);
        // After a failure the focus goes back to the field to correct.
        QCOMPARE(m_focus.last(), QStringLiteral("code"));

        // Back returns to the e-mail with its text kept and the error cleared.
        m_state->goBack();
        QCOMPARE(m_state->step(), int(PasswordRecoveryState::RequestCode));
        QCOMPARE(m_state->email(), QStringLiteral("chiara@parlohaus.test"));
        QCOMPARE(m_state->error(), QString());
        // The focus request may come after goBack() has returned, so it is awaited.
        QTRY_COMPARE(m_focus.last(), QStringLiteral("email"));
    }

    void aClosedDialogDropsTheAnswer()
    {
        // Keeps the request open long enough to press again and close the dialog before the
        // answer.
        m_api->delayMs = 100;
        m_state->setEmail("chiara@parlohaus.test");
        QSignalSpy cleared(m_state.get(), &PasswordRecoveryState::focusCleared);
        m_state->submit();
        QVERIFY(m_state->busy());
        // Sending takes the focus away from the field, once for the request.
        QCOMPARE(cleared.size(), 1);
        m_state->submit(); // a second press while busy does nothing
        m_state->dismiss();
        // Twice the delay of the answer, so the answer has certainly had its chance to do
        // something.
        QTest::qWait(200);
        QCOMPARE(m_api->calls.size(), 1);
        QCOMPARE(m_state->step(), int(PasswordRecoveryState::RequestCode));
        // A successful answer would have moved on to the code step and asked for its focus.
        // Neither may happen once the dialog is closed.
        QVERIFY(m_focus.isEmpty());
    }

    void oneVisibilityFlagForBothFields()
    {
        QVERIFY(m_state->passwordHidden());
        m_state->togglePasswordHidden();
        QVERIFY(!m_state->passwordHidden());
    }

    void resetsAPasswordOnTheSite()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver fixture (PARLOHAUS_CONFIG)");
        DevServer::control(QStringLiteral("reset"));
        // Replaces the scripted API from init() with one that sends real requests.
        makeState(new AuthApi);

        m_state->setEmail("chiara@parlohaus.test");
        submitAndSettle();
        QCOMPARE(m_state->error(), QString());
        // The wrong code comes first: it must keep the step, and the same state must then accept
        // the right code.
        m_state->setCode("000000");
        submitAndSettle();
        QCOMPARE(m_state->step(), int(PasswordRecoveryState::ConfirmCode));
        QCOMPARE(m_state->error(), QStringLiteral("Invalid reset code."));
        m_state->setCode(kResetCode);
        submitAndSettle();
        m_state->setNewPassword("fresh-pass");
        m_state->setRepeatPassword("fresh-pass");
        submitAndSettle();
        QCOMPARE(m_state->error(), QString());
        QCOMPARE(m_state->step(), int(PasswordRecoveryState::Done));

        // Sign in with the new password on the sign-in panel, as usual.
        QVERIFY(!runTask(m_controller->signIn("chiara", "parlohaus-demo", false)));
        QCOMPARE(m_controller->errorMessage(), std::optional<QString>("Invalid username or password."));
        QVERIFY(runTask(m_controller->signIn("chiara", "fresh-pass", false)));
        QCOMPARE(m_controller->session()->user.userId, QStringLiteral("1003"));
        // Puts the old password back for the tests that use the devserver next.
        DevServer::control(QStringLiteral("reset"));
    }

    void anUnknownAddressShowsTheSiteMessage()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver fixture (PARLOHAUS_CONFIG)");
        makeState(new AuthApi);
        m_state->setEmail("nobody@parlohaus.test");
        submitAndSettle();
        // An address the site refuses keeps the first step, so it can be corrected and sent again.
        QCOMPARE(m_state->step(), int(PasswordRecoveryState::RequestCode));
        QCOMPARE(m_state->error(), QStringLiteral("No account uses this email address."));
    }

    void aSignInEndpointElsewhereDisablesRecovery()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver fixture (PARLOHAUS_CONFIG)");
        const ApiRuntimeConfig original = ApiRuntimeConfig::current();
        // Works on a copy, so the original can be installed again afterwards.
        ApiRuntimeConfig moved = original;
        QJsonObject endpoints = moved.endpoints.toObject();
        endpoints.insert("authSignIn", "/api-addon-parlohaus/login");
        moved.endpoints = endpoints;
        ApiRuntimeConfig::install(moved);
        makeState(new AuthApi);
        m_state->setEmail("chiara@parlohaus.test");
        submitAndSettle();
        // Restored before the check, because a failing QCOMPARE leaves the function and the moved
        // endpoint would stay in force for the tests that follow.
        ApiRuntimeConfig::install(original);
        QCOMPARE(m_state->error(), QStringLiteral("The password recovery endpoint is unavailable."));
    }
};

PARLOHAUS_TEST(PasswordRecoveryStateTest)
#include "PasswordRecoveryStateTest.moc"
