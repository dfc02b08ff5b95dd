/*
 * Runs the whole app root in a window and signs in through real key and mouse events, with a real
 * AuthController and AuthApi talking to the devserver. Preferences live in a temporary file and
 * secrets in memory, so tests can look at what was stored. openRoot() must come first in a test:
 * it builds the window and returns with the focus in the identifier field, so typing can start at
 * once. Items are found by object name, and outcomes that take time are polled. The server is
 * reset before each test, and the window and locale are put back after it.
 */
#include "auth/AuthApi.h"
#include "auth/AuthController.h"
#include "auth/AuthSessionStore.h"
#include "auth/SecretStore.h"
#include "core/AppPalette.h"
#include "core/AppRootState.h"
#include "core/AppRootView.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"
#include "support/ViewHarness.h"

#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

// Statically linked QML plugins have to be named in the program, or the engine cannot find their
// modules when the root view loads.
Q_IMPORT_QML_PLUGIN(Parlohaus_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

// The sign-in screen in a real window, driven by keys and clicks against
// the devserver, and screenshots of it in both themes, English and Arabic.
class AuthScreenViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QQuickView> m_view;
    // Not owned here; cleanup() clears it once the view is gone.
    AppRootState *m_root = nullptr;
    // The controller belongs to the parent the factory is given, so this turns null by itself when
    // that parent is destroyed.
    QPointer<AuthController> m_controller;
    // Shared with the session store, so a test can read what was saved or wiped while the app
    // runs.
    std::shared_ptr<MemorySecretStore> m_secrets;

    // Searches again on every call, since screens and menus come and go. The result is null when
    // nothing has that name.
    QQuickItem *item(const QString &name) const { return findItemOrOwned(m_view->rootObject(), name); }

    QString screenName() const
    {
        QQuickItem *loader = item(QStringLiteral("screenLoader"));
        auto *shown = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        // Empty while there is no loader or nothing is loaded, so a polled check can keep waiting
        // through a change of screen.
        return shown ? shown->objectName() : QString();
    }

    QString textOf(const QString &name) const
    {
        QQuickItem *found = item(name);
        // A missing item gives a text with its name, so a failed comparison tells which item was
        // not there.
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    bool hasFocus(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->hasActiveFocus();
    }

    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        QVERIFY2(target->isVisible(), qPrintable(name));
        // Waits for pending layout before the position is read; otherwise the click could land
        // where the item used to be.
        settle();
        // An item 200 by 40 whose corner is at 400, 300 in the scene is clicked at 500, 320.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // Types as a person does, right after the field took focus.
    void typeText(const QString &text)
    {
        // Characters go through toLatin1, which gives 0 for anything outside Latin-1, so the text
        // passed in has to stay within it.
        for (const QChar ch : text)
            QTest::keyClick(m_view.get(), ch.toLatin1());
    }

    // Acts on whatever field has the focus, so the caller must have put it there. An empty text
    // just clears the field.
    void replaceText(const QString &text)
    {
        QTest::keyClick(m_view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_view.get(), Qt::Key_Backspace);
        if (!text.isEmpty())
            typeText(text);
    }

    void openRoot()
    {
        m_view = std::make_unique<QQuickView>();
        m_view->resize(1000, 800);
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        const QString path = m_dir.filePath(QStringLiteral("prefs.conf"));
        // The temporary folder lives as long as the test class, so without this a theme, language
        // or remember-me choice would carry over into the next test.
        QFile::remove(path);
        m_secrets = std::make_shared<MemorySecretStore>();
        m_root = showAppRoot(m_view.get(), [this, path](AppRootState *state) {
            // The path is copied into the opener, which may run after this function has returned.
            state->setStoreOpener([path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); });
            state->setSessionControllerFactory([this](AppPreferences *preferences, QObject *parent) {
                // The secret store is the member created above, so the test and the app see the
                // same contents.
                m_controller = new AuthController(new AuthApi, new AuthSessionStore(preferences, m_secrets), parent);
                return m_controller.data();
            });
        });
        QVERIFY(m_view->status() == QQuickView::Ready);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // Items have active focus just while their window is active, so the focus checks would
        // fail without this.
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        // First the screen, then the root's start-up, then the focus. Tests type right after this
        // function, and keys sent earlier would go astray.
        QTRY_COMPARE_WITH_TIMEOUT(screenName(), QStringLiteral("authScreen"), waitLimitMs(15000));
        QTRY_VERIFY(m_root->isFinished());
        QTRY_VERIFY(hasFocus(QStringLiteral("login-username")));
    }

    // A click lands where the member sees the item: after the window has laid
    // out what changed.
    void settle() { QVERIFY(QQuickTest::qWaitForPolish(m_view.get())); }

    void saveShot(const QString &name) { QVERIFY(saveForReview(stillFrame(m_view.get()), name)); }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, with the returned text as the reason.
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }
    // Keeps one test from starting with what another left on the server.
    void init() { DevServer::control(QStringLiteral("reset")); }
    void cleanup()
    {
        m_view.reset();
        m_root = nullptr;
        // The locale is shared by the whole program, and the menu and Arabic tests change it,
        // while other tests expect English texts.
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void passwordSignInWithKeys()
    {
        openRoot();
        QCOMPARE(textOf("authTitle"), QStringLiteral("Welcome Back"));
        QCOMPARE(textOf("authSubtitle"), QStringLiteral("Sign in to continue to Parlohaus Dev"));
        QVERIFY(item("login-google")->isVisible());

        // Enter in the identifier field only moves on.
        typeText("   ");
        // The field holds three spaces at this point, and still Enter moves on without a message
        // or a request.
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_VERIFY(hasFocus("login-password"));
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);

        // Submitting an empty form shows both texts and goes back to the identifier.
        click("signInButton");
        QTRY_VERIFY(hasFocus("login-username"));
        QVERIFY(item("login-username-error")->isVisible());
        QCOMPARE(textOf("login-username-error"), QStringLiteral("Enter your email or username"));
        QCOMPARE(textOf("login-password-error"), QStringLiteral("Enter your password"));

        replaceText("ada");
        // The message goes away as the field is edited, without another submit.
        QVERIFY(!item("login-username-error")->isVisible());
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        QTRY_VERIFY(hasFocus("login-password"));
        typeText("wrong");
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_VERIFY(item("authError")->isVisible());
        QCOMPARE(textOf("authError-text"), QStringLiteral("Invalid username or password."));
        QTRY_VERIFY(hasFocus("login-password"));
        saveShot(QStringLiteral("auth-signin-error-en-light"));

        // The password visibility button.
        QCOMPARE(item("login-password")->property("echoMode").toInt(), 2);
        click("login-password-visibility");
        QCOMPARE(item("login-password")->property("echoMode").toInt(), 0);

        QTest::mouseDClick(m_view.get(), Qt::LeftButton, Qt::NoModifier,
            item("login-password")->mapToScene(QPointF(60, 10)).toPoint());
        // replaceText() works on the focused item, so the focus is put back into the field after
        // the mouse work.
        item("login-password")->forceActiveFocus();
        replaceText("parlohaus-demo");
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->status(), AuthStatus::authenticated, waitLimitMs(10000));
        QTRY_VERIFY(screenName() != QStringLiteral("authScreen"));
        // Remember me is on by default, so the session must have been stored.
        QVERIFY(!m_secrets->contents().isEmpty());

        // Sign out returns to the sign-in screen.
        runTask(m_controller->signOut());
        QTRY_COMPARE(screenName(), QStringLiteral("authScreen"));
        // Signing out has to wipe the stored session as well as change the screen.
        QVERIFY(m_secrets->contents().isEmpty());
    }

    void twoFactorCodeAndEscape()
    {
        openRoot();
        // Remember me off for this member.
        click("rememberMe");
        QVERIFY(!item("rememberMe")->property("checked").toBool());
        // The click on the checkbox was elsewhere in the form, so the focus is returned before
        // typing.
        item("login-username")->forceActiveFocus();
        typeText("bruno");
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        typeText("parlohaus-demo");
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        // If the panel does not come up, the message shows both fields and the error text, which
        // tells a mistyped form from a refused sign-in.
        QTRY_VERIFY2(item("twoFactorPanel")->isVisible(),
            qPrintable(textOf("login-username") + "|" + textOf("login-password") + "|" + textOf("authError-text")));
        QVERIFY(!item("signInPanel")->isVisible());
        QTRY_VERIFY(hasFocus("login-code"));
        QCOMPARE(textOf("authTitle"), QStringLiteral("Verification Code"));
        // The field takes what the member types (a spaced code, a backup code).
        typeText("123 456-ab");
        QCOMPARE(textOf("login-code"), QStringLiteral("123 456-ab"));
        // The field must be empty before the next code, or its digits would be added to this text.
        replaceText(QString());

        typeText("111111");
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_VERIFY(item("authError")->isVisible());
        QCOMPARE(textOf("authError-text"), QStringLiteral("Invalid two-factor code."));
        QVERIFY(item("twoFactorPanel")->isVisible());
        // The focus comes back to the code field, so the member can correct the code right away.
        QTRY_VERIFY(hasFocus("login-code"));
        saveShot(QStringLiteral("auth-two-factor-en-light"));

        // Escape returns to the sign-in panel with the code and password cleared.
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_VERIFY(item("signInPanel")->isVisible());
        QTRY_VERIFY(hasFocus("login-username"));
        QCOMPARE(textOf("login-username"), QStringLiteral("bruno"));
        QCOMPARE(textOf("login-password"), QString());
        QVERIFY(!item("authError")->isVisible());

        // The identifier was kept, so moving on and typing the password is enough to sign in
        // again.
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        typeText("parlohaus-demo");
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_VERIFY(hasFocus("login-code"));
        // A new challenge must not start with the code typed for the last one.
        QCOMPARE(textOf("login-code"), QString());
        typeText("424242");
        // The wrong code was sent with Enter; the right one goes through the button, so both ways
        // are covered.
        click("continueButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->status(), AuthStatus::authenticated, waitLimitMs(10000));
        QTRY_VERIFY(screenName() != QStringLiteral("authScreen"));
        // The opposite of the password test: the member is signed in, yet nothing is stored.
        QVERIFY2(m_secrets->contents().isEmpty(), "remember me was off");
    }

    // While a sign-in runs its button keeps the brand colour, with the ring on it.
    void aBusyButtonKeepsItsColour()
    {
        openRoot();
        // Holds the sign-in answer back for 2000 ms, so the busy state lasts long enough to be
        // checked and photographed.
        DevServer::control(QStringLiteral("next"), QJsonObject{{"match", "/auth/signin"}, {"delayMs", 2000}});
        typeText("ada");
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        typeText("parlohaus-demo");
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_VERIFY(m_controller->busy());
        QVERIFY(item("signInButton-ring")->isVisible());
        // The button is disabled while busy, so the colour check below proves that it does not
        // take on a greyed look.
        QVERIFY(!item("signInButton")->isEnabled());
        QCOMPARE(item("signInButton-background")->property("color").value<QColor>(),
            AppPalette::readableBrand(m_root->dark()));
        saveShot(QStringLiteral("auth-signin-busy-en-light"));
        // Waits out the delay, so the test does not end with the request still running.
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->status(), AuthStatus::authenticated, waitLimitMs(10000));
    }

    // The sign-up wizard and the recovery dialog, beside the sign-in screen's shots.
    void formScreenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void formScreenshots()
    {
        QFETCH(QString, theme);
        openRoot();
        m_root->changeThemeMode(theme);
        click("openSignUp");
        QTRY_VERIFY(item("signUpPanel")->isVisible());
        click("signup-username");
        // Leaves the email empty, so that pressing Next has a message to show.
        typeText("ad");
        click("signUpNext"); // shows the step's field messages
        QTRY_VERIFY(item("signup-email-error")->isVisible());
        saveShot(QStringLiteral("auth-signup-en-%1").arg(theme));

        click("signUpBack");
        QTRY_VERIFY(item("signInPanel")->isVisible());
        QTRY_VERIFY(hasFocus("login-username"));
        // Typed into the sign-in form on purpose: the recovery dialog must take it over as its
        // email, which is checked below.
        typeText("chiara@parlohaus.test");
        click("forgotPassword");
        QObject *dialog = nullptr;
        // The search is inside the condition so that it is repeated until the dialog exists.
        QTRY_VERIFY((dialog = m_view->rootObject()->findChild<QObject *>("passwordRecoveryDialog")));
        // A popup counts as opened once its enter transition has ended, so the sizes and the shot
        // below are final.
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Its content fills it (it once had no width at all).
        auto *email = dialog->findChild<QQuickItem *>(QStringLiteral("recovery-email"));
        QVERIFY(email && email->isVisible());
        QVERIFY2(email->width() > 200, qPrintable(QString::number(email->width())));
        QCOMPARE(email->property("text").toString(), QStringLiteral("chiara@parlohaus.test"));
        saveShot(QStringLiteral("auth-recovery-en-%1").arg(theme));
    }

    // The menus are made when first opened; a choice applies at once.
    void topBarMenus()
    {
        openRoot();
        // Proves that the entries do not exist before the menu is first opened.
        QVERIFY(!item("appearance_dark"));
        click("appearanceButton");
        // The entry has to exist before it can be asked whether it is visible; the first half
        // guards the second while polling.
        QTRY_VERIFY(item("appearance_dark") && item("appearance_dark")->isVisible());
        click("appearance_dark");
        QTRY_COMPARE(m_root->themeModeName(), QStringLiteral("dark"));
        click("languageButton");
        QTRY_VERIFY(item("language_de") && item("language_de")->isVisible());
        click("language_de");
        QTRY_COMPARE(textOf("languageButtonText"), QStringLiteral("DE"));
        // translate() follows the current language, so the title is compared with the German text
        // without spelling it out here.
        QCOMPARE(textOf("authTitle"), translate(QStringLiteral("welcome_back")));
    }

    void escapeOnThePlainPanelDoesNothing()
    {
        openRoot();
        typeText("ada");
        // With no challenge and no wizard open, Escape must leave the panel, the typed text and
        // the focus alone.
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QVERIFY(item("signInPanel")->isVisible());
        QCOMPARE(textOf("login-username"), QStringLiteral("ada"));
        QVERIFY(hasFocus("login-username"));
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("theme");
        // Gives four rows: en-light, en-dark, ar-light and ar-dark. The names make a failing
        // combination easy to run alone.
        for (const char *language : {"en", "ar"})
            for (const char *theme : {"light", "dark"})
                QTest::addRow("%s-%s", language, theme) << QString::fromLatin1(language) << QString::fromLatin1(theme);
    }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(QString, theme);
        openRoot();
        m_root->changeThemeMode(theme);
        m_root->changeLanguage(language);
        // Waits until the button shows the new code, such as "AR" for "ar", so the title is not
        // read in the old language.
        QTRY_COMPARE(textOf("languageButtonText"), language.toUpper());
        QCOMPARE(textOf("authTitle"), translate(QStringLiteral("welcome_back")));
        if (language == QLatin1String("ar")) {
            // The layout mirrors: the field's icon sits at its right end.
            QQuickItem *field = item("login-username");
            QQuickItem *icon = item("login-username-prefix");
            // In a field 300 wide the icon has to start beyond 150; in a left-to-right layout it
            // would sit near 0.
            QVERIFY(icon->x() > field->width() / 2);
        }
        saveShot(QStringLiteral("auth-signin-%1-%2").arg(language, theme));
    }
};

PARLOHAUS_TEST_ALONE(AuthScreenViewTest)
#include "AuthScreenViewTest.moc"
