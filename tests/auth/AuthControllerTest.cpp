/*
 * Checks the session controller with a fake service, a preferences file and an in-memory keychain,
 * so each server answer and keychain fault can be set by hand. The session is kept in two halves,
 * its data in the preferences and its token in the keychain, and many tests look at both. A
 * restart is played by newStart, which replaces controller and service but leaves the stored data
 * in place. Handlers on the fake service therefore have to be set again after each newStart,
 * before the call that uses them.
 */
#include "AuthTestSupport.h"
#include "auth/AuthErrorText.h"
#include "core/ApiLogger.h"
#include "core/AppException.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

namespace {

// What the fake service can throw. Refused stands for a server that answered no; the other three
// say nothing about whether the token is still good, and the restore tests rely on that
// difference.
enum class Failure { Refused, Network, Unreadable, Certificate };

// How the keychain can fail to keep or to delete a token.
enum class KeychainFault { Missing, Refuses, NoAnswer };

// Returns a function that throws and does not throw itself, so a handler can raise the error at
// the moment the controller calls the service.
std::function<void()> thrower(Failure failure)
{
    switch (failure) {
    case Failure::Refused:
        return [] { throw AppException(QStringLiteral("Your session has expired. Please sign in again.")); };
    case Failure::Network:
        return [] { throw NetworkError(NetworkError::Kind::Transport, QStringLiteral("Connection refused")); };
    case Failure::Unreadable:
        return [] { throw AuthFormatError(QStringLiteral("no user")); };
    case Failure::Certificate:
        return [] {
            throw NetworkError(NetworkError::Kind::Tls,
                QStringLiteral("The site's certificate was refused: The certificate is self-signed, and untrusted"));
        };
    }
    // Reached only by a value outside the enum; it gives each path a return value.
    return [] {};
}

// A prompt nobody answers is waited out quickly in tests.
void breakKeychain(MemorySecretStore *secrets, KeychainFault fault)
{
    // Each switch is written, not just the one that belongs to the fault, so an earlier fault
    // cannot remain active beside the new one. Refuses blocks writing and deleting alike.
    secrets->setTimeLimit(std::chrono::milliseconds(50));
    secrets->setUnavailable(fault == KeychainFault::Missing);
    secrets->setFailWrites(fault == KeychainFault::Refuses);
    secrets->setFailRemoves(fault == KeychainFault::Refuses);
    secrets->setStalled(fault == KeychainFault::NoAnswer);
}

// Clears the four fault switches but leaves the 50 ms limit of breakKeychain in place.
void mendKeychain(MemorySecretStore *secrets)
{
    secrets->setUnavailable(false);
    secrets->setFailWrites(false);
    secrets->setFailRemoves(false);
    secrets->setStalled(false);
}

} // namespace

// QTest carries the columns of a data table as QVariant values, which needs both enums known to
// the meta-type system.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(KeychainFault)

// Every status change of the session controller, its failure texts, and
// what it leaves in the preferences and the keychain.
class AuthControllerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuthFixture> m_fx;
    // The controller owns the service, so this pointer is valid only as long as the controller
    // lives; newStart sets both together.
    FakeAuthApi *m_api = nullptr;
    AuthController *m_controller = nullptr;

    // A new start of the program over the same stored preferences.
    void newStart()
    {
        // Deleting the controller also deletes its fake service, and it has to happen before the
        // store is reopened. The new fake begins with no handlers and with its call counts at
        // zero.
        delete m_controller;
        m_fx->reopen();
        m_api = new FakeAuthApi;
        m_controller = m_fx->newController(m_api);
    }

    // Writes through a store of its own, so the controller under test neither changes status nor
    // notifies. Tests call it to put an older session in place before the step they check.
    void storeSession(const AuthSession &session)
    {
        AuthSessionStore *store = m_fx->newStore();
        QVERIFY(runTask(store->saveSession(session)));
        delete store;
    }

    // Reads through the current controller's store, so it needs a live controller, and it counts a
    // session only when the store can give it back whole.
    bool stored() { return runTask(m_controller->store()->authSession()).has_value(); }

