/*
 * Drives the sign-up wizard panel and the password recovery dialog as live QML items in one
 * window, using key events and raised signals rather than direct calls on the states. Every test
 * gets a fresh chain: a fake API under a controller, a screen state on the controller, a wizard
 * state on the screen, and an engine that shows the wizard state to the harness QML as
 * harnessWizard. Tests find items by object name and compare their properties with the C++ state
 * behind them. Later links hold raw pointers to earlier ones, so the chain is built bottom-up and
 * torn down top-down.
 */
#include "AuthTestSupport.h"
#include "auth/AuthScreenState.h"
#include "auth/PasswordRecoveryState.h"
#include "auth/SignUpWizardState.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"
#include "support/ViewHarness.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The wizard panel and a host for the recovery dialog in one window.
const QByteArray kHarness = R"(
import QtQuick
import QtQuick.Controls
import Parlohaus.Auth

ApplicationWindow {
    width: 480
    height: 900
    visible: true

    function openRecovery(controller, email) {
        const dialog = Qt.createComponent("qrc:/qt/qml/Parlohaus/Auth/PasswordRecoveryDialog.qml")
            .createObject(contentItem, { controller: controller, initialEmail: email });
        dialog.open();
        return dialog;
    }

    AuthBusyScope {
        objectName: "scope"
        anchors.fill: parent
        busy: harnessWizard.busy

        SignUpWizard {
            objectName: "wizard"
            width: parent.width
            wizard: harnessWizard
        }
    }
}
)";

} // namespace

// The wizard and the recovery dialog as views: fields push into their
// states, steps switch, and the dialog opens pre-filled and goes away when
// closed.
class SignUpRecoveryViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuthFixture> m_fx;
    FakeAuthApi *m_api = nullptr;
    std::unique_ptr<AuthController> m_controller;
    std::unique_ptr<AuthScreenState> m_screen;
    std::unique_ptr<SignUpWizardState> m_wizard;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_window;

    QQuickItem *item(const QString &name) const { return findItemOrOwned(m_window.get(), name); }

    // Types into a field as a person does: focus, select all, type.
    void setText(const QString &field, const QString &text)
    {
        QQuickItem *input = item(field);
        QVERIFY2(input, qPrintable(field));
        input->forceActiveFocus();
        // Key events go to the window, which passes them to the item with active focus, so without
        // focus the text would land elsewhere.
        QVERIFY(input->hasActiveFocus());
        auto *window = qobject_cast<QQuickWindow *>(m_window.get());
        // Clears what the field already holds; otherwise typing "ab" would add to "kept.name"
        // instead of replacing it.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
        // toLatin1() turns characters outside Latin-1 into 0, so test texts have to stay within
        // that range.
        for (const QChar ch : text)
            QTest::keyClick(window, ch.toLatin1());
        QCOMPARE(input->property("text").toString(), text);
    }

    // Raises the clicked signal directly instead of sending a mouse event. A raised signal would
    // reach its handler on a disabled button too, hence the isEnabled() check first.
    void press(const QString &button)
    {
        QQuickItem *found = item(button);
        QVERIFY2(found, qPrintable(button));
        QVERIFY(found->isEnabled());
        QVERIFY(QMetaObject::invokeMethod(found, "clicked"));
    }

