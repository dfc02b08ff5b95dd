/*
 * Drives AuthScreenState against a real AuthController whose API is a fake, so the screen's rules
 * are checked without a window or a server. A test sets the fake's handlers, fills the fields,
 * submits, and calls settle() before it reads the outcome, because the sign-in ends and focus
 * requests arrive later through the event loop. Focus requests collect in m_focus in order of
 * arrival. init() builds fixture, controller and state anew for each test, and cleanup() takes
 * them down in reverse.
 */
#include "auth/AuthScreenState.h"
#include "AuthTestSupport.h"
#include "core/AppException.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

// The sign-in screen's rules: validation, what is sent, the panel choice,
// texts, what is enabled, Escape and where focus goes.
class AuthScreenStateTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuthFixture> m_fx;
    // Handed to the controller in init() and not deleted by this class; tests use it to set
    // answers and to read what was sent.
    FakeAuthApi *m_api = nullptr;
    std::unique_ptr<AuthController> m_controller;
    std::unique_ptr<AuthScreenState> m_state;
    // Field names in the order focus was requested. Tests clear it midway when they care about a
    // later request.
    QStringList m_focus;

    void settle()
    {
        // Lets the controller's step end and the focus requests (next frame) arrive.
        QTRY_VERIFY(!m_controller->busy());
        QTest::qWait(10);
    }

    // Brings the screen to the code panel for user "bruno". It leaves its onSignIn handler in
    // place, so a later sign-in in the same test is asked for a code as well.
    void signInNeedingCode()
    {
        m_api->onSignIn = [](const QString &, const QString &) {
            return SignInResult::ofChallenge(TwoFactorChallenge{QStringLiteral("1002")});
        };
        m_state->setIdentifier("bruno");
        m_state->setPassword("pw");
        m_state->submitSignIn();
        settle();
        QCOMPARE(m_state->panel(), AuthScreenState::Panel::TwoFactor);
    }

