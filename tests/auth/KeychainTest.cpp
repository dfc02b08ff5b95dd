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
    void initTestCase()
    {
        if (QProcessEnvironment::systemEnvironment().value(QStringLiteral("PARLOHAUS_KEYCHAIN_TEST")).isEmpty())
            QSKIP("needs a private session bus with an unlocked keyring: run by tst_auth_keychain");
    }

    void secretsRoundTrip()
    {
        KeychainSecretStore store(service);
        runTask(store.remove(QStringLiteral("auth_token")));
        QVERIFY(!runTask(store.read(QStringLiteral("auth_token"))));
        runTask(store.write(QStringLiteral("auth_token"), QStringLiteral("first")));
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
            AuthSessionStore store(fx.preferences.get(), keychain);
            QVERIFY(runTask(store.saveSession(session)));
        }
        fx.settings->sync();
        QVERIFY(!fx.fileBytes().contains("keychain-token-42"));
        fx.reopen();
        AuthSessionStore store(fx.preferences.get(), std::make_shared<KeychainSecretStore>(service));
        QCOMPARE(runTask(store.authSession()), std::optional<AuthSession>(session));
        runTask(store.clearSession());
        QVERIFY(!runTask(store.authSession()));
        QVERIFY(!runTask(keychain->read(AuthSessionStore::tokenSecretKey)));
    }
};

PARLOHAUS_TEST_ALONE(KeychainTest)
#include "KeychainTest.moc"
