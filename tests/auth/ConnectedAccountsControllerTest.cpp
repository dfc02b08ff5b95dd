// The connected-accounts calls of the session controller against the
// devserver: the answers and refusals, the token guard, the switch and its
// session, and switches that overlap or outlive the session.
#include "AuthTestSupport.h"
#include "auth/ConnectedAccountsDialogState.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {

const QString kPassword = QStringLiteral("parlohaus-demo");
const QString kSwitchPath = QStringLiteral("/user/connected-accounts/switch");

// What the accounts routes were sent since the last call.
QJsonArray accountRequests()
{
    // The clear flag empties the server's record as it is read. A test therefore calls this once
    // and drops the result before the steps whose requests it wants to count.
    return DevServer::control(QStringLiteral("accounts/requests"), QJsonObject{{"clear", true}})
        .value(QStringLiteral("requests"))
        .toArray();
}

// Requests of any kind the site saw to the accounts routes.
int accountsActivity()
{
    // Reading clears this record too, so each call counts only what came after the one before.
    const QJsonArray entries = DevServer::control(QStringLiteral("activity"), QJsonObject{{"clear", true}})
                                   .value(QStringLiteral("entries"))
                                   .toArray();
    int n = 0;
    for (const QJsonValue &e : entries)
        n += e.toObject().value("path").toString().contains(QLatin1String("connected-accounts")) ? 1 : 0;
    return n;
}

// No answer gives an empty list, so a comparison with the expected ids fails on a refused call
// without a separate check.
QStringList idsOf(const std::optional<ConnectedAccounts> &accounts)
{
    QStringList ids;
    if (accounts) {
        for (const ConnectedAccount &a : accounts->accounts())
            ids.append(a.userId());
    }
    return ids;
}

// Holds the next answer of a path back for a while.
void delayNext(const QString &path, int ms)
{
    // Affects the next matching request only, so it is set just before the call that is meant to
    // wait.
    DevServer::control(QStringLiteral("next"), QJsonObject{{"match", path}, {"delayMs", ms}});
}

// A question answered from a script.
class ScriptedQuestion : public ConnectedAccountsQuestion
{
public:
    // Declines unless a test sets it to true.
    bool answer = false;
    QStringList asked;
    QCoro::Task<bool> confirmAction(QString confirmLabel, QString message, QString title) override
    {
        // Joined as title, message and label, which is not the order of the arguments, so that one
        // string compares the whole question.
        asked.append(title + QLatin1Char('|') + message + QLatin1Char('|') + confirmLabel);
        co_return answer;
    }
};

} // namespace

// Runs the real controller and AuthApi against a server whose state outlives a single test. That
// is why init resets the server and builds a new fixture each time, and signedIn then makes the
// controller that the test works on.
class ConnectedAccountsControllerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuthFixture> m_fx;
    // Declared after the fixture so that it is destroyed before it: the controller's store was
    // given a pointer to the fixture's preferences.
    std::unique_ptr<AuthController> m_controller;

    // Replaces m_controller, so a pointer from an earlier call dangles after the next one. A
    // failed sign-in returns null for the caller to check, because QVERIFY returns without a value
    // and cannot stand in a function that has to return one.
    AuthController *signedIn(const QString &login, bool remember = true)
    {
        m_controller.reset(m_fx->newController(new AuthApi));
        if (!runTask(m_controller->signIn(login, kPassword, remember)))
            return nullptr;
        return m_controller.get();
    }