private slots:
    void init()
    {
        m_fx = std::make_unique<AuthFixture>();
        // newStart begins by deleting this pointer, so it must be null on the first call.
        m_controller = nullptr;
        newStart();
    }
    void cleanup()
    {
        // Also runs after a failed check. The controller goes before the fixture whose store it
        // uses.
        delete m_controller;
        m_controller = nullptr;
        m_fx.reset();
        ApiLogger::setEnabled(false);
    }

    void startsCheckingAndRemembersByDefault()
    {
        QCOMPARE(m_controller->status(), AuthStatus::checking);
        QVERIFY(m_controller->rememberSession());
        // Written straight to the preferences. No restore runs after newStart, so the new
        // controller must have read the flag by itself while it was built.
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
        // Without a stored session the server is not asked at all.
        QCOMPARE(m_api->fetchCalls, 0);
        // The restore notifies exactly twice, even when it finds nothing.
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
        // Starts from a complete session and then takes one half away: the data from the
        // preferences or the token from the keychain. Either half alone must count as nothing
        // stored, with no request sent.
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
        // The data half is complete here and only the token is empty, which is treated like no
        // session at all.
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
        // The answer brings another token and a new user name on purpose. The checks below show
        // that the user is taken from the server while the stored token tok-7 is kept.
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
        // Only a rejected token costs the member the stored session. With the server down, an
        // unreadable answer or a refused certificate the session stays for the next start, and the
        // certificate has a text of its own.
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("keptForNextStart");
        QTest::newRow("rejected token") << Failure::Refused << "Your session has expired. Please sign in again."
                                        << false;
        QTest::newRow("server down") << Failure::Network << "Unable to restore the saved session." << true;
        QTest::newRow("unreadable answer") << Failure::Unreadable << "Unable to restore the saved session." << true;
        QTest::newRow("untrusted certificate") << Failure::Certificate << certificateErrorText() << true;
    }
    void restoreFailures()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, error);
        QFETCH(bool, keptForNextStart);
        storeSession(sampleSession("tok"));
        newStart();
        const auto fail = thrower(failure);
        // The call to fail throws in every row of the table; the return below it only completes
        // the lambda.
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
        // The member is signed out in each row, so the store is the place where the rows differ.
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
        // The flag is changed behind the controller's back, which leaves a valid session and token
        // in the store. The restore must delete both halves without asking the server.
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
        // An older session is in place so that remember off has something to delete; with an empty
        // store, simply not writing would pass too.
        storeSession(sampleSession("older"));
        m_api->onSignIn
            = [](const QString &, const QString &) { return SignInResult::ofSession(sampleSession("new")); };
        QSignalSpy spy(m_controller, &SessionController::changed);
        bool storedAtEnd = false;
        connect(m_controller, &SessionController::changed, this, [&] {
            // Negation binds before the comparison: this reads as (not empty) == remember. With
            // remember off the keychain must be empty, which gives false == false, so true. The
            // value is taken inside the notification, because a look after the call could not show
            // which came first.
            if (m_controller->status() == AuthStatus::authenticated)
                storedAtEnd = !m_fx->secrets->contents().isEmpty() == remember;
        });
        QVERIFY(runTask(m_controller->signIn(" ada ", " pw ", remember)));
        // Identifier blanks reach the service untouched; the controller does not trim them.
        QCOMPARE(m_api->lastIdentifier, QStringLiteral(" ada "));
        QCOMPARE(m_controller->status(), AuthStatus::authenticated);
        QCOMPARE(m_controller->session()->token, QStringLiteral("new"));
        // Clearing the older session and storing the new one add no notifications of their own.
        QCOMPARE(spy.count(), 2);
        QVERIFY2(storedAtEnd, "the end notification comes after the session is stored");
        // The flag is stored in both cases, also when the session itself is not.
        QCOMPARE(m_fx->settings->value("remember_session").toString(), remember ? QStringLiteral("true") : "false");

        newStart();
        QCOMPARE(m_controller->rememberSession(), remember);
        m_api->onFetch = [](const QString &) { return sampleSession("x"); };
        runTask(m_controller->restoreSession());
        // The service would now accept any token, so a signed-out result with remember off can
        // only come from an empty store.
        QCOMPARE(m_controller->status(), remember ? AuthStatus::authenticated : AuthStatus::signedOut);
        if (remember)
            QCOMPARE(m_controller->session()->token, QStringLiteral("new"));
    }

    void signInFailures_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("error");
        // Only the server's own refusal and the certificate text reach the member in detail. A
        // transport error or an unreadable answer becomes a general sentence, without the
        // technical message from thrower.
        QTest::newRow("refused") << Failure::Refused << "Your session has expired. Please sign in again.";
        QTest::newRow("network") << Failure::Network << "Unable to complete sign in right now.";
        QTest::newRow("unreadable") << Failure::Unreadable << "Unable to complete sign in right now.";
        QTest::newRow("untrusted certificate") << Failure::Certificate << certificateErrorText();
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
        QVERIFY(!runTask(m_controller->signIn("ada", "pw", true)));
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QVERIFY(!m_controller->session());
        // An absent error turns into an empty text here, so the comparison fails cleanly where
        // dereferencing an empty optional would be undefined.
        QCOMPARE(m_controller->errorMessage().value_or(QString()), error);
    }

    // A remembered sign-in whose token the keychain does not keep still signs
    // in, tells the member once, stores nothing, and the next start asks again.
    void aSignInTheKeychainCannotKeep_data()
    {
        QTest::addColumn<KeychainFault>("fault");
        QTest::addColumn<bool>("twoFactor");
        QTest::addColumn<QString>("logged");
        const auto rows
            = {std::pair{"no keychain", KeychainFault::Missing}, std::pair{"prompt cancelled", KeychainFault::Refuses},
                std::pair{"prompt left open", KeychainFault::NoAnswer}};
        // Three faults with two ways to sign in give six rows. A keychain that is not there has
        // its own log word; a refused write and an unanswered prompt share the other one.
        for (const auto &[name, fault] : rows) {
            const QString logged = fault == KeychainFault::Missing ? QStringLiteral("keychain_unavailable")
                                                                   : QStringLiteral("keychain_write_failed");
            QTest::addRow("%s, password", name) << fault << false << logged;
            QTest::addRow("%s, two-factor code", name) << fault << true << logged;
        }
    }
    void aSignInTheKeychainCannotKeep()
    {
        QFETCH(KeychainFault, fault);
        QFETCH(bool, twoFactor);
        QFETCH(QString, logged);
        // One handler serves both roads: it gives either a challenge for user 1002, which onVerify
        // then completes, or a session directly.
        m_api->onSignIn = [twoFactor](const QString &, const QString &) {
            return twoFactor ? SignInResult::ofChallenge(TwoFactorChallenge{QStringLiteral("1002")})
                             : SignInResult::ofSession(sampleSession("t"));
        };
        m_api->onVerify = [](const QString &, const QString &) { return sampleSession("tf", "1002", "bruno"); };
        // Has to come before breakKeychain, since this write needs a working keychain. It also
        // puts older data in the preferences, which the sign-in must remove although it cannot
        // store the new token.
        storeSession(sampleSession("older"));
        breakKeychain(m_fx->secrets.get(), fault);
        LogCapture log;
        ApiLogger::setEnabled(true);
        QSignalSpy notices(m_controller, &SessionController::noticeRequested);
        if (twoFactor) {
            // The first step only raises the challenge and returns false. The store is not written
            // until the code is accepted.
            QVERIFY(!runTask(m_controller->signIn("bruno", "pw", true)));
            QVERIFY(runTask(m_controller->verifyTwoFactor("424242")));
        } else {
            QVERIFY(runTask(m_controller->signIn("ada", "pw", true)));
        }
        QCOMPARE(m_controller->status(), AuthStatus::authenticated);
        QVERIFY(!m_controller->pendingTwoFactor());
        // One notice for the whole sign-in, on the two-factor road as well.
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), AuthController::notRememberedText);
        QVERIFY2(log.all().contains("auth:session_store:" + logged), qPrintable(log.all()));
        QVERIFY(!m_fx->settings->contains("auth_session"));

        // The next start, the keychain mended: nothing to restore, and a token
        // the failed write may have left (or the older one) is gone.
        mendKeychain(m_fx->secrets.get());
        newStart();
        runTask(m_controller->restoreSession());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QVERIFY(m_fx->secrets->contents().isEmpty());
        QVERIFY(!m_fx->settings->contains("auth_token_removal_pending"));
    }

    // A keyring that does not answer (locked, its prompt unanswered) does not
    // hold the start: the sign-in screen shows, the log says why, and the
    // stored session is used at a later start.
    void aKeychainThatDoesNotAnswerDoesNotHoldTheStart()
    {
        // Stored while the keychain still works, so there is a real session that the restore fails
        // to read in time.
        storeSession(sampleSession("tok"));
        newStart();
        breakKeychain(m_fx->secrets.get(), KeychainFault::NoAnswer);
        LogCapture log;
        ApiLogger::setEnabled(true);
        runTask(m_controller->restoreSession(), 5000);
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        // The 50 ms limit set by breakKeychain is logged in seconds, 50 / 1000 = 0.05.
        QVERIFY2(log.all().contains("The keychain did not answer within 0.05 s"), qPrintable(log.all()));
        QCOMPARE(m_api->fetchCalls, 0);

        mendKeychain(m_fx->secrets.get());
        // The timed-out start must not have deleted anything: the same session is now read and
        // accepted.
        newStart();
        m_api->onFetch = [](const QString &) { return sampleSession("x"); };
        runTask(m_controller->restoreSession());
        QCOMPARE(m_controller->status(), AuthStatus::authenticated);
    }

    // A token the keychain will not delete at sign-out: the member is signed
    // out all the same, a marker (never the token) stays in the preferences,
    // and each start tries again until the keychain deletes it.
    void aTokenTheKeychainWouldNotDeleteGoesLater_data()
    {
        QTest::addColumn<KeychainFault>("fault");
        QTest::newRow("no keychain") << KeychainFault::Missing;
        QTest::newRow("refused") << KeychainFault::Refuses;
        QTest::newRow("no answer") << KeychainFault::NoAnswer;
    }
    void aTokenTheKeychainWouldNotDeleteGoesLater()
    {
        QFETCH(KeychainFault, fault);
        m_api->onSignIn = [](const QString &, const QString &) { return SignInResult::ofSession(sampleSession("t")); };
        QVERIFY(runTask(m_controller->signIn("ada", "pw", true)));
        // Broken only after the sign-in, so that the token is in the keychain when signOut tries
        // to delete it.
        breakKeychain(m_fx->secrets.get(), fault);
        runTask(m_controller->signOut());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QVERIFY(!m_controller->session());
        QVERIFY(m_fx->settings->value("auth_token_removal_pending").toBool());
        // The token is the single letter t, which would be found almost anywhere in the file. The
        // search is therefore for the two forms a stored value could take, a quoted string and a
        // key with its value.
        QVERIFY(!m_fx->fileBytes().contains("\"t\""));
        QVERIFY(!m_fx->fileBytes().contains("token=t"));

        // Still refused at the next start: the marker stays, nothing is restored.
        newStart();
        runTask(m_controller->restoreSession());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QVERIFY(m_fx->settings->value("auth_token_removal_pending").toBool());

        // The fixture's keychain outlives newStart, so the token left by the sign-out is still
        // there to be deleted now.
        mendKeychain(m_fx->secrets.get());
        newStart();
        runTask(m_controller->restoreSession());
        QVERIFY(m_fx->secrets->contents().isEmpty());
        QVERIFY(!m_fx->settings->contains("auth_token_removal_pending"));
    }

    void secondSignInWhileOneRunsIsRefused()
    {
        m_api->onSignIn = [](const QString &, const QString &) { return SignInResult::ofSession(sampleSession("t")); };
        // The delay keeps the first request open while the next calls arrive.
        m_api->delayMs = 50;
        // The task is not waited for. The status is already signingIn when the call returns, and
        // this is what the second call is refused on.
        auto first = m_controller->signIn("ada", "pw", true);
        QCOMPARE(m_controller->status(), AuthStatus::signingIn);
        QVERIFY(!runTask(m_controller->signIn("ada", "pw", true)));
        QVERIFY(!runTask(m_controller->verifyTwoFactor("1")));
        // The refused calls did not reach the service, and the first one still ends well below.
        QCOMPARE(m_api->signInCalls, 1);
        QVERIFY(runTask(std::move(first)));
    }

    void twoFactorFlow()
    {
        m_api->onSignIn = [](const QString &, const QString &) {
            return SignInResult::ofChallenge(TwoFactorChallenge{QStringLiteral("1002")});
        };
        // Remember is off here and is not given again with the code, so the controller has to
        // carry it from this call to the end of the flow.
        QVERIFY(!runTask(m_controller->signIn("bruno", "pw", false)));
        QCOMPARE(m_controller->status(), AuthStatus::requiresTwoFactor);
        QCOMPARE(m_controller->pendingTwoFactor()->userId, QStringLiteral("1002"));
        QVERIFY(!m_controller->session());

        QString seenUser;
        // The code chooses the outcome: 111111 is refused, the word down plays a timeout, and
        // anything else signs in.
        m_api->onVerify = [&seenUser](const QString &code, const QString &userId) -> AuthSession {
            seenUser = userId;
            if (code == QLatin1String("111111"))
                throw AppException(QStringLiteral("Invalid two-factor code."));
            if (code == QLatin1String("down"))
                throw NetworkError(NetworkError::Kind::Timeout, QStringLiteral("timed out"));
            return sampleSession("tf", "1002", "bruno");
        };
        QVERIFY(!runTask(m_controller->verifyTwoFactor("111111")));
        // The caller passes only the code; the user id comes from the pending challenge.
        QCOMPARE(seenUser, QStringLiteral("1002"));
        QCOMPARE(m_controller->status(), AuthStatus::requiresTwoFactor);
        QCOMPARE(*m_controller->errorMessage(), QStringLiteral("Invalid two-factor code."));
        // After a refused code, as after a timeout, the challenge stays, so the member can try
        // again without the password.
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

    void verifyWithoutChallengeIsRefused()
    {
        // Brings the controller to signedOut first, so the refusal comes from the absent challenge
        // and not from a start still being checked.
        runTask(m_controller->restoreSession());
        QSignalSpy spy(m_controller, &SessionController::changed);
        QVERIFY(!runTask(m_controller->verifyTwoFactor("424242")));
        // A refusal that changes nothing must not notify either.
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
        // The refused code leaves an error beside the pending challenge, so cancelling has both to
        // clear.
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
        // Proves that there was something to forget; otherwise the checks after signOut would pass
        // on an empty store.
        QVERIFY(stored());
        runTask(m_controller->signOut());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QVERIFY(!m_controller->session());
        QVERIFY(!stored());
        QVERIFY(m_fx->secrets->contents().isEmpty());
        // Remember is the member's choice and not part of the session, so signing out leaves it on
        // in memory and in the preferences.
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
        // The failed sign-in notified too; the spy is emptied so that only the notification of
        // clearError is counted.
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
        // The controller is still authenticated from the first sign-up. A second attempt that
        // fails ends signed out and does not fall back to the earlier session.
        m_api->onSignUp = []() -> AuthSession { throw NetworkError(NetworkError::Kind::Transport, "x"); };
        QVERIFY(!runTask(m_controller->signUp("u", "e", "f", "l", "p", "1", "", true)));
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QCOMPARE(*m_controller->errorMessage(), QStringLiteral("Unable to create your account right now."));
    }

    void aControllerGoneMidRequestDropsTheResult()
    {
        m_api->onSignIn = [](const QString &, const QString &) { return SignInResult::ofSession(sampleSession("t")); };
        m_api->delayMs = 30;
        // The request is left waiting on its 30 ms delay, so the controller can be deleted in the
        // middle of it.
        auto pending = m_controller->signIn("ada", "pw", true);
        // The service is the controller's child: keep it alive for the step.
        m_api->setParent(nullptr);
        // Freed from its parent, the service would have no owner; this pointer deletes it at the
        // end of the test.
        std::unique_ptr<FakeAuthApi> api(m_api);
        delete m_controller;
        // cleanup deletes this pointer again, so it must not keep the old address.
        m_controller = nullptr;
        // The waiting task still finishes after its controller is gone, but it reports false and
        // writes nothing to the keychain.
        QVERIFY(!runTask(std::move(pending)));
        QVERIFY(m_fx->secrets->contents().isEmpty());
    }
};

PARLOHAUS_TEST(AuthControllerTest)
#include "AuthControllerTest.moc"
