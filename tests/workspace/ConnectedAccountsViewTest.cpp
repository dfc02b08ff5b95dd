// The connected-accounts dialog in a real window (Xvfb), opened from the app
// menu over the real workspace and session controller against the devserver:
// the keyboard, the add form, the questions, a switch with its ring and the
// workspace that follows it, the server's two refusals to add, the load
// error, and screenshots in light, dark and Arabic.
#include "i18n/AppTranslations.h"
#include "support/WindowHarness.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString kPassword = QStringLiteral("parlohaus-demo");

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
    WindowHarness m_window;

    // An item inside an account's row.
    QQuickItem *inRow(const QString &userId, const QString &name) const
    {
        return findItem(m_window.item(QStringLiteral("accountRow-") + userId), name);
    }
    void clickOn(QQuickItem *target)
    {
        QVERIFY(target);
        QVERIFY2(m_window.click(target), qPrintable(target->objectName()));
    }
    void click(const QString &name) { QVERIFY2(m_window.click(name), qPrintable(name)); }
    // Replaces a field's text as the member would.
    void typeInto(const QString &field, const QString &text)
    {
        click(field);
        QTRY_VERIFY(m_window.focused(field));
        m_window.key(Qt::Key_A, Qt::ControlModifier);
        m_window.key(Qt::Key_Delete);
        m_window.typeText(text);
        QTRY_COMPARE(m_window.textOf(field), text);
    }
    void saveShot(const QString &name) { QVERIFY(m_window.saveShot(name)); }

    void openSignedIn(const QString &login)
    {
        QVERIFY(m_window.open(m_dir.filePath(QStringLiteral("prefs.conf")), 1280, 820));
        QVERIFY(m_window.signIn(login, kPassword));
    }

    // The app menu's accounts entry; the list (or the load error) shows.
    void openDialog()
    {
        click(QStringLiteral("appMenuButton"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("appMenu-accounts")));
        QVERIFY(m_window.item(QStringLiteral("appMenu-accounts"))->isEnabled());
        click(QStringLiteral("appMenu-accounts"));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("connectedAccountsDialog")));
        QTRY_VERIFY(
            m_window.shown(QStringLiteral("accountsList")) || m_window.shown(QStringLiteral("accountsLoadError")));
    }

    // Answers the open question with the named button.
    void answer(const QString &button)
    {
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("accountsQuestion")));
        click(button);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("accountsQuestion")));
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
        m_window.close();
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // The master's list and add form: the keyboard, the refused blank
    // identifier, a password of spaces that is sent, an add that clears both
    // fields, and a removal that is asked first.
    void masterAddsAndRemoves()
    {
        openSignedIn(QStringLiteral("ada"));
        openDialog();
        QVERIFY(m_window.shown(QStringLiteral("accountRow-1001")) && m_window.shown(QStringLiteral("accountRow-1003")));
        QVERIFY(inRow("1001", "accountCurrentBadge")->isVisible() && inRow("1001", "accountMasterBadge")->isVisible());
        QVERIFY(!inRow("1001", "accountSwitch")->isVisible() && !inRow("1001", "accountRemove")->isVisible());
        QCOMPARE(inRow("1003", "accountSubtitle")->property("text").toString(), QStringLiteral("@chiara"));
        QVERIFY(inRow("1003", "accountSwitch")->isVisible() && inRow("1003", "accountRemove")->isVisible());
        QVERIFY(!m_window.shown(QStringLiteral("accountsEmpty"))
            && !m_window.shown(QStringLiteral("accountsAddUnavailable")));

        // Focus starts in the identifier; Tab runs through the form.
        QTRY_VERIFY(m_window.focused(QStringLiteral("accountIdentifier")));
        m_window.key(Qt::Key_Tab);
        QTRY_VERIFY(m_window.focused(QStringLiteral("accountPassword")));
        m_window.key(Qt::Key_Tab);
        QTRY_VERIFY(m_window.focused(QStringLiteral("accountPassword-visibility")));
        m_window.key(Qt::Key_Space);
        QTRY_COMPARE(m_window.item(QStringLiteral("accountPassword"))->property("echoMode").toInt(), 0); // shown
        m_window.key(Qt::Key_Tab);
        QTRY_VERIFY(m_window.focused(QStringLiteral("accountsAdd")));
        saveShot(QStringLiteral("accounts-list-light"));

        sentToAccounts();
        typeInto(QStringLiteral("accountIdentifier"), QStringLiteral("   "));
        typeInto(QStringLiteral("accountPassword"), QStringLiteral("x"));
        click(QStringLiteral("accountsAdd"));
        QTRY_COMPARE(m_window.textOf(QStringLiteral("accountsError-text")),
            QStringLiteral("Email/username and password are required."));
        QCOMPARE(sentToAccounts().size(), 0);

        // The password goes as typed; Enter in it adds.
        typeInto(QStringLiteral("accountIdentifier"), QStringLiteral("bruno"));
        typeInto(QStringLiteral("accountPassword"), QStringLiteral("   "));
        m_window.key(Qt::Key_Return);
        QTRY_COMPARE(
            m_window.textOf(QStringLiteral("accountsError-text")), QStringLiteral("Invalid username or password."));
        const QJsonArray sent = sentToAccounts();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).toObject().value("body").toObject(),
            (QJsonObject{{"username_email", "bruno"}, {"password_length", 3}}));

        typeInto(QStringLiteral("accountPassword"), kPassword);
        saveShot(QStringLiteral("accounts-add-form-light"));
        click(QStringLiteral("accountsAdd"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("accountRow-1002")));
        QCOMPARE(m_window.textOf(QStringLiteral("accountIdentifier")), QString());
        QCOMPARE(m_window.textOf(QStringLiteral("accountPassword")), QString());
        QVERIFY(!m_window.shown(QStringLiteral("accountsError")));

        // Cancel and Escape send nothing; Escape closes the question first.
        sentToAccounts();
        clickOn(inRow("1002", "accountRemove"));
        QTRY_COMPARE(m_window.textOf(QStringLiteral("accountsQuestionText")),
            QStringLiteral("Remove \"Bruno Okafor\" from connected accounts?"));
        answer(QStringLiteral("accountsQuestionCancel"));
        clickOn(inRow("1002", "accountRemove"));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("accountsQuestion")));
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("accountsQuestion")));
        QVERIFY(m_window.openPopup(QStringLiteral("connectedAccountsDialog")));
        QCOMPARE(sentToAccounts().size(), 0);
        clickOn(inRow("1002", "accountRemove"));
        answer(QStringLiteral("accountsQuestionConfirm"));
        QTRY_VERIFY(!m_window.item(QStringLiteral("accountRow-1002")));

        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("connectedAccountsDialog")));
    }

    // While the switch waits for the site its row shows the ring and no row
    // can switch or be removed; then the dialog closes and the workspace
    // shows the new member, reset once.
    void switchShowsTheRingThenTheNewMember()
    {
        openSignedIn(QStringLiteral("ada"));
        QVERIFY(runTask(m_window.controller->connectAccount(QStringLiteral("bruno"), kPassword)));
        QCOMPARE(m_window.textOf(QStringLiteral("accountName")), QStringLiteral("ada"));
        openDialog();
        QSignalSpy resets(m_window.workspace()->state(), &HomeShellState::sessionReset);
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

        QTRY_VERIFY_WITH_TIMEOUT(m_window.popupGone(QStringLiteral("connectedAccountsDialog")), waitLimitMs(10000));
        QCOMPARE(m_window.controller->session()->user.userId, QStringLiteral("1003"));
        QTRY_COMPARE(m_window.textOf(QStringLiteral("accountName")), QStringLiteral("chiara"));
        QCOMPARE(m_window.workspace()->state()->tokenSnapshot(), m_window.controller->session()->token);
        QTRY_VERIFY(!m_window.workspace()->state()->loadingConversations());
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
        QVERIFY(!m_window.shown(QStringLiteral("accountsAddForm")));
        QCOMPARE(m_window.textOf(QStringLiteral("accountsAddUnavailableText-label")),
            QStringLiteral("Only the master account can add more connected accounts."));

        sentToAccounts();
        clickOn(inRow("1003", "accountRevoke"));
        QTRY_COMPARE(m_window.textOf(QStringLiteral("accountsQuestionText")),
            QStringLiteral("Detach \"Chiara Ferri\" from the master account?"));
        answer(QStringLiteral("accountsQuestionCancel"));
        QCOMPARE(sentToAccounts().size(), 0);
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("connectedAccountsDialog")));

        DevServer::control(QStringLiteral("accounts"), QJsonObject{{"switch_accounts_enabled", false}});
        openDialog();
        QCOMPARE(m_window.textOf(QStringLiteral("accountsAddUnavailableText-label")),
            QStringLiteral("Switch accounts is disabled from the server settings."));
        QVERIFY(!inRow("1001", "accountSwitch")->isVisible());

        clickOn(inRow("1003", "accountRevoke"));
        answer(QStringLiteral("accountsQuestionConfirm"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("accountsEmpty")));
        QVERIFY(!m_window.item(QStringLiteral("accountRow-1003")));
        QVERIFY(m_window.shown(QStringLiteral("accountsAddUnavailable")));
        QCOMPARE(m_window.controller->session()->user.userId, QStringLiteral("1003"));
    }

    // A failed load offers "Try again" to the keyboard; a long name takes two
    // lines and ends in an ellipsis; screenshots in dark and Arabic.
    void loadErrorLongNamesAndScreenshots()
    {
        openSignedIn(QStringLiteral("ada"));
        m_window.root->changeThemeMode(QStringLiteral("light"));
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/user/connected-accounts"}, {"status", 503},
                {"body", QJsonObject{{"status", "error"}, {"message", "Accounts are resting."}}}});
        openDialog();
        QVERIFY(m_window.shown(QStringLiteral("accountsLoadError")));
        QCOMPARE(m_window.textOf(QStringLiteral("accountsLoadErrorText")), QStringLiteral("Accounts are resting."));
        QTRY_VERIFY(m_window.focused(QStringLiteral("accountsRetry")));
        saveShot(QStringLiteral("accounts-error-light"));
        m_window.root->changeThemeMode(QStringLiteral("dark"));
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
        m_window.key(Qt::Key_Space);
        QTRY_VERIFY(m_window.shown(QStringLiteral("accountRow-1004")));
        m_window.view->grabWindow();
        QQuickItem *label = inRow("1004", "accountLabel");
        QCOMPARE(label->property("lineCount").toInt(), 2);
        QVERIFY(label->property("truncated").toBool());
        QCOMPARE(inRow("1004", "accountSubtitle")->property("text").toString(), QStringLiteral("long@parlohaus.test"));
        saveShot(QStringLiteral("accounts-list-dark"));
        typeInto(QStringLiteral("accountIdentifier"), QStringLiteral("bruno"));
        saveShot(QStringLiteral("accounts-add-form-dark"));

        // Arabic mirrors the dialog; its texts stay English.
        m_window.root->changeLanguage(QStringLiteral("ar"));
        m_window.root->changeThemeMode(QStringLiteral("light"));
        QTRY_VERIFY(m_window.item(QStringLiteral("accountsClose"))->mapToScene(QPointF(0, 0)).x()
            < m_window.item(QStringLiteral("accountsTitle"))->mapToScene(QPointF(0, 0)).x());
        QCOMPARE(m_window.textOf(QStringLiteral("accountsTitle")), QStringLiteral("Accounts"));
        saveShot(QStringLiteral("accounts-list-ar-light"));
    }
};

PARLOHAUS_TEST_ALONE(ConnectedAccountsViewTest)

#include "ConnectedAccountsViewTest.moc"
