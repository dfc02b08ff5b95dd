// The connected-accounts dialog in a real window (Xvfb), opened from the app
// menu over the real workspace and session controller against the devserver:
// the keyboard, the add form, the questions, a switch with its ring and the
// workspace that follows it, the server's two refusals to add, the load
// error, and screenshots in light, dark and Arabic.
#include "auth/AuthApi.h"
#include "auth/AuthController.h"
#include "auth/AuthSessionStore.h"
#include "auth/SecretStore.h"
#include "core/AppRootState.h"
#include "core/AppRootView.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"
#include "workspace/WorkspaceController.h"

#include <QDir>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString kPassword = QStringLiteral("parlohaus-demo");

QQuickItem *findIn(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findIn(child, name))
            return found;
    }
    return nullptr;
}

// What the accounts routes were sent since the last call.
QJsonArray sentToAccounts()
{
    return DevServer::control(QStringLiteral("accounts/requests"), QJsonObject{{"clear", true}})
        .value(QStringLiteral("requests"))
        .toArray();
}

} // namespace

class ConnectedAccountsViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QQuickView> m_view;
    AppRootState *m_root = nullptr;
    QPointer<AuthController> m_controller;

    QQuickItem *item(const QString &name) const { return findIn(m_view->contentItem(), name); }
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }
    // An item inside an account's row.
    QQuickItem *inRow(const QString &userId, const QString &name) const
    {
        return findIn(item(QStringLiteral("accountRow-") + userId), name);
    }
    // A popup that is fully open; gone() once it has closed completely.
    QObject *popup(const QString &name) const
    {
        QObject *found = m_view->rootObject()->findChild<QObject *>(name);
        return found && found->property("opened").toBool() ? found : nullptr;
    }
    bool gone(const QString &name) const
    {
        QObject *found = m_view->rootObject()->findChild<QObject *>(name);
        return !found || !found->property("visible").toBool();
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }
    bool focused(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->hasActiveFocus();
    }
    WorkspaceController *workspace() const
    {
        QQuickItem *home = item(QStringLiteral("homeShell"));
        return home ? home->findChild<WorkspaceController *>() : nullptr;
    }

    void clickOn(QQuickItem *target)
    {
        // Lays out what changed since the last frame first.
        m_view->grabWindow();
        QVERIFY(target);
        QVERIFY2(target->isVisible(), qPrintable(target->objectName()));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void click(const QString &name) { clickOn(item(name)); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_view.get(), k, modifiers);
    }
    // Replaces a field's text as the member would.
    void typeInto(const QString &field, const QString &text)
    {
        click(field);
        QTRY_VERIFY(focused(field));
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Delete);
        for (const QChar ch : text)
            QTest::keyClick(m_view.get(), ch.toLatin1());
        QTRY_COMPARE(textOf(field), text);
    }

    void saveShot(const QString &name)
    {
        const QString dir = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PARLOHAUS_SCREENSHOT_DIR"));
        // Colour animations and the popup's entry end first.
        QTest::qWait(300);
        const QImage image = m_view->grabWindow();
        QVERIFY(!image.isNull());
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(image.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }

    void openSignedIn(const QString &login)
    {
        m_view = std::make_unique<QQuickView>();
        m_view->resize(1280, 820);
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        const QString path = m_dir.filePath(QStringLiteral("prefs.conf"));
        QFile::remove(path);
        m_root = showAppRoot(m_view.get(), [this, path](AppRootState *root) {
            root->setStoreOpener([path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); });
            root->setSessionControllerFactory([this](AppPreferences *preferences, QObject *parent) {
                m_controller = new AuthController(
                    new AuthApi, new AuthSessionStore(preferences, std::make_shared<MemorySecretStore>()), parent);
                return m_controller.data();
            });
        });
        QVERIFY(m_view->status() == QQuickView::Ready);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QTRY_VERIFY_WITH_TIMEOUT(m_root->isFinished(), 15000);
        QVERIFY(runTask(m_controller->signIn(login, kPassword, false)));
        QTRY_VERIFY(workspace());
        QTRY_VERIFY(!workspace()->state()->loadingConversations());
    }

    // The app menu's accounts entry; the list (or the load error) shows.
    void openDialog()
    {
        click(QStringLiteral("appMenuButton"));
        QTRY_VERIFY(shown(QStringLiteral("appMenu-accounts")));
        QVERIFY(item(QStringLiteral("appMenu-accounts"))->isEnabled());
        click(QStringLiteral("appMenu-accounts"));
        QTRY_VERIFY(popup(QStringLiteral("connectedAccountsDialog")));
        QTRY_VERIFY(shown(QStringLiteral("accountsList")) || shown(QStringLiteral("accountsLoadError")));
    }

    // Answers the open question with the named button.
    void answer(const QString &button)
    {
        QTRY_VERIFY(popup(QStringLiteral("accountsQuestion")));
        click(button);
        QTRY_VERIFY(gone(QStringLiteral("accountsQuestion")));
    }

