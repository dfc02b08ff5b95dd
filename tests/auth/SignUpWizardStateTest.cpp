/*
 * Exercises the sign-up wizard state without a view, by calling its setters and step methods and
 * reading back step, errors and labels. A recording fake API sits under an AuthController and a
 * screen state, so a submit travels from the wizard through the controller into the API coroutine
 * and returns as a status change or an error text. A data table checks the field rules apart from
 * the wizard. The last test replaces the fake with AuthApi and talks to the devserver, skipping
 * itself when no configuration is found. All tests start on a newly opened wizard with empty
 * fields.
 */
#include "auth/SignUpWizardState.h"
#include "AuthTestSupport.h"
#include "auth/AuthFieldRules.h"
#include "auth/AuthScreenState.h"
#include "core/AppException.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

namespace {

// Records what the wizard sends; answers from its script.
class SignUpApi : public FakeAuthApi
{
public:
    // Holds the arguments of the latest call in parameter order, with gender and phone last; a
    // further call overwrites them.
    QStringList sent;
    int signUps = 0;
    // Tests swap this to script the outcome. It may throw instead of returning, and the exception
    // then reaches whoever awaits signUp().
    std::function<AuthSession()> answer = [] { return sampleSession(QStringLiteral("new-token")); };

    QCoro::Task<AuthSession> signUp(QString username, QString email, QString firstName, QString lastName,
        QString password, QString gender, QString phone) override
    {
        // Counting and recording come before the first suspension, so both are up to date as soon
        // as the coroutine has been started.
        ++signUps;
        sent = {username, email, firstName, lastName, password, gender, phone};
        // Suspending here hands control back to the caller of submit(), which lets tests see
        // busy() as true before the answer arrives.
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        co_return answer();
    }
};

// Picks the rule by the field column of the data table. Any name without a branch of its own falls
// through to the repeated-password rule, the one rule that reads other, so a new kind of field
// needs a new branch.
QString rule(const QString &field, const QString &value, const QString &other)
{
    if (field == "username")
        return AuthFieldRules::username(value);
    if (field == "email")
        return AuthFieldRules::email(value);
    if (field == "name")
        return AuthFieldRules::name(value);
    if (field == "password")
        return AuthFieldRules::newPassword(value);
    return AuthFieldRules::repeatedPassword(value, other);
}

} // namespace

// The sign-up wizard: its field rules, the steps, the terms, what it sends,
// and a new account created against the devserver.
class SignUpWizardStateTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuthFixture> m_fx;
    // Set in init() alone. Once a test calls makeController() with another API, this no longer
    // points to the one in use.
    SignUpApi *m_api = nullptr;
    std::unique_ptr<AuthController> m_controller;
    std::unique_ptr<AuthScreenState> m_screen;
    std::unique_ptr<SignUpWizardState> m_wizard;

    // Builds controller, screen and wizard over the given API and opens the sign-up panel. A test
    // may call it again midway to start over signed out with empty fields, as the devserver test
    // does for its second account.
    void makeController(AuthApi *api)
    {
        // The wizard and the screen point at the old controller, so they have to go before it is
        // replaced.
        m_wizard.reset();
        m_screen.reset();
        m_controller.reset(m_fx->newController(api));
        runTask(m_controller->restoreSession());
        m_screen = std::make_unique<AuthScreenState>();
        m_screen->setController(m_controller.get());
        m_wizard = std::make_unique<SignUpWizardState>();
        m_wizard->setScreen(m_screen.get());
        m_screen->openSignUp();
    }

    // Fills the wizard up to the last step and leaves the terms unaccepted. nextStep() moves on
    // only when the fields of the current step pass, so the values are set before each move. The
    // blanks around user name, e-mail and first name are there for the trimming checks.
    void fillAll(const QString &username = QStringLiteral("  nadia.k  "))
    {
        m_wizard->setUsername(username);
        m_wizard->setEmail(QStringLiteral(" nadia@parlohaus.test "));
        m_wizard->nextStep();
        QCOMPARE(m_wizard->step(), 1);
        m_wizard->setFirstName(QStringLiteral(" Nadia "));
        m_wizard->setLastName(QStringLiteral("Kowal"));
        m_wizard->setGender(QStringLiteral("2"));
        m_wizard->nextStep();
        QCOMPARE(m_wizard->step(), 2);
        // The trailing blank is deliberate input: it has to survive to the API, unlike the blanks
        // around the other fields.
        m_wizard->setPassword(QStringLiteral("secret "));
        m_wizard->setRepeatPassword(QStringLiteral("secret "));
    }

