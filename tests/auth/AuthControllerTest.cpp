#include "AuthTestSupport.h"
#include "core/ApiLogger.h"
#include "core/AppException.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

namespace {

enum class Failure { Refused, Network, Unreadable, StoreRefused };

std::function<void()> thrower(Failure failure)
{
    switch (failure) {
    case Failure::Refused:
        return [] { throw AppException(QStringLiteral("Your session has expired. Please sign in again.")); };
    case Failure::Network:
        return [] { throw NetworkError(NetworkError::Kind::Transport, QStringLiteral("Connection refused")); };
    case Failure::Unreadable:
        return [] { throw AuthFormatError(QStringLiteral("no user")); };
    case Failure::StoreRefused:
        break;
    }
    return [] {};
}

} // namespace

Q_DECLARE_METATYPE(Failure)

// Every status change of the session controller, its failure texts, and
// what it leaves in the preferences and the keychain.
class AuthControllerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuthFixture> m_fx;
    FakeAuthApi *m_api = nullptr;
    AuthController *m_controller = nullptr;

    // A new start of the program over the same stored preferences.
    void newStart()
    {
        delete m_controller;
        m_fx->reopen();
        m_api = new FakeAuthApi;
        m_controller = m_fx->newController(m_api);
    }

    void storeSession(const AuthSession &session)
    {
        AuthSessionStore *store = m_fx->newStore();
        QVERIFY(runTask(store->saveSession(session)));
        delete store;
    }

    bool stored() { return runTask(m_controller->store()->authSession()).has_value(); }