private slots:
    void initTestCase() { switchUiLocale(AppLocale{QStringLiteral("en"), QString()}); }

    void init()
    {
        m_fx = std::make_unique<AuthFixture>();
        m_api = new FakeAuthApi;
        m_controller.reset(m_fx->newController(m_api));
        // The restore runs to its end here, so a test starts from a settled, signed-out controller
        // and not in the middle of a step.
        runTask(m_controller->restoreSession());
        m_state = std::make_unique<AuthScreenState>();
        m_state->setController(m_controller.get());
        m_state->setAppName(QStringLiteral("Parlo"));
        m_focus.clear();
        // Connected after the setup above, so m_focus holds just what the test itself causes.
        connect(m_state.get(), &AuthScreenState::focusRequested, this, [this](const QString &f) { m_focus << f; });
    }
    void cleanup()
    {
        // The state points at the controller, and the controller was built from the fixture, so
        // they are destroyed in that order.
        m_state.reset();
        m_controller.reset();
        m_fx.reset();
    }

    void validation_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("identifierError");
        QTest::addColumn<QString>("passwordError");
        QTest::addColumn<QString>("focus");
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "Enter your email or username"
                                    << "Enter your password"
                                    << "identifier";
        // The identifier is judged after trimming: three spaces give the same message as an empty
        // field, while "pw" leaves the password without one.
        QTest::newRow("only spaces") << "   "
                                     << "pw"
                                     << "Enter your email or username"
                                     << ""
                                     << "identifier";
        // Focus goes to the first field with an error. With both empty that is the identifier;
        // here the identifier is fine, so it is the password.
        QTest::newRow("no password") << "ada"
                                     << ""
                                     << ""
                                     << "Enter your password"
                                     << "password";
    }
    void validation()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        QFETCH(QString, identifierError);
        QFETCH(QString, passwordError);
        QFETCH(QString, focus);
        m_state->setIdentifier(identifier);
        m_state->setPassword(password);
        QCOMPARE(m_state->identifierError(), QString()); // not before a submit or an edit
        m_state->submitSignIn();
        QCOMPARE(m_state->identifierError(), identifierError);
        QCOMPARE(m_state->passwordError(), passwordError);
        // The focus request comes a frame later, so it is waited for. The whole list is compared,
        // which also rules out a second request.
        QTRY_COMPARE(m_focus, QStringList{focus});
        // A form with errors stops before the API is asked.
        QCOMPARE(m_api->signInCalls, 0);
    }

    void anEditedFieldValidatesOnItsOwn()
    {
        // Every listener of the first edit already sees its text.
        QStringList seen;
        connect(m_state.get(), &AuthScreenState::changed, this,
            [this, &seen] { seen << m_state->identifier() + "|" + m_state->identifierError(); });
        m_state->edit("identifier", "a");
        // One edit gives one notification, with the text and its error already in step. Separate
        // signals for the two would leave two entries here.
        QCOMPARE(seen, QStringList{"a|"});
        m_state->edit("identifier", "");
        QCOMPARE(m_state->identifierError(), QStringLiteral("Enter your email or username"));
        // Editing one field must not bring up the message of another that was not touched.
        QCOMPARE(m_state->passwordError(), QString());
        m_state->edit("identifier", "ada");
        QCOMPARE(m_state->identifierError(), QString());
        // The lambda holds a reference to the local list, so it must be cut off before the list
        // goes out of scope. This also drops the focus recording from init(), which this test does
        // not use.
        m_state->disconnect(this);
    }

    void sendsTheIdentifierTrimmedAndThePasswordAsTyped()
    {
        m_api->onSignIn = [](const QString &, const QString &) { return SignInResult::ofSession(sampleSession("t")); };
        QSignalSpy accepted(m_state.get(), &AuthScreenState::credentialsAccepted);
        m_state->setIdentifier("  ada  ");
        // Spaces can be part of a password, so they must survive, while those around the
        // identifier are dropped.
        m_state->setPassword("  pw  ");
        m_state->setRememberMe(false);
        m_state->submitSignIn();
        // The busy state must show as soon as the submit returns, before the event loop has run;
        // after settle() it would be gone.
        QVERIFY(m_state->busy());
        QVERIFY(m_state->signInButtonBusy());
        QVERIFY(!m_state->googleButtonEnabled());
        settle();
        QCOMPARE(m_api->lastIdentifier, QStringLiteral("ada"));
        QCOMPARE(m_api->lastPassword, QStringLiteral("  pw  "));
        QCOMPARE(m_controller->status(), AuthStatus::authenticated);
        QCOMPARE(accepted.count(), 1);
        // The signal carries the remember-me choice as its first argument, here the false set
        // above.
        QCOMPARE(accepted.first().first().toBool(), false);
        QVERIFY(!m_controller->rememberSession());
    }

    void aFailedSignInShowsTheErrorAndFocusesThePassword()
    {
        // A lambda that just throws would deduce void, so the result type is spelled out.
        m_api->onSignIn = [](const QString &, const QString &) -> SignInResult {
            throw AppException(QStringLiteral("Invalid username or password."));
        };
        m_state->setIdentifier("ada");
        m_state->setPassword("nope");
        m_state->submitSignIn();
        settle();
        QCOMPARE(m_state->errorText(), QStringLiteral("Invalid username or password."));
        QCOMPARE(m_focus, QStringList{"password"});

        m_api->onSignIn = [](const QString &, const QString &) -> SignInResult {
            throw NetworkError(NetworkError::Kind::Timeout, QStringLiteral("timed out"));
        };
        // Nothing is typed again before this submit. It passes validation because a failed sign-in
        // keeps both the identifier and the password.
        m_state->submitSignIn();
        QCOMPARE(m_state->errorText(), QString()); // a new submission clears the box
        settle();
        // The raw "timed out" is replaced by the connection text, as for the other forms.
        QCOMPARE(m_state->errorText(), QStringLiteral("We couldn’t connect. Check your connection and try again."));
    }

    void twoFactorPanelAndEscape()
    {
        // The spy is in place before the password step, so a signal sent too early would be
        // counted.
        QSignalSpy accepted(m_state.get(), &AuthScreenState::credentialsAccepted);
        signInNeedingCode();
        QCOMPARE(accepted.count(), 0); // a code is still owed
        QCOMPARE(m_focus, QStringList{"code"});
        QCOMPARE(m_state->title(), QStringLiteral("Verification Code"));
        QCOMPARE(m_state->subtitle(), QStringLiteral("Enter your 2FA code"));

        // The code is still empty, so the submit ends in a field message, and no verify handler is
        // needed yet.
        m_state->submitTwoFactor();
        QCOMPARE(m_state->codeError(), QStringLiteral("Enter your 2FA code"));

        m_api->onVerify = [](const QString &, const QString &) -> AuthSession {
            throw AppException(QStringLiteral("Invalid two-factor code."));
        };
        // Drops the "code" request from opening the panel, so the check below proves that the
        // failed code asked for focus again.
        m_focus.clear();
        m_state->setCode(" 111 111 ");
        m_state->submitTwoFactor();
        settle();
        QCOMPARE(m_api->lastCode, QStringLiteral("111 111")); // trimmed; the server decides the rest
        // A wrong code does not end the challenge; the member can try again on the same panel.
        QCOMPARE(m_state->panel(), AuthScreenState::Panel::TwoFactor);
        QCOMPARE(m_state->errorText(), QStringLiteral("Invalid two-factor code."));
        QCOMPARE(m_focus.last(), QStringLiteral("code"));

        m_focus.clear();
        m_state->escape();
        QCOMPARE(m_state->panel(), AuthScreenState::Panel::SignIn);
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        // Escape gives up the challenge and clears both secrets, but the identifier stays so that
        // it need not be typed again.
        QCOMPARE(m_state->code(), QString());
        QCOMPARE(m_state->password(), QString());
        QCOMPARE(m_state->identifier(), QStringLiteral("bruno"));
        QCOMPARE(m_state->errorText(), QString());
        // The panel and fields change at once, but the focus request still needs the next frame.
        settle();
        QCOMPARE(m_focus.last(), QStringLiteral("identifier"));
    }

    void theRightCodeSignsIn()
    {
        signInNeedingCode();
        m_api->onVerify = [](const QString &, const QString &) { return sampleSession("t", "1002", "bruno"); };
        // The spy starts after the password step; the one signal counted below comes from the
        // accepted code.
        QSignalSpy accepted(m_state.get(), &AuthScreenState::credentialsAccepted);
        m_state->setCode("424242");
        m_state->submitTwoFactor();
        settle();
        QCOMPARE(m_controller->status(), AuthStatus::authenticated);
        QCOMPARE(accepted.count(), 1);
    }

    void escapeOnThePlainPanelDoesNothing()
    {
        // Watches the controller and not the screen state: with no challenge to cancel, Escape
        // must not touch the session at all.
        QSignalSpy changed(m_controller.get(), &SessionController::changed);
        m_state->setIdentifier("ada");
        m_state->escape();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_state->panel(), AuthScreenState::Panel::SignIn);
        QCOMPARE(m_state->identifier(), QStringLiteral("ada"));
    }

    void escapeLeavesTheWizard()
    {
        m_state->openSignUp();
        QCOMPARE(m_state->panel(), AuthScreenState::Panel::SignUp);
        // The wizard's card is wider, and the width must fall back to 432 once the wizard is left.
        QCOMPARE(m_state->cardWidth(), 500);
        QCOMPARE(m_state->subtitle(), QStringLiteral("Follow the steps to join Parlo"));
        m_state->escape();
        QCOMPARE(m_state->panel(), AuthScreenState::Panel::SignIn);
        QCOMPARE(m_state->cardWidth(), 432);
    }

    void aPendingChallengeWinsOverTheWizard()
    {
        signInNeedingCode();
        // Ends the first challenge, so that the wizard is opened on a signed-out controller and
        // the second sign-in starts with the wizard chosen.
        m_controller->cancelTwoFactor();
        m_state->openSignUp();
        signInNeedingCode();
        // The chosen mode stays signUp while the visible panel is TwoFactor: a pending challenge
        // is looked at before the mode. The card width follows the visible panel, so it is 432 and
        // not 500.
        QCOMPARE(m_state->panelMode(), AuthScreenState::PanelMode::signUp);
        QCOMPARE(m_state->panel(), AuthScreenState::Panel::TwoFactor);
        QCOMPARE(m_state->cardWidth(), 432);
    }

    void nothingHappensWhileBusy()
    {
        m_api->onSignIn = [](const QString &, const QString &) { return SignInResult::ofSession(sampleSession("t")); };
        // Keeps the request running while the calls below are made; without the delay there would
        // be little to prove that they are ignored.
        m_api->delayMs = 40;
        m_state->setIdentifier("ada");
        m_state->setPassword("pw");
        m_state->submitSignIn();
        QVERIFY(m_state->busy());
        m_state->openSignUp();
        m_state->setRememberMe(false);
        m_state->submitSignIn();
        QCOMPARE(m_state->panel(), AuthScreenState::Panel::SignIn);
        // Still the default true, because the change to false came while a sign-in was running.
        QVERIFY(m_state->rememberMe());
        settle();
        QCOMPARE(m_api->signInCalls, 1);
    }

    void subtitleAndLanguageButton()
    {
        // The app name inside the translated sentence is swapped for the one given. A text without
        // that name, such as "Anmelden", comes back as it is.
        QCOMPARE(AuthScreenState::signInSubtitle("Sign in to continue to Kovrat", "Parlo"),
            QStringLiteral("Sign in to continue to Parlo"));
        QCOMPARE(AuthScreenState::signInSubtitle("Anmelden", "Parlo"), QStringLiteral("Anmelden"));
        QCOMPARE(m_state->subtitle(), QStringLiteral("Sign in to continue to Parlo"));
        QCOMPARE(AuthScreenState::languageButtonText("pt_BR"), QStringLiteral("PT_BR"));
        QCOMPARE(AuthScreenState::languageButtonText("en"), QStringLiteral("EN"));
        // A code that is not a known language falls back to EN, while "pt_BR" above is just put in
        // capitals.
        QCOMPARE(AuthScreenState::languageButtonText("xx"), QStringLiteral("EN"));
    }

    void googleButtonFollowsTheSettings()
    {
        // The button is hidden until the settings allow it.
        QVERIFY(!m_state->googleButtonVisible());
        m_state->setGoogleLoginEnabled(true);
        QVERIFY(m_state->googleButtonVisible());
        QVERIFY(m_state->googleButtonEnabled());
        QVERIFY(m_state->signInButtonEnabled());
    }

    void restoreErrorShowsUnchanged()
    {
        // A fixture of its own, because the controller from init() has already done its restore
        // and this session has to be saved before one runs.
        AuthFixture fx;
        auto *api = new FakeAuthApi;
        std::unique_ptr<AuthController> controller(fx.newController(api));
        // Writes the session where this fixture's controller will look for it. The caller owns the
        // store and deletes it before the restore.
        AuthSessionStore *store = fx.newStore();
        runTask(store->saveSession(sampleSession("t")));
        delete store;
        api->onFetch = [](const QString &) -> AuthSession {
            throw NetworkError(NetworkError::Kind::Transport, QStringLiteral("refused"));
        };
        runTask(controller->restoreSession());
        // Made after the restore has failed, so the error has to be taken over from the controller
        // on attaching; no signal will bring it.
        AuthScreenState state;
        state.setController(controller.get());
        QCOMPARE(state.errorText(), QStringLiteral("Unable to restore the saved session."));
    }

    void rememberMeIsCopiedFromTheController()
    {
        // Written before the second controller is made, so that one starts with false while
        // m_controller still holds true.
        m_fx->preferences->writeValue(QStringLiteral("remember_session"), false);
        std::unique_ptr<AuthController> other(m_fx->newController(new FakeAuthApi));
        m_state->setController(other.get());
        QVERIFY(!m_state->rememberMe());
        // Proves that the choice is copied again on every switch. It also takes the state off the
        // second controller, which is destroyed when this test returns.
        m_state->setController(m_controller.get());
        QVERIFY(m_state->rememberMe());
    }
};

PARLOHAUS_TEST(AuthScreenStateTest)
#include "AuthScreenStateTest.moc"