private slots:
    void initTestCase() { switchUiLocale(AppLocale{QStringLiteral("en"), QString()}); }

    void init()
    {
        m_fx = std::make_unique<AuthFixture>();
        m_api = new FakeAuthApi;
        // Sign-up succeeds at once with a sample session, which is what lets the last press in the
        // wizard test end authenticated.
        m_api->onSignUp = [] { return sampleSession(QStringLiteral("t")); };
        m_controller.reset(m_fx->newController(m_api));
        runTask(m_controller->restoreSession());
        m_screen = std::make_unique<AuthScreenState>();
        m_screen->setController(m_controller.get());
        m_wizard = std::make_unique<SignUpWizardState>();
        m_wizard->setScreen(m_screen.get());
        m_screen->openSignUp();
        // Set before any QML exists, so finding "kept.name" in the field later proves that the
        // view takes its first value from the state.
        m_wizard->setUsername(QStringLiteral("kept.name"));

        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Has to come before create(), because the harness bindings read harnessWizard while the
        // window is being built.
        m_engine->rootContext()->setContextProperty(QStringLiteral("harnessWizard"), m_wizard.get());
        QQmlComponent component(m_engine.get());
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/test/Harness.qml")));
        m_window.reset(component.create());
        QVERIFY2(m_window, qPrintable(component.errorString()));
    }
    void cleanup()
    {
        // The window goes first, as its items are bound to the wizard state and run in the engine;
        // each later reset drops something the earlier objects pointed to.
        m_window.reset();
        m_engine.reset();
        m_wizard.reset();
        m_screen.reset();
        m_controller.reset();
        m_fx.reset();
    }

    void wizardStepsThroughItsFields()
    {
        QCOMPARE(item("signup-username")->property("text").toString(), QStringLiteral("kept.name"));
        QVERIFY(item("signup-account")->isVisible());
        QVERIFY(!item("signup-profile")->isVisible());
        QCOMPARE(item("signUpStep0")->property("current").toBool(), true);

        setText("signup-username", "ab");
        press("signUpNext");
        QCOMPARE(m_wizard->step(), 0);
        QCOMPARE(item("signup-username-error")->property("text").toString(), translate("username_min_length"));

        setText("signup-username", "nadia");
        setText("signup-email", "nadia@parlohaus.test");
        QCOMPARE(m_wizard->email(), QStringLiteral("nadia@parlohaus.test"));
        press("signUpNext");
        QCOMPARE(m_wizard->step(), 1);
        // The step number changes at once, but the old panel may take a moment to hide, so this
        // check retries.
        QTRY_VERIFY(!item("signup-account")->isVisible());
        QVERIFY(item("signup-profile")->isVisible());
        QCOMPARE(item("signUpStep0")->property("done").toBool(), true);

        setText("signup-first-name", "Nadia");
        setText("signup-last-name", "Kowal");
        press("signUpNext");
        QTRY_VERIFY(item("signup-secure")->isVisible());
        setText("signup-password", "secret1");
        setText("signup-confirm", "secret1");
        QVERIFY(!item("signUpNext")->isEnabled()); // the terms are not accepted yet
        QVERIFY(item("signup-terms-hint")->isVisible());
        // Writing the property is not a user action, so toggled is raised by hand, after checked
        // has its new value for a handler to read.
        item("signup-terms")->setProperty("checked", true);
        QVERIFY(QMetaObject::invokeMethod(item("signup-terms"), "toggled"));
        QVERIFY(m_wizard->termsAccepted());
        QVERIFY(!item("signup-terms-hint")->isVisible());
        press("signUpNext");
        QTRY_COMPARE(m_controller->status(), AuthStatus::authenticated);
    }

    void recoveryDialogOpensPrefilledAndGoesAwayWhenClosed()
    {
        QObject *dialog = nullptr;
        QVariant opened;
        QVERIFY(QMetaObject::invokeMethod(m_window.get(), "openRecovery", Q_RETURN_ARG(QVariant, opened),
            Q_ARG(QVariant, QVariant::fromValue<QObject *>(m_controller.get())),
            Q_ARG(QVariant, PasswordRecoveryState::initialEmailFor(" ada@parlohaus.test "))));
        // The assignment sits inside the retried condition, so the lookup is repeated until the
        // dialog is found.
        QTRY_VERIFY((dialog = m_window->findChild<QObject *>("passwordRecoveryDialog")));
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *state = dialog->property("recovery").value<PasswordRecoveryState *>();
        QVERIFY(state);
        QCOMPARE(state->email(), QStringLiteral("ada@parlohaus.test"));
        QCOMPARE(item("recovery-email")->property("text").toString(), QStringLiteral("ada@parlohaus.test"));
        QVERIFY(item("recoveryEmailStep")->isVisible());
        QVERIFY(!item("recoveryBack")->isVisible());
        setText("recovery-email", "chiara@parlohaus.test");
        QCOMPARE(state->email(), QStringLiteral("chiara@parlohaus.test"));
        QCOMPARE(state->emailError(), QString());

        // QPointer turns null when its object is destroyed, so the final check asks for deletion
        // and not just for a closed dialog.
        QPointer<QObject> alive(dialog);
        press("recoveryClose");
        QTRY_VERIFY(!alive);
    }
};

PARLOHAUS_TEST(SignUpRecoveryViewTest)
#include "SignUpRecoveryViewTest.moc"