private slots:
    // The locale is fixed once for the class because some tests compare with literal English
    // texts.
    void initTestCase() { switchUiLocale(AppLocale{QStringLiteral("en"), QString()}); }

    void init()
    {
        m_fx = std::make_unique<AuthFixture>();
        m_api = new SignUpApi;
        makeController(m_api);
    }
    void cleanup()
    {
        // Reverse order of construction: the wizard points to the screen, and the screen to the
        // controller.
        m_wizard.reset();
        m_screen.reset();
        m_controller.reset();
        m_fx.reset();
    }

    void fieldRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("messageKey"); // empty: passes
        QTest::newRow("username of two") << "username"
                                         << "ab"
                                         << ""
                                         << "username_min_length";
        QTest::newRow("username of three with blanks around") << "username"
                                                              << "  abc  "
                                                              << ""
                                                              << "";
        // Six characters as typed but two after trimming, so the length is measured on the trimmed
        // text.
        QTest::newRow("two letters in blanks") << "username"
                                               << "  ab  "
                                               << ""
                                               << "username_min_length";
        // Five characters pass the length rule, which leaves the hyphen as the one reason for
        // refusal.
        QTest::newRow("username with a hyphen") << "username"
                                                << "ada-l"
                                                << ""
                                                << "username_allowed_characters";
        QTest::newRow("username with a blank inside") << "username"
                                                      << "ada l"
                                                      << ""
                                                      << "username_allowed_characters";
        QTest::newRow("letters digits dots underscores") << "username"
                                                         << "Ada_L.1990"
                                                         << ""
                                                         << "";
        // Three characters, so the length passes and the accented letter is what gets refused:
        // letters are limited to the Latin ones without accents.
        QTest::newRow("non-latin letters") << "username"
                                           << "adé"
                                           << ""
                                           << "username_allowed_characters";
        QTest::newRow("plain e-mail") << "email"
                                      << "ada@parlohaus.test"
                                      << ""
                                      << "";
        QTest::newRow("e-mail in blanks") << "email"
                                          << "  ada@parlohaus.test "
                                          << ""
                                          << "";
        // An at sign alone is not enough; the part after it needs a dot with something behind it,
        // as the row ending in "parlohaus." shows too.
        QTest::newRow("no dot after the at") << "email"
                                             << "ada@parlohaus"
                                             << ""
                                             << "valid_email_required";
        QTest::newRow("blank inside") << "email"
                                      << "ada l@parlohaus.test"
                                      << ""
                                      << "valid_email_required";
        QTest::newRow("two at signs") << "email"
                                      << "ada@x@parlohaus.test"
                                      << ""
                                      << "valid_email_required";
        QTest::newRow("nothing before the at") << "email"
                                               << "@parlohaus.test"
                                               << ""
                                               << "valid_email_required";
        QTest::newRow("nothing after the dot") << "email"
                                               << "ada@parlohaus."
                                               << ""
                                               << "valid_email_required";
        QTest::newRow("one-letter name") << "name"
                                         << "A"
                                         << ""
                                         << "name_min_length";
        QTest::newRow("two-letter name") << "name"
                                         << "Al"
                                         << ""
                                         << "";
        // Five characters as typed, one after trimming, so the minimum of two is missed.
        QTest::newRow("one letter in blanks") << "name"
                                              << "  A  "
                                              << ""
                                              << "name_min_length";
        QTest::newRow("password of five") << "password"
                                          << "12345"
                                          << ""
                                          << "password_min_length";
        // Passwords are not trimmed: the blank counts as the sixth character, while "12345" in the
        // row above fails.
        QTest::newRow("five and a trailing blank") << "password"
                                                   << "12345 "
                                                   << ""
                                                   << "";
        QTest::newRow("repeat equal") << "repeat"
                                      << "12345 "
                                      << "12345 "
                                      << "";
        // The comparison is exact, so a lost trailing blank makes a mismatch; the next row shows
        // the same for letter case.
        QTest::newRow("repeat without the trailing blank") << "repeat"
                                                           << "12345"
                                                           << "12345 "
                                                           << "passwords_do_not_match";
        QTest::newRow("repeat in another case") << "repeat"
                                                << "Secret"
                                                << "secret"
                                                << "passwords_do_not_match";
    }
    void fieldRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, other);
        QFETCH(QString, messageKey);
        // A rule returns the translated message or an empty string. An empty key stands for a pass
        // and is not sent through translate().
        QCOMPARE(rule(field, value, other), messageKey.isEmpty() ? QString() : translate(messageKey));
    }

    void englishTexts()
    {
        // Literal texts on purpose: tests that compare with translate() on both sides would still
        // pass if the wording itself changed.
        QCOMPARE(AuthFieldRules::username("ab"), QStringLiteral("Username must be at least 3 characters"));
        QCOMPARE(m_wizard->stepLabels(), (QStringList{"Account", "Profile", "Secure"}));
        QCOMPARE(m_wizard->termsHint(), QStringLiteral("You must agree before creating an account."));
        // These labels belong to the first step. On the last step they change to the sign_up and
        // back texts.
        QCOMPARE(m_wizard->nextLabel(), QStringLiteral("Continue"));
        QCOMPARE(m_wizard->backLabel(), QStringLiteral("Back to sign in"));
    }

    void aStepOpensOnlyWhenItsFieldsPass()
    {
        QCOMPARE(m_wizard->step(), 0);
        QCOMPARE(m_wizard->usernameError(), QString()); // nothing shown before interaction
        m_wizard->setUsername("ab");
        // The refused move reveals the errors of the whole step, including that of the e-mail
        // field, which was never touched.
        m_wizard->nextStep();
        QCOMPARE(m_wizard->step(), 0);
        QCOMPARE(m_wizard->usernameError(), translate("username_min_length"));
        QCOMPARE(m_wizard->emailError(), translate("valid_email_required"));
        m_wizard->setUsername("ada_l");
        m_wizard->setEmail("new@parlohaus.test");
        m_wizard->nextStep();
        QCOMPARE(m_wizard->step(), 1);
        // The first name is empty and would fail, but a newly opened step shows no error before
        // input or an attempt to go on.
        QCOMPARE(m_wizard->firstNameError(), QString());
        // The value stays empty, yet the edit counts as interaction and is enough to make the
        // error appear.
        m_wizard->edit("firstName", "");
        QCOMPARE(m_wizard->firstNameError(), translate("name_min_length"));
        m_wizard->setFirstName("Ada");
        m_wizard->setLastName("L");
        // Before the last step submit() acts like nextStep(): "L" is one letter short and holds
        // the wizard on step 1, while "Lo" below lets the same call through.
        m_wizard->submit(); // Enter in the phone field on the profile step
        QCOMPARE(m_wizard->step(), 1);
        QCOMPARE(m_wizard->lastNameError(), translate("name_min_length"));
        m_wizard->setLastName("Lo");
        m_wizard->submit();
        QCOMPARE(m_wizard->step(), 2);
        QCOMPARE(m_wizard->nextLabel(), translate("sign_up"));
        QCOMPARE(m_wizard->backLabel(), translate("back"));
    }

    void backKeepsTheValuesAndLeavesFromTheFirstStep()
    {
        m_wizard->setUsername("ada_l");
        m_wizard->setEmail("new@parlohaus.test");
        m_wizard->nextStep();
        m_wizard->previous();
        QCOMPARE(m_wizard->step(), 0);
        QCOMPARE(m_wizard->username(), QStringLiteral("ada_l"));
        // On step 0 there is no earlier step, so previous() closes the wizard and returns to the
        // sign-in panel.
        m_wizard->previous();
        QCOMPARE(m_screen->panel(), AuthScreenState::Panel::SignIn);

        // Reopening starts at the first step with the fields kept.
        m_wizard->nextStep();
        m_screen->openSignUp();
        QCOMPARE(m_wizard->step(), 0);
        QCOMPARE(m_wizard->email(), QStringLiteral("new@parlohaus.test"));
        m_wizard->nextStep();
        QCOMPARE(m_wizard->step(), 1);
        m_screen->escape(); // Escape leaves the wizard too
        QCOMPARE(m_screen->panel(), AuthScreenState::Panel::SignIn);
        // Step 1 was confirmed just before Escape, so finding step 0 after reopening shows that
        // the position is reset while leaving and returning.
        m_screen->openSignUp();
        QCOMPARE(m_wizard->step(), 0);
    }

    void termsMustBeAcceptedBeforeAnythingIsSent()
    {
        fillAll();
        QVERIFY(!m_wizard->termsAccepted());
        // All fields are valid after fillAll(), so the missing agreement is the one thing that
        // blocks the wizard here.
        QVERIFY(!m_wizard->canProceed());
        m_wizard->submit(); // Enter in the repeat field
        QCOMPARE(m_wizard->errorText(), translate("terms_agreement_required"));
        // The refusal comes before the API is reached, so the fake has counted no call.
        QCOMPARE(m_api->signUps, 0);
        // Accepting the terms removes the message at once, without another submit.
        m_wizard->setTermsAccepted(true);
        QCOMPARE(m_wizard->errorText(), QString());
        QVERIFY(m_wizard->canProceed());
        QCOMPARE(m_wizard->termsHint(), QString());
    }

    void sendsTrimmedValuesAndEndsSignedIn()
    {
        // Chosen on the screen, not in the wizard. The value comes back below as the argument of
        // credentialsAccepted and in the controller's rememberSession().
        m_screen->setRememberMe(false);
        fillAll();
        m_wizard->setTermsAccepted(true);
        // The spy has to be connected before submit(), or it could miss the signal.
        QSignalSpy accepted(m_wizard.get(), &SignUpWizardState::credentialsAccepted);
        m_wizard->submit();
        QVERIFY(m_wizard->busy());
        m_wizard->submit(); // a second press while busy does nothing
        QTRY_COMPARE(m_controller->status(), AuthStatus::authenticated);
        QCOMPARE(m_api->signUps, 1);
        // Trimming took the outer blanks off user name, e-mail and first name but left "secret "
        // alone. The last entry is empty because fillAll() sets no phone.
        QCOMPARE(m_api->sent, (QStringList{"nadia.k", "nadia@parlohaus.test", "Nadia", "Kowal", "secret ", "2", ""}));
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(accepted.first().first().toBool(), false);
        QVERIFY(!m_controller->rememberSession());
    }

    void aFailedSignUpStaysOnTheLastStep_data()
    {
        QTest::addColumn<bool>("appException");
        QTest::addColumn<QString>("shown");
        QTest::newRow("server message") << true << "This username is already taken.";
        // The exception carries "Connection refused", but the user is shown this general text; an
        // AppException's message in the row above is shown word for word. Data functions run after
        // initTestCase(), so translate() already answers in English.
        QTest::newRow("no connection") << false << translate("native_auth_connection_error");
    }
    void aFailedSignUpStaysOnTheLastStep()
    {
        QFETCH(bool, appException);
        QFETCH(QString, shown);
        // The return type is written out because both paths throw, which leaves no return
        // statement to deduce AuthSession from.
        m_api->answer = [appException]() -> AuthSession {
            if (appException)
                throw AppException(QStringLiteral("This username is already taken."));
            throw NetworkError(NetworkError::Kind::Transport, QStringLiteral("Connection refused"));
        };
        fillAll();
        m_wizard->setTermsAccepted(true);
        m_wizard->submit();
        QTRY_VERIFY(!m_wizard->busy());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QCOMPARE(m_wizard->step(), 2);
        QCOMPARE(m_wizard->errorText(), shown);
        // The password is kept after a failure, so the user can try again without typing it anew.
        QCOMPARE(m_wizard->password(), QStringLiteral("secret "));
        // The next step change clears the message.
        m_wizard->previous();
        QCOMPARE(m_wizard->step(), 1);
        m_wizard->nextStep();
        QCOMPARE(m_wizard->errorText(), QString());
    }

    void frozenWhileBusy()
    {
        fillAll();
        m_wizard->setTermsAccepted(true);
        // Has to be set before submit(), so that the request is still waiting while the calls
        // below try to change the wizard.
        m_api->delayMs = 200;
        m_wizard->submit();
        QVERIFY(m_wizard->busy());
        // None of these four calls may take effect: the checks below find the values from before
        // submit(), step 2 and gender "2" among them.
        m_wizard->previous();
        m_wizard->setGender("1");
        m_wizard->setTermsAccepted(false);
        m_wizard->togglePasswordsHidden();
        QCOMPARE(m_wizard->step(), 2);
        QCOMPARE(m_wizard->gender(), QStringLiteral("2"));
        QVERIFY(m_wizard->termsAccepted());
        QVERIFY(m_wizard->passwordsHidden());
        // Waits for the delayed answer, so that the request has finished before cleanup() takes
        // the objects away.
        QTRY_COMPARE(m_controller->status(), AuthStatus::authenticated);
    }

    void genderTakesOnlyItsTwoValues()
    {
        // Neither the empty string nor "3" is accepted, so the gender keeps its initial value "1".
        m_wizard->setGender("");
        m_wizard->setGender("3");
        QCOMPARE(m_wizard->gender(), QStringLiteral("1"));
        m_wizard->setGender("2");
        QCOMPARE(m_wizard->gender(), QStringLiteral("2"));
        QCOMPARE(m_wizard->genderOptions().size(), 2);
    }

    void createsAnAccountOnTheSiteAndLandsSignedIn()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver fixture (PARLOHAUS_CONFIG)");
        // Clears what earlier runs left on the devserver, so that the name wizard.user is free;
        // the reset at the end does the same for later tests.
        DevServer::control(QStringLiteral("reset"));
        makeController(new AuthApi);
        fillAll(QStringLiteral(" wizard.user "));
        // Replaces the address that fillAll() entered; the setter works although the wizard
        // already stands on the last step.
        m_wizard->setEmail(QStringLiteral("wizard@parlohaus.test"));
        m_wizard->setTermsAccepted(true);
        m_wizard->submit();
        // Waits for the controller to finish rather than for a successful status, so a refusal
        // ends the wait early and its text shows up in the next check.
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->busy(), waitLimitMs(10000));
        QCOMPARE(m_wizard->errorText(), QString());
        QCOMPARE(m_controller->status(), AuthStatus::authenticated);
        QCOMPARE(m_controller->session()->user.userName, QStringLiteral("wizard.user"));
        // Asks the site with the new token, which proves that the account and session exist there
        // and not just in the controller.
        const AuthSession checked = runTask(m_controller->api()->fetchAuthState(m_controller->session()->token));
        QCOMPARE(checked.user.userEmail, std::optional<QString>(QStringLiteral("wizard@parlohaus.test")));

        // The same name again is refused with the site's message.
        makeController(new AuthApi);
        fillAll(QStringLiteral("wizard.user"));
        m_wizard->setTermsAccepted(true);
        m_wizard->submit();
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->busy(), waitLimitMs(10000));
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QCOMPARE(m_wizard->errorText(), QStringLiteral("This username is already taken."));
        DevServer::control(QStringLiteral("reset"));
    }
};

PARLOHAUS_TEST(SignUpWizardStateTest)
#include "SignUpWizardStateTest.moc"