private slots:
    void init()
    {
        m_fx = std::make_unique<AuthFixture>();
        m_controller = nullptr;
        newStart();
    }
    void cleanup()
    {
        delete m_controller;
        m_controller = nullptr;
        m_fx.reset();
        ApiLogger::setEnabled(false);
    }

    void startsCheckingAndRemembersByDefault()
    {
        QCOMPARE(m_controller->status(), AuthStatus::checking);
        QVERIFY(m_controller->rememberSession());
        m_fx->preferences->writeValue(QStringLiteral("remember_session"), false);
        newStart();
        QVERIFY(!m_controller->rememberSession());
    }

    void restoreWithNothingStored()
    {
        LogCapture log;
        ApiLogger::setEnabled(true);
        QSignalSpy spy(m_controller, &SessionController::changed);
        runTask(m_controller->restoreSession());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QVERIFY(!m_controller->errorMessage());
        QCOMPARE(m_api->fetchCalls, 0);
        QCOMPARE(spy.count(), 2);
        QVERIFY(log.all().contains("auth:restore_session:no_saved_session"));
    }

    void restoreWithOnlyOneHalfStored_data()
    {
        QTest::addColumn<bool>("keepToken");
        QTest::newRow("session without token") << false;
        QTest::newRow("token without session") << true;
    }
    void restoreWithOnlyOneHalfStored()
    {
        QFETCH(bool, keepToken);
        storeSession(sampleSession("tok"));
        if (keepToken)
            m_fx->preferences->removeKey(QStringLiteral("auth_session"));
        else
            runTask(m_fx->secrets->remove(QStringLiteral("auth_token")));
        newStart();
        runTask(m_controller->restoreSession());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QCOMPARE(m_api->fetchCalls, 0);
    }

    void restoreWithAnEmptyTokenIsNothing()
    {
        storeSession(sampleSession(QString()));
        newStart();
        runTask(m_controller->restoreSession());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QCOMPARE(m_api->fetchCalls, 0);
    }

    void restoreAcceptedByTheServer()
    {
        storeSession(sampleSession("tok-7"));
        newStart();
        m_api->onFetch = [](const QString &) { return sampleSession("ignored", "1001", "ada-renamed"); };
        runTask(m_controller->restoreSession());
        QCOMPARE(m_controller->status(), AuthStatus::authenticated);
        QCOMPARE(m_controller->session()->token, QStringLiteral("tok-7"));
        QCOMPARE(m_controller->session()->user.userName, QStringLiteral("ada-renamed"));
        // The checked session is stored again.
        newStart();
        const auto reread = runTask(m_controller->store()->authSession());
        QCOMPARE(reread->user.userName, QStringLiteral("ada-renamed"));
        QCOMPARE(reread->token, QStringLiteral("tok-7"));
    }

    void restoreFailures_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("keptForNextStart");
        QTest::newRow("rejected token") << Failure::Refused << "Your session has expired. Please sign in again."
                                        << false;
        QTest::newRow("server down") << Failure::Network << "Unable to restore the saved session." << true;
        QTest::newRow("unreadable answer") << Failure::Unreadable << "Unable to restore the saved session." << true;
    }
    void restoreFailures()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, error);
        QFETCH(bool, keptForNextStart);
        storeSession(sampleSession("tok"));
        newStart();
        const auto fail = thrower(failure);
        m_api->onFetch = [fail](const QString &) -> AuthSession {
            fail();
            return {};
        };
        LogCapture log;
        ApiLogger::setEnabled(true);
        runTask(m_controller->restoreSession());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QVERIFY(!m_controller->session());
        QCOMPARE(m_controller->errorMessage().value_or(QString()), error);
        QCOMPARE(stored(), keptForNextStart);
        if (keptForNextStart)
            QVERIFY(log.all().contains("restore-session"));
        else
            QVERIFY(log.all().contains("auth:restore_session:auth_error"));

        if (keptForNextStart) {
            // The next start with the server back restores it.
            newStart();
            m_api->onFetch = [](const QString &) { return sampleSession("x"); };
            runTask(m_controller->restoreSession());
            QCOMPARE(m_controller->status(), AuthStatus::authenticated);
        }
    }

    void restoreWithRememberOffForgetsEvenAValidSession()
    {
        storeSession(sampleSession("tok"));
        m_fx->preferences->writeValue(QStringLiteral("remember_session"), false);
        newStart();
        m_api->onFetch = [](const QString &) { return sampleSession("x"); };
        runTask(m_controller->restoreSession());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QCOMPARE(m_api->fetchCalls, 0);
        QVERIFY(!stored());
        QVERIFY(m_fx->secrets->contents().isEmpty());
    }

    void signInStoresOnlyWhenRemembered_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remember on") << true;
        QTest::newRow("remember off") << false;
    }
    void signInStoresOnlyWhenRemembered()
    {
        QFETCH(bool, remember);
        storeSession(sampleSession("older"));
        m_api->onSignIn
            = [](const QString &, const QString &) { return SignInResult::ofSession(sampleSession("new")); };
        QSignalSpy spy(m_controller, &SessionController::changed);
        bool storedAtEnd = false;
        connect(m_controller, &SessionController::changed, this, [&] {
            if (m_controller->status() == AuthStatus::authenticated)
                storedAtEnd = !m_fx->secrets->contents().isEmpty() == remember;
        });
        QVERIFY(runTask(m_controller->signIn(" ada ", " pw ", remember)));
        QCOMPARE(m_api->lastIdentifier, QStringLiteral(" ada "));
        QCOMPARE(m_controller->status(), AuthStatus::authenticated);
        QCOMPARE(m_controller->session()->token, QStringLiteral("new"));
        QCOMPARE(spy.count(), 2);
        QVERIFY2(storedAtEnd, "the end notification comes after the session is stored");
        QCOMPARE(m_fx->settings->value("remember_session").toString(), remember ? QStringLiteral("true") : "false");

        newStart();
        QCOMPARE(m_controller->rememberSession(), remember);
        m_api->onFetch = [](const QString &) { return sampleSession("x"); };
        runTask(m_controller->restoreSession());
        QCOMPARE(m_controller->status(), remember ? AuthStatus::authenticated : AuthStatus::signedOut);
        if (remember)
            QCOMPARE(m_controller->session()->token, QStringLiteral("new"));
    }

    void signInFailures_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << Failure::Refused << "Your session has expired. Please sign in again.";
        QTest::newRow("network") << Failure::Network << "Unable to complete sign in right now.";
        QTest::newRow("unreadable") << Failure::Unreadable << "Unable to complete sign in right now.";
        QTest::newRow("keychain refuses the token") << Failure::StoreRefused << "Unable to complete sign in right now.";
    }
    void signInFailures()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, error);
        const auto fail = thrower(failure);
        m_api->onSignIn = [fail](const QString &, const QString &) {
            fail();
            return SignInResult::ofSession(sampleSession("t"));
        };
        m_fx->secrets->setFailWrites(failure == Failure::StoreRefused);
        QVERIFY(!runTask(m_controller->signIn("ada", "pw", true)));
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QVERIFY(!m_controller->session());
        QCOMPARE(m_controller->errorMessage().value_or(QString()), error);
    }

    void signInWithoutAKeychainIsNotRemembered()
    {
        m_fx->secrets->setUnavailable(true);
        m_api->onSignIn = [](const QString &, const QString &) { return SignInResult::ofSession(sampleSession("t")); };
        LogCapture log;
        ApiLogger::setEnabled(true);
        QVERIFY(runTask(m_controller->signIn("ada", "pw", true)));
        QCOMPARE(m_controller->status(), AuthStatus::authenticated);
        QVERIFY(log.all().contains("auth:session_store:keychain_unavailable"));
        QVERIFY(!m_fx->settings->contains("auth_session"));
        newStart();
        runTask(m_controller->restoreSession());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
    }

    void secondSignInWhileOneRunsIsRefused()
    {
        m_api->onSignIn = [](const QString &, const QString &) { return SignInResult::ofSession(sampleSession("t")); };
        m_api->delayMs = 50;
        auto first = m_controller->signIn("ada", "pw", true);
        QCOMPARE(m_controller->status(), AuthStatus::signingIn);
        QVERIFY(!runTask(m_controller->signIn("ada", "pw", true)));
        QVERIFY(!runTask(m_controller->verifyTwoFactor("1")));
        QCOMPARE(m_api->signInCalls, 1);
        QVERIFY(runTask(std::move(first)));
    }

    void twoFactorFlow()
    {
        m_api->onSignIn = [](const QString &, const QString &) {
            return SignInResult::ofChallenge(TwoFactorChallenge{QStringLiteral("1002")});
        };
        QVERIFY(!runTask(m_controller->signIn("bruno", "pw", false)));
        QCOMPARE(m_controller->status(), AuthStatus::requiresTwoFactor);
        QCOMPARE(m_controller->pendingTwoFactor()->userId, QStringLiteral("1002"));
        QVERIFY(!m_controller->session());

        QString seenUser;
        m_api->onVerify = [&seenUser](const QString &code, const QString &userId) -> AuthSession {
            seenUser = userId;
            if (code == QLatin1String("111111"))
                throw AppException(QStringLiteral("Invalid two-factor code."));
            if (code == QLatin1String("down"))
                throw NetworkError(NetworkError::Kind::Timeout, QStringLiteral("timed out"));
            return sampleSession("tf", "1002", "bruno");
        };
        QVERIFY(!runTask(m_controller->verifyTwoFactor("111111")));
        QCOMPARE(seenUser, QStringLiteral("1002"));
        QCOMPARE(m_controller->status(), AuthStatus::requiresTwoFactor);
        QCOMPARE(*m_controller->errorMessage(), QStringLiteral("Invalid two-factor code."));
        QVERIFY(m_controller->pendingTwoFactor());

        QVERIFY(!runTask(m_controller->verifyTwoFactor("down")));
        QCOMPARE(*m_controller->errorMessage(), QStringLiteral("Unable to verify the two-factor code."));
        QVERIFY(m_controller->pendingTwoFactor());

        QVERIFY(runTask(m_controller->verifyTwoFactor("424242")));
        QCOMPARE(m_controller->status(), AuthStatus::authenticated);
        QVERIFY(!m_controller->pendingTwoFactor());
        QVERIFY(!m_controller->errorMessage());
        // The remember flag of the sign-in that raised the challenge (off).
        QVERIFY(m_fx->secrets->contents().isEmpty());
        QCOMPARE(m_fx->settings->value("remember_session").toString(), QStringLiteral("false"));
    }

    void twoFactorWithAFailedStoreKeepsTheChallenge()
    {
        m_api->onSignIn = [](const QString &, const QString &) {
            return SignInResult::ofChallenge(TwoFactorChallenge{QStringLiteral("1002")});
        };
        m_api->onVerify = [](const QString &, const QString &) { return sampleSession("tf", "1002", "bruno"); };
        runTask(m_controller->signIn("bruno", "pw", true));
        m_fx->secrets->setFailWrites(true);
        QVERIFY(!runTask(m_controller->verifyTwoFactor("424242")));
        QCOMPARE(m_controller->status(), AuthStatus::requiresTwoFactor);
        QVERIFY(m_controller->pendingTwoFactor());
        QVERIFY(!m_controller->session());
        QCOMPARE(*m_controller->errorMessage(), QStringLiteral("Unable to verify the two-factor code."));
        m_fx->secrets->setFailWrites(false);
        QVERIFY(runTask(m_controller->verifyTwoFactor("424242")));
        QCOMPARE(m_controller->status(), AuthStatus::authenticated);
    }

    void verifyWithoutChallengeIsRefused()
    {
        runTask(m_controller->restoreSession());
        QSignalSpy spy(m_controller, &SessionController::changed);
        QVERIFY(!runTask(m_controller->verifyTwoFactor("424242")));
        QCOMPARE(spy.count(), 0);
    }

    void cancelTwoFactor()
    {
        m_api->onSignIn = [](const QString &, const QString &) -> SignInResult {
            return SignInResult::ofChallenge(TwoFactorChallenge{QStringLiteral("1002")});
        };
        m_api->onVerify = [](const QString &, const QString &) -> AuthSession {
            throw AppException(QStringLiteral("Invalid two-factor code."));
        };
        runTask(m_controller->signIn("bruno", "pw", true));
        runTask(m_controller->verifyTwoFactor("1"));
        m_controller->cancelTwoFactor();
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QVERIFY(!m_controller->pendingTwoFactor());
        QVERIFY(!m_controller->errorMessage());
    }

    void signOutForgetsTheSessionAndKeepsTheFlag()
    {
        m_api->onSignIn = [](const QString &, const QString &) { return SignInResult::ofSession(sampleSession("t")); };
        runTask(m_controller->signIn("ada", "pw", true));
        QVERIFY(stored());
        runTask(m_controller->signOut());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QVERIFY(!m_controller->session());
        QVERIFY(!stored());
        QVERIFY(m_fx->secrets->contents().isEmpty());
        QVERIFY(m_controller->rememberSession());
        QCOMPARE(m_fx->settings->value("remember_session").toString(), QStringLiteral("true"));
    }

    void clearErrorNotifiesOnlyWhenSet()
    {
        QSignalSpy spy(m_controller, &SessionController::changed);
        m_controller->clearError();
        QCOMPARE(spy.count(), 0);
        m_api->onSignIn = [](const QString &, const QString &) -> SignInResult { throw AppException("no"); };
        runTask(m_controller->signIn("a", "b", true));
        spy.clear();
        m_controller->clearError();
        QCOMPARE(spy.count(), 1);
        QVERIFY(!m_controller->errorMessage());
    }

    void signUp()
    {
        m_api->onSignUp = [] { return sampleSession("su"); };
        QVERIFY(runTask(m_controller->signUp("u", "e", "f", "l", "p", "1", "", true)));
        QCOMPARE(m_controller->status(), AuthStatus::authenticated);
        m_api->onSignUp = []() -> AuthSession { throw NetworkError(NetworkError::Kind::Transport, "x"); };
        QVERIFY(!runTask(m_controller->signUp("u", "e", "f", "l", "p", "1", "", true)));
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QCOMPARE(*m_controller->errorMessage(), QStringLiteral("Unable to create your account right now."));
    }

    void aControllerGoneMidRequestDropsTheResult()
    {
        m_api->onSignIn = [](const QString &, const QString &) { return SignInResult::ofSession(sampleSession("t")); };
        m_api->delayMs = 30;
        auto pending = m_controller->signIn("ada", "pw", true);
        // The service is the controller's child: keep it alive for the step.
        m_api->setParent(nullptr);
        std::unique_ptr<FakeAuthApi> api(m_api);
        delete m_controller;
        m_controller = nullptr;
        QVERIFY(!runTask(std::move(pending)));
        QVERIFY(m_fx->secrets->contents().isEmpty());
    }
};

PARLOHAUS_TEST(AuthControllerTest)
#include "AuthControllerTest.moc"
