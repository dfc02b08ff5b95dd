/*
 * Checks that secrets survive in the real system keychain and that session tokens stay out of the
 * settings file. The tests climb from the bare KeychainSecretStore to AuthSessionStore and then to
 * a full AuthController. A restart is played by dropping the objects and reopening the fixture, so
 * what is found afterwards was really stored. Keychain entries outlive the process, so each test
 * ends by removing its own.
 */
#include "AuthTestSupport.h"
#include "support/TestSupport.h"

#include <QProcessEnvironment>

// The system keychain through QtKeychain. Runs under its own session bus
// with an unlocked keyring (the tst_auth_keychain CTest entry).
class KeychainTest : public QObject
{
    Q_OBJECT

    const QString service = QStringLiteral("Parlohaus Keychain Test");

private slots:
    // A skip in initTestCase() skips all tests of the class, so an ordinary run does not touch the
    // user's keychain.
    void initTestCase()
    {
        if (QProcessEnvironment::systemEnvironment().value(QStringLiteral("PARLOHAUS_KEYCHAIN_TEST")).isEmpty())
            QSKIP("needs a private session bus with an unlocked keyring: run by tst_auth_keychain");
    }

    void secretsRoundTrip()
    {
        KeychainSecretStore store(service);
        // An earlier run may have left an entry behind. Removing one that is not there must work
        // too, as the double removal below shows.
        runTask(store.remove(QStringLiteral("auth_token")));
        QVERIFY(!runTask(store.read(QStringLiteral("auth_token"))));
        runTask(store.write(QStringLiteral("auth_token"), QStringLiteral("first")));
        // A second write replaces the value.
        runTask(store.write(QStringLiteral("auth_token"), QStringLiteral("second")));
        QCOMPARE(runTask(store.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("second")));
        runTask(store.remove(QStringLiteral("auth_token")));
        runTask(store.remove(QStringLiteral("auth_token")));
        QVERIFY(!runTask(store.read(QStringLiteral("auth_token"))));
    }

    void aSessionSurvivesARestart()
    {
        AuthFixture fx;
        auto keychain = std::make_shared<KeychainSecretStore>(service);
        const AuthSession session = sampleSession(QStringLiteral("keychain-token-42"));
        {
            // The inner scope ends this store before the restart.
            AuthSessionStore store(fx.preferences.get(), keychain);
            QVERIFY(runTask(store.saveSession(session)));
        }
        // QSettings may hold changes back. Without the sync the next check could pass merely
        // because nothing had been written yet.
        fx.settings->sync();
        QVERIFY(!fx.fileBytes().contains("keychain-token-42"));
        fx.reopen();
        AuthSessionStore store(fx.preferences.get(), std::make_shared<KeychainSecretStore>(service));
        QCOMPARE(runTask(store.authSession()), std::optional<AuthSession>(session));
        runTask(store.clearSession());
        QVERIFY(!runTask(store.authSession()));
        // Clearing the session has to delete the token in the keychain as well, not just the saved
        // user data.
        QVERIFY(!runTask(keychain->read(AuthSessionStore::tokenSecretKey)));
    }

    // An account switch against the devserver: the switched token is what
    // the keychain holds, and the next start is signed in as that account.
    void aSwitchedSessionIsInTheKeychain()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver fixture (PARLOHAUS_CONFIG)");
        DevServer::control(QStringLiteral("reset"));
        AuthFixture fx;
        // Used for both starts, so the second controller is wired just like the first.
        const auto newController = [&] {
            return new AuthController(new AuthApi,
                new AuthSessionStore(fx.preferences.get(), std::make_shared<KeychainSecretStore>(service)));
        };
        std::unique_ptr<AuthController> controller(newController());
        QVERIFY(runTask(controller->signIn(QStringLiteral("ada"), QStringLiteral("parlohaus-demo"), true)));
        const QString oldToken = controller->session()->token;
        QVERIFY(runTask(controller->switchAccount(QStringLiteral("1003"))));
        const QString token = controller->session()->token;
        // If the tokens were equal, the keychain check below could not tell whether the switch was
        // saved.
        QVERIFY(token != oldToken);
        KeychainSecretStore keychain(service);
        QCOMPARE(runTask(keychain.read(AuthSessionStore::tokenSecretKey)), std::optional<QString>(token));
        fx.settings->sync();
        QVERIFY(!fx.fileBytes().contains(token.toUtf8()));

        // The controller goes first, because its session store was given a pointer to the
        // fixture's preferences.
        controller.reset();
        fx.reopen();
        controller.reset(newController());
        runTask(controller->restoreSession());
        QCOMPARE(controller->status(), AuthStatus::authenticated);
        QCOMPARE(controller->session()->user.userId, QStringLiteral("1003"));
        runTask(controller->signOut());
        QVERIFY(!runTask(keychain.read(AuthSessionStore::tokenSecretKey)));
    }
};

PARLOHAUS_TEST_ALONE(KeychainTest)
#include "KeychainTest.moc"