private slots:
    void init()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver fixture (PARLOHAUS_CONFIG)");
        // Tests change the links between accounts on the server, for example by connecting bruno,
        // and the ids expected elsewhere hold only from the reset state.
        DevServer::control(QStringLiteral("reset"));
        m_fx = std::make_unique<AuthFixture>();
    }
    void cleanup()
    {
        // The controller goes first, while the preferences its store was given still exist.
        m_controller.reset();
        m_fx.reset();
    }

    void loadClearsTheErrorWithoutNotifying()
    {
        AuthController *auth = signedIn(QStringLiteral("ada"));
        QVERIFY(auth);
        // Ada is the master and has no connection to give up, so this refusal is a simple way to
        // have an error in place before the load.
        QVERIFY(!runTask(auth->revokeConnection()));
        QVERIFY(auth->errorMessage());
        QSignalSpy changed(auth, &AuthController::changed);
        const std::optional<ConnectedAccounts> accounts = runTask(auth->loadConnectedAccounts());
        // The order counts: the master 1001 comes first, then the linked 1003.
        QCOMPARE(idsOf(accounts), (QStringList{"1001", "1003"}));
        QVERIFY(accounts->switchAccountsEnabled() && accounts->canAddAccount());
        QVERIFY(!auth->errorMessage());
        // The error is gone although the signal was not sent, so code that listens to changed
        // alone does not learn of it from a successful load.
        QCOMPARE(changed.size(), 0);
        QCOMPARE(auth->status(), AuthStatus::authenticated);
    }

    // Each call's refusal reaches the error text as the site worded it, with
    // a notification; the session stays as it was.
    void refusals_data()
    {
        QTest::addColumn<QString>("login");
        // Names a branch of the test below. "switch" is the final else, so a misspelt name would
        // run a switch as well.
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("text");
        QTest::newRow("add with a wrong password") << "ada"
                                                   << "add-wrong"
                                                   << "Invalid username or password.";
        QTest::newRow("add by a linked member") << "chiara"
                                                << "add"
                                                << "Only the master account can add more connected accounts.";
        QTest::newRow("revoke by the master") << "ada"
                                              << "revoke"
                                              << "This account is not connected to a master account.";
        QTest::newRow("remove by a linked member") << "chiara"
                                                   << "remove"
                                                   << "Only the master account can remove connected accounts.";
        QTest::newRow("switch to an account outside the group") << "ada"
                                                                << "switch"
                                                                << "You cannot switch to this account.";
    }
    void refusals()
    {
        QFETCH(QString, login);
        QFETCH(QString, call);
        QFETCH(QString, text);
        AuthController *auth = signedIn(login);
        QVERIFY(auth);
        // A copy, because the controller's own session could change during the call and the
        // comparison would then see the new value on both sides.
        const AuthSession before = *auth->session();
        QSignalSpy changed(auth, &AuthController::changed);
        // The calls answer with different types, so each is reduced to a bool before the common
        // checks; switchAccount gives one already.
        bool answered = false;
        if (call == QLatin1String("add-wrong"))
            answered = runTask(auth->connectAccount(QStringLiteral("bruno"), QStringLiteral("nope"))).has_value();
        else if (call == QLatin1String("add"))
            answered = runTask(auth->connectAccount(QStringLiteral("bruno"), kPassword)).has_value();
        else if (call == QLatin1String("revoke"))
            answered = runTask(auth->revokeConnection()).has_value();
        else if (call == QLatin1String("remove"))
            answered = runTask(auth->removeConnectedAccount(QStringLiteral("1003"))).has_value();
        else
            answered = runTask(auth->switchAccount(QStringLiteral("1002")));
        QVERIFY(!answered);
        QCOMPARE(auth->errorMessage(), std::optional<QString>(text));
        // Exactly one, so the start of a call must not send a notification of its own besides the
        // one for the refusal.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(*auth->session(), before);
        QCOMPARE(auth->status(), AuthStatus::authenticated);
    }

    void addRevokeAndRemove()
    {
        AuthController *ada = signedIn(QStringLiteral("ada"));
        QVERIFY(ada);
        // Drops what was recorded before, so that the list read below starts with the add.
        accountRequests();
        // The new link comes last although 1002 is less than 1003, so the list is not sorted by
        // id.
        QCOMPARE(idsOf(runTask(ada->connectAccount(QStringLiteral("bruno"), kPassword))),
            (QStringList{"1001", "1003", "1002"}));
        // The same id under both keys.
        QCOMPARE(idsOf(runTask(ada->removeConnectedAccount(QStringLiteral("1002")))), (QStringList{"1001", "1003"}));
        const QJsonArray sent = accountRequests();
        // Entry 0 is the add and entry 1 the removal, whose body is checked next.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(
            sent.at(1).toObject().value("body").toObject(), (QJsonObject{{"user_id", "1002"}, {"account_id", "1002"}}));

        // signedIn destroys the first controller, so ada must not be used from here on. Chiara is
        // the linked side, the one that can revoke.
        AuthController *chiara = signedIn(QStringLiteral("chiara"));
        QVERIFY(chiara);
        const std::optional<ConnectedAccounts> after = runTask(chiara->revokeConnection());
        // An answer with an empty list is a success and differs from no answer: once detached,
        // chiara belongs to no group.
        QVERIFY(after && after->isEmpty());
        QVERIFY(!chiara->errorMessage());
    }

    // Answers of the wrong shape, an unreadable answer and a stalled one end
    // in each call's own text.
    void fallbacks_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("load") << "load"
                              << "/user/connected-accounts"
                              << "Unable to load connected accounts.";
        QTest::newRow("add") << "add"
                             << "/user/connected-accounts/add"
                             << "Unable to connect this account.";
        QTest::newRow("revoke") << "revoke"
                                << "/user/connected-accounts/revoke"
                                << "Unable to revoke this account connection.";
        QTest::newRow("remove") << "remove"
                                << "/user/connected-accounts/remove"
                                << "Unable to remove this account.";
        QTest::newRow("switch") << "switch" << kSwitchPath << "Unable to switch to this account.";
    }
    void fallbacks()
    {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(QString, text);
        AuthController *auth = signedIn(QStringLiteral("ada"));
        QVERIFY(auth);
        const AuthSession before = *auth->session();
        // Reduces each call to whether it succeeded, so the same call can be made once for each
        // kind of bad answer. As in refusals, an unmatched name ends in the switch.
        const auto run = [&] {
            if (call == QLatin1String("load"))
                return runTask(auth->loadConnectedAccounts()).has_value();
            if (call == QLatin1String("add"))
                return runTask(auth->connectAccount(QStringLiteral("bruno"), kPassword)).has_value();
            if (call == QLatin1String("revoke"))
                return runTask(auth->revokeConnection()).has_value();
            if (call == QLatin1String("remove"))
                return runTask(auth->removeConnectedAccount(QStringLiteral("1003"))).has_value();
            return runTask(auth->switchAccount(QStringLiteral("1003")));
        };
        // The envelope reports success but holds a text in "data", so the failure arises only when
        // the accounts or the session are read from it. With an empty message there is no wording
        // from the site to show, which leaves the call's own text.
        const QJsonObject wrongData{{"status", "success"}, {"message", ""}, {"data", "text"}};
        DevServer::control("next", QJsonObject{{"match", path}, {"status", 200}, {"body", wrongData}});
        QVERIFY(!run());
        QCOMPARE(auth->errorMessage(), std::optional<QString>(text));
        // An answer that is no JSON object has the service's own text.
        DevServer::control("next", QJsonObject{{"match", path}, {"status", 502}, {"raw", "<html>bad gateway</html>"}});
        QVERIFY(!run());
        QCOMPARE(
            auth->errorMessage(), std::optional<QString>(QStringLiteral("The server returned an invalid response.")));
        // Neither bad answer may touch the session, not even for the switch, which replaces it
        // when it succeeds.
        QCOMPARE(*auth->session(), before);
    }

    void noSessionSendsNothing()
    {
        m_controller.reset(m_fx->newController(new AuthApi));
        AuthController *auth = m_controller.get();
        // The fixture is new and holds no session, so the restore ends signed out, which the last
        // check expects to remain so.
        runTask(auth->restoreSession());
        // Discards the activity up to here, so that the zero below speaks for the five calls
        // alone.
        accountsActivity();
        QSignalSpy changed(auth, &AuthController::changed);
        QVERIFY(!runTask(auth->loadConnectedAccounts()));
        QVERIFY(!runTask(auth->connectAccount(QStringLiteral("bruno"), kPassword)));
        QVERIFY(!runTask(auth->revokeConnection()));
        QVERIFY(!runTask(auth->removeConnectedAccount(QStringLiteral("1003"))));
        QVERIFY(!runTask(auth->switchAccount(QStringLiteral("1003"))));
        // One notification for each refused call, even though the error text is the same each
        // time.
        QCOMPARE(changed.size(), 5);
        QCOMPARE(auth->errorMessage(),
            std::optional<QString>(QStringLiteral("Missing session token. Please sign in again.")));
        QCOMPARE(accountsActivity(), 0);
        QCOMPARE(auth->status(), AuthStatus::signedOut);
    }

    // The switched session replaces the old one in place and is stored as a
    // sign-in's is: the token in the keychain only, never in the preferences.
    void switchLandsOnTheLinkedAccount_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembered") << true;
        QTest::newRow("not remembered") << false;
    }
    void switchLandsOnTheLinkedAccount()
    {
        QFETCH(bool, remember);
        AuthController *auth = signedIn(QStringLiteral("ada"), remember);
        QVERIFY(auth);
        const QString oldToken = auth->session()->token;
        // Leaves an error behind, so the check below shows that a successful switch clears it.
        QVERIFY(!runTask(auth->connectAccount(QStringLiteral("bruno"), QStringLiteral("nope"))));
        QSignalSpy changed(auth, &AuthController::changed);
        QVERIFY(runTask(auth->switchAccount(QStringLiteral("1003"))));
        // The new session and the cleared error are announced together in one signal, so a
        // listener does not see one without the other.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(auth->status(), AuthStatus::authenticated);
        QVERIFY(!auth->errorMessage());
        QVERIFY(!auth->pendingTwoFactor());
        const QString newToken = auth->session()->token;
        QVERIFY(!newToken.isEmpty() && newToken != oldToken);
        QCOMPARE(auth->session()->user.userId, QStringLiteral("1003"));
        QCOMPARE(auth->userName(), QStringLiteral("chiara"));
        // Asks the server whose token this is. A controller that took over the new user but kept a
        // token of the old account would fail here.
        QCOMPARE(runTask(auth->api()->fetchAuthState(newToken)).user.userId, QStringLiteral("1003"));

        // When not remembered, the keychain must hold no token; value() gives an empty string for
        // a missing key.
        QCOMPARE(m_fx->secrets->contents().value(AuthSessionStore::tokenSecretKey), remember ? newToken : QString());
        m_fx->settings->sync();
        const QByteArray file = m_fx->fileBytes();
        // The old token is searched for as well, since replacing a session must not leave the
        // earlier one in the file.
        QVERIFY(!file.contains(newToken.toUtf8()) && !file.contains(oldToken.toUtf8()));
        QVERIFY(!m_fx->settings->contains(AuthSessionStore::legacyTokenKey));
        // The session without its token belongs in the preferences only when the sign-in asked to
        // be remembered, and the switch has to carry that choice over.
        QCOMPARE(m_fx->settings->contains(AuthSessionStore::sessionKey), remember);

        // The next start is signed in as the switched account, or not at all.
        m_controller.reset();
        // The controller is already gone, so nothing uses the preferences that are destroyed here.
        m_fx->reopen();
        m_controller.reset(m_fx->newController(new AuthApi));
        runTask(m_controller->restoreSession());
        QCOMPARE(m_controller->status(), remember ? AuthStatus::authenticated : AuthStatus::signedOut);
        if (remember)
            QCOMPARE(m_controller->session()->user.userId, QStringLiteral("1003"));
    }

    void switchWithoutASessionKeepsTheOldOne()
    {
        AuthController *auth = signedIn(QStringLiteral("ada"));
        QVERIFY(auth);
        const AuthSession before = *auth->session();
        // Makes the site answer the switch without a session. There is then nothing to change over
        // to, so the controller has to report failure and leave the running session alone.
        DevServer::control(QStringLiteral("accounts"), QJsonObject{{"switch_without_session", true}});
        QVERIFY(!runTask(auth->switchAccount(QStringLiteral("1003"))));
        QCOMPARE(auth->errorMessage(),
            std::optional<QString>(QStringLiteral("The switched account session was not returned.")));
        QCOMPARE(*auth->session(), before);
        // The keychain is checked too: a token lost or replaced here would show only at the next
        // start, while the session in memory still looked right.
        QCOMPARE(m_fx->secrets->contents().value(AuthSessionStore::tokenSecretKey), before.token);
    }

    // Two switches started back to back end on the first: the second is
    // ignored while the first runs and never reaches the site.
    void theFirstOfTwoSwitchesWins()
    {
        AuthController *auth = signedIn(QStringLiteral("ada"));
        QVERIFY(auth);
        // Makes 1002 a permitted target. Otherwise the site would refuse the second switch anyway,
        // and its failure would say nothing about the overlap.
        QVERIFY(runTask(auth->connectAccount(QStringLiteral("bruno"), kPassword)));
        accountRequests();
        // 300 ms holds the first switch open while the second is tried.
        delayNext(kSwitchPath, 300);
        std::optional<bool> first;
        // The lambda captures nothing and takes its data as arguments, because the closure is a
        // temporary that dies with this statement while the coroutine still waits. Arguments are
        // copied into the coroutine's frame, whereas captures would dangle after the first
        // suspension.
        auto firstRun = [](AuthController *c, std::optional<bool> *out) -> QCoro::Task<void> {
            *out = co_await c->switchAccount(QStringLiteral("1003"));
        }(auth, &first);
        // The task runs up to its first wait as soon as it is called, so the flag is already set
        // although nothing has awaited it.
        QVERIFY(auth->switchingAccount());
        QSignalSpy changed(auth, &AuthController::changed);
        QVERIFY(!runTask(auth->switchAccount(QStringLiteral("1002"))));
        // The ignored switch returns false but sends no notification, unlike a refusal by the
        // site.
        QCOMPARE(changed.size(), 0);
        QTRY_VERIFY(first.has_value());
        QVERIFY(*first);
        QVERIFY(!auth->switchingAccount());
        QCOMPARE(auth->session()->user.userId, QStringLiteral("1003"));
        // The record was cleared before the first switch, so a count of 1 means that the second
        // sent no request.
        QCOMPARE(accountRequests().size(), 1);
    }

    // A sign-out while the switch waits wins: the late answer is dropped and
    // its token is not stored.
    void aSwitchAnsweredAfterSignOutIsDropped()
    {
        AuthController *auth = signedIn(QStringLiteral("ada"));
        QVERIFY(auth);
        delayNext(kSwitchPath, 300);
        std::optional<bool> result;
        auto run = [](AuthController *c, std::optional<bool> *out) -> QCoro::Task<void> {
            *out = co_await c->switchAccount(QStringLiteral("1003"));
        }(auth, &result);
        // The sign-out runs to its end while the answer to the switch is still held back.
        runTask(auth->signOut());
        // Watches only from after the sign-out, whose own notification would otherwise be counted;
        // the late answer must add none.
        QSignalSpy changed(auth, &AuthController::changed);
        QTRY_VERIFY(result.has_value());
        QVERIFY(!*result);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(auth->status(), AuthStatus::signedOut);
        QVERIFY(!auth->session());
        QVERIFY(!auth->errorMessage());
        // Memory alone would not show a late save: a token or session stored after the sign-out
        // would sign the user in again at the next start.
        QVERIFY(m_fx->secrets->contents().isEmpty());
        QVERIFY(!runTask(auth->store()->authSession()));
    }

    // The dialog's state over the real controller: its questions, and the
    // rows' buttons while a switch runs.
    void dialogQuestionsAndBusyRows()
    {
        AuthController *auth = signedIn(QStringLiteral("ada"));
        QVERIFY(auth);
        QVERIFY(runTask(auth->connectAccount(QStringLiteral("bruno"), kPassword)));
        int switched = 0;
        // The callback only counts here, which shows when the dialog reports a finished switch and
        // how often.
        ConnectedAccountsDialogState state(auth, [&switched] { ++switched; });
        ScriptedQuestion question;
        state.setQuestion(&question);
        runTask(state.loadAccounts());
        QCOMPARE(state.bodyKind(), QStringLiteral("list"));
        // Index 0 is the master 1001, index 1 the linked 1003, and index 2 is bruno, who was
        // connected last. The rows below rely on this order.
        const ConnectedAccount chiara = state.accounts()->accounts().at(1);
        QCOMPARE(chiara.userId(), QStringLiteral("1003"));

        accountRequests();
        // The scripted answer is still false, so both questions are asked and declined, and no
        // request may follow.
        runTask(state.confirmRemove(chiara));
        runTask(state.confirmRevoke(chiara));
        QCOMPARE(question.asked,
            (QStringList{R"(Remove account|Remove "Chiara Ferri" from connected accounts?|Remove)",
                R"(Revoke connection|Detach "Chiara Ferri" from the master account?|Revoke)"}));
        QCOMPARE(accountRequests().size(), 0);

        // While the switch runs, no row can switch or be removed.
        ConnectedAccountListModel *rows = state.accountRows();
        delayNext(kSwitchPath, 300);
        // The task is kept and not awaited, so the rows can be read while the answer is held back.
        auto run = state.switchTo(chiara);
        QCOMPARE(state.busyAccountId(), QStringLiteral("1003"));
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex at = rows->index(row);
            QVERIFY(!rows->data(at, ConnectedAccountListModel::SwitchEnabledRole).toBool());
            QVERIFY(!rows->data(at, ConnectedAccountListModel::RemoveEnabledRole).toBool());
            // Only row 1, the target of the switch, shows as busy; the others are merely disabled.
            QCOMPARE(rows->data(at, ConnectedAccountListModel::SwitchBusyRole).toBool(), row == 1);
        }
        // A question would now be answered with yes, so only the running switch can stop this
        // removal, not a declined question.
        question.answer = true;
        runTask(state.confirmRemove(state.accounts()->accounts().at(2)));
        // Waits for the callback, after which the session must be the new one and the dialog
        // hidden.
        QTRY_COMPARE(switched, 1);
        QCOMPARE(auth->session()->user.userId, QStringLiteral("1003"));
        QVERIFY(!state.shown());
        // The removal asked nothing and sent nothing.
        QCOMPARE(question.asked.size(), 2);
        // The one request is the switch itself.
        QCOMPARE(accountRequests().size(), 1);
    }

    // A refused switch leaves the dialog open with the site's text and its
    // rows usable again; a switch that ends after the dialog closed still
    // replaces the session, but the closed dialog runs no reload.
    void dialogSwitchEndings()
    {
        AuthController *auth = signedIn(QStringLiteral("ada"));
        QVERIFY(auth);
        int switched = 0;
        ConnectedAccountsDialogState state(auth, [&switched] { ++switched; });
        runTask(state.loadAccounts());
        const ConnectedAccount chiara = state.accounts()->accounts().at(1);
        ConnectedAccountListModel *rows = state.accountRows();

        // Replaces one answer only, so the second switch further down reaches the real route and
        // can succeed.
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", kSwitchPath}, {"status", 403},
                {"body", QJsonObject{{"status", "error"}, {"message", "Switching is paused."}}}});
        runTask(state.switchTo(chiara));
        QCOMPARE(state.error(), QStringLiteral("Switching is paused."));
        // The busy id has to be cleared on failure as well as on success, or the rows would stay
        // disabled in a dialog that is still open.
        QVERIFY(state.shown() && !state.switching() && state.busyAccountId().isEmpty());
        QVERIFY(rows->data(rows->index(1), ConnectedAccountListModel::SwitchEnabledRole).toBool());
        // A refused switch keeps the loaded list, so the user can choose again without another
        // load.
        QCOMPARE(idsOf(state.accounts()), (QStringList{"1001", "1003"}));
        QCOMPARE(switched, 0);
        QCOMPARE(auth->session()->user.userId, QStringLiteral("1001"));

        delayNext(kSwitchPath, 300);
        auto run = state.switchTo(chiara);
        QVERIFY(auth->switchingAccount());
        // Closes the dialog while the answer is held back. The controller carries the switch on
        // its own, so it goes on without the dialog.
        state.dialogClosed();
        // Waits on the controller's flag, because the callback of a closed dialog does not run and
        // so cannot mark the end.
        QTRY_VERIFY(!auth->switchingAccount());
        QCOMPARE(auth->session()->user.userId, QStringLiteral("1003"));
        QCOMPARE(switched, 0);
    }
};

PARLOHAUS_TEST(ConnectedAccountsControllerTest)
#include "ConnectedAccountsControllerTest.moc"