private slots:
    void init()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        DevServer::control(QStringLiteral("reset"));
    }

    void cleanup()
    {
        m_view.reset();
        m_root = nullptr;
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // The master's list and add form: the keyboard, the refused blank
    // identifier, a password of spaces that is sent, an add that clears both
    // fields, and a removal that is asked first.
    void masterAddsAndRemoves()
    {
        openSignedIn(QStringLiteral("ada"));
        openDialog();
        QVERIFY(shown(QStringLiteral("accountRow-1001")) && shown(QStringLiteral("accountRow-1003")));
        QVERIFY(inRow("1001", "accountCurrentBadge")->isVisible() && inRow("1001", "accountMasterBadge")->isVisible());
        QVERIFY(!inRow("1001", "accountSwitch")->isVisible() && !inRow("1001", "accountRemove")->isVisible());
        QCOMPARE(inRow("1003", "accountSubtitle")->property("text").toString(), QStringLiteral("@chiara"));
        QVERIFY(inRow("1003", "accountSwitch")->isVisible() && inRow("1003", "accountRemove")->isVisible());
        QVERIFY(!shown(QStringLiteral("accountsEmpty")) && !shown(QStringLiteral("accountsAddUnavailable")));

        // Focus starts in the identifier; Tab runs through the form.
        QTRY_VERIFY(focused(QStringLiteral("accountIdentifier")));
        key(Qt::Key_Tab);
        QTRY_VERIFY(focused(QStringLiteral("accountPassword")));
        key(Qt::Key_Tab);
        QTRY_VERIFY(focused(QStringLiteral("accountPassword-visibility")));
        key(Qt::Key_Space);
        QTRY_COMPARE(item(QStringLiteral("accountPassword"))->property("echoMode").toInt(), 0); // shown
        key(Qt::Key_Tab);
        QTRY_VERIFY(focused(QStringLiteral("accountsAdd")));
        saveShot(QStringLiteral("accounts-list-light"));

        sentToAccounts();
        typeInto(QStringLiteral("accountIdentifier"), QStringLiteral("   "));
        typeInto(QStringLiteral("accountPassword"), QStringLiteral("x"));
        click(QStringLiteral("accountsAdd"));
        QTRY_COMPARE(
            textOf(QStringLiteral("accountsError-text")), QStringLiteral("Email/username and password are required."));
        QCOMPARE(sentToAccounts().size(), 0);

        // The password goes as typed; Enter in it adds.
        typeInto(QStringLiteral("accountIdentifier"), QStringLiteral("bruno"));
        typeInto(QStringLiteral("accountPassword"), QStringLiteral("   "));
        key(Qt::Key_Return);
        QTRY_COMPARE(textOf(QStringLiteral("accountsError-text")), QStringLiteral("Invalid username or password."));
        const QJsonArray sent = sentToAccounts();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).toObject().value("body").toObject(),
            (QJsonObject{{"username_email", "bruno"}, {"password_length", 3}}));

        typeInto(QStringLiteral("accountPassword"), kPassword);
        saveShot(QStringLiteral("accounts-add-form-light"));
        click(QStringLiteral("accountsAdd"));
        QTRY_VERIFY(shown(QStringLiteral("accountRow-1002")));
        QCOMPARE(textOf(QStringLiteral("accountIdentifier")), QString());
        QCOMPARE(textOf(QStringLiteral("accountPassword")), QString());
        QVERIFY(!shown(QStringLiteral("accountsError")));

        // Cancel and Escape send nothing; Escape closes the question first.
        sentToAccounts();
        clickOn(inRow("1002", "accountRemove"));
        QTRY_COMPARE(textOf(QStringLiteral("accountsQuestionText")),
            QStringLiteral("Remove \"Bruno Okafor\" from connected accounts?"));
        answer(QStringLiteral("accountsQuestionCancel"));
        clickOn(inRow("1002", "accountRemove"));
        QTRY_VERIFY(popup(QStringLiteral("accountsQuestion")));
        key(Qt::Key_Escape);
        QTRY_VERIFY(gone(QStringLiteral("accountsQuestion")));
        QVERIFY(popup(QStringLiteral("connectedAccountsDialog")));
        QCOMPARE(sentToAccounts().size(), 0);
        clickOn(inRow("1002", "accountRemove"));
        answer(QStringLiteral("accountsQuestionConfirm"));
        QTRY_VERIFY(!item(QStringLiteral("accountRow-1002")));

        key(Qt::Key_Escape);
        QTRY_VERIFY(gone(QStringLiteral("connectedAccountsDialog")));
    }

    // While the switch waits for the site its row shows the ring and no row
    // can switch or be removed; then the dialog closes and the workspace
    // shows the new member, reset once.
    void switchShowsTheRingThenTheNewMember()
    {
        openSignedIn(QStringLiteral("ada"));
        QVERIFY(runTask(m_controller->connectAccount(QStringLiteral("bruno"), kPassword)));
        QCOMPARE(textOf(QStringLiteral("accountName")), QStringLiteral("ada"));
        openDialog();
        QSignalSpy resets(workspace()->state(), &HomeShellState::sessionReset);
        DevServer::control(
            QStringLiteral("next"), QJsonObject{{"match", "/user/connected-accounts/switch"}, {"delayMs", 1500}});
        clickOn(inRow("1003", "accountSwitch"));
        QTRY_VERIFY(inRow("1003", "accountSwitchRing")->isVisible());
        for (const char *row : {"1003", "1002"}) {
            QVERIFY(!inRow(row, "accountSwitch")->isEnabled());
            QVERIFY(!inRow(row, "accountRemove")->isEnabled());
        }
        QVERIFY(!inRow("1002", "accountSwitchRing")->isVisible());
        saveShot(QStringLiteral("accounts-switching-light"));

        QTRY_VERIFY_WITH_TIMEOUT(gone(QStringLiteral("connectedAccountsDialog")), 10000);
        QCOMPARE(m_controller->session()->user.userId, QStringLiteral("1003"));
        QTRY_COMPARE(textOf(QStringLiteral("accountName")), QStringLiteral("chiara"));
        QCOMPARE(workspace()->state()->tokenSnapshot(), m_controller->session()->token);
        QTRY_VERIFY(!workspace()->state()->loadingConversations());
        QCOMPARE(resets.size(), 1);
    }

    // The linked member: a revoke that is asked first, the two reasons no
    // account can be added, and the empty card.
    void linkedMember()
    {
        openSignedIn(QStringLiteral("chiara"));
        openDialog();
        QVERIFY(inRow("1001", "accountMasterBadge")->isVisible() && inRow("1001", "accountSwitch")->isVisible());
        QVERIFY(inRow("1003", "accountCurrentBadge")->isVisible() && inRow("1003", "accountRevoke")->isVisible());
        QVERIFY(!shown(QStringLiteral("accountsAddForm")));
        QCOMPARE(textOf(QStringLiteral("accountsAddUnavailableText-label")),
            QStringLiteral("Only the master account can add more connected accounts."));

        sentToAccounts();
        clickOn(inRow("1003", "accountRevoke"));
        QTRY_COMPARE(textOf(QStringLiteral("accountsQuestionText")),
            QStringLiteral("Detach \"Chiara Ferri\" from the master account?"));
        answer(QStringLiteral("accountsQuestionCancel"));
        QCOMPARE(sentToAccounts().size(), 0);
        key(Qt::Key_Escape);
        QTRY_VERIFY(gone(QStringLiteral("connectedAccountsDialog")));

        DevServer::control(QStringLiteral("accounts"), QJsonObject{{"switch_accounts_enabled", false}});
        openDialog();
        QCOMPARE(textOf(QStringLiteral("accountsAddUnavailableText-label")),
            QStringLiteral("Switch accounts is disabled from the server settings."));
        QVERIFY(!inRow("1001", "accountSwitch")->isVisible());

        clickOn(inRow("1003", "accountRevoke"));
        answer(QStringLiteral("accountsQuestionConfirm"));
        QTRY_VERIFY(shown(QStringLiteral("accountsEmpty")));
        QVERIFY(!item(QStringLiteral("accountRow-1003")));
        QVERIFY(shown(QStringLiteral("accountsAddUnavailable")));
        QCOMPARE(m_controller->session()->user.userId, QStringLiteral("1003"));
    }

    // A failed load offers "Try again" to the keyboard; a long name takes two
    // lines and ends in an ellipsis; screenshots in dark and Arabic.
    void loadErrorLongNamesAndScreenshots()
    {
        openSignedIn(QStringLiteral("ada"));
        m_root->changeThemeMode(QStringLiteral("light"));
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/user/connected-accounts"}, {"status", 503},
                {"body", QJsonObject{{"status", "error"}, {"message", "Accounts are resting."}}}});
        openDialog();
        QVERIFY(shown(QStringLiteral("accountsLoadError")));
        QCOMPARE(textOf(QStringLiteral("accountsLoadErrorText")), QStringLiteral("Accounts are resting."));
        QTRY_VERIFY(focused(QStringLiteral("accountsRetry")));
        saveShot(QStringLiteral("accounts-error-light"));
        m_root->changeThemeMode(QStringLiteral("dark"));
        saveShot(QStringLiteral("accounts-error-dark"));

        const QString longName
            = QStringLiteral("Maximiliana Theodora Evangelina Bartholomew-Featherstonehaugh ").repeated(3);
        const QJsonObject data{{"switch_accounts_enabled", true}, {"can_add_account", true},
            {"items",
                QJsonArray{QJsonObject{{"user_id", 1001}, {"user_name", "ada"}, {"is_current", 1}, {"is_master", 1}},
                    QJsonObject{{"user_id", 1004}, {"display_name", longName}, {"user_name", ""},
                        {"user_email", "long@parlohaus.test"}, {"switchable", true}}}}};
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/user/connected-accounts"}, {"status", 200},
                {"body", QJsonObject{{"status", "success"}, {"data", data}}}});
        key(Qt::Key_Space);
        QTRY_VERIFY(shown(QStringLiteral("accountRow-1004")));
        m_view->grabWindow();
        QQuickItem *label = inRow("1004", "accountLabel");
        QCOMPARE(label->property("lineCount").toInt(), 2);
        QVERIFY(label->property("truncated").toBool());
        QCOMPARE(inRow("1004", "accountSubtitle")->property("text").toString(), QStringLiteral("long@parlohaus.test"));
        saveShot(QStringLiteral("accounts-list-dark"));
        typeInto(QStringLiteral("accountIdentifier"), QStringLiteral("bruno"));
        saveShot(QStringLiteral("accounts-add-form-dark"));

        // Arabic mirrors the dialog; its texts stay English.
        m_root->changeLanguage(QStringLiteral("ar"));
        m_root->changeThemeMode(QStringLiteral("light"));
        QTRY_VERIFY(item(QStringLiteral("accountsClose"))->mapToScene(QPointF(0, 0)).x()
            < item(QStringLiteral("accountsTitle"))->mapToScene(QPointF(0, 0)).x());
        QCOMPARE(textOf(QStringLiteral("accountsTitle")), QStringLiteral("Accounts"));
        saveShot(QStringLiteral("accounts-list-ar-light"));
    }
};

PARLOHAUS_TEST_ALONE(ConnectedAccountsViewTest)

#include "ConnectedAccountsViewTest.moc"
