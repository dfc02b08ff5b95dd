/*
 * Checks what AuthSessionStore leaves in the preferences file and in the keychain when a session
 * is saved, cleared or read back, including values of the wrong form and a keychain that fails.
 * Each test builds its own AuthFixture and a store over it, and runs the store's tasks to their
 * end with runTask. The checks then look past the store at the raw settings, the file's bytes or
 * the keychain's contents, so a store that merely agrees with itself does not pass.
 */
#include "AuthTestSupport.h"
#include "support/TestSupport.h"

// The session's part of the preferences: the token lives only in the
// keychain, the rest in the preferences file.
class AuthSessionStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void theTokenNeverReachesThePreferencesFile()
    {
        AuthFixture fx;
        AuthSessionStore store(fx.preferences.get(), fx.secrets);
        const AuthSession session = sampleSession(QStringLiteral("very-secret-token-123"));
        QVERIFY(runTask(store.saveSession(session)));
        // QSettings writes lazily. Without the sync the file could still lack everything, and
        // searching it for the token would prove nothing.
        fx.settings->sync();
        const QByteArray file = fx.fileBytes();
        // Shows that the session did reach the file, as the search for the token would also pass
        // on an empty one.
        QVERIFY(file.contains("auth_session"));
        QVERIFY2(!file.contains("very-secret-token-123"), file.constData());
        QVERIFY(!fx.settings->contains(QStringLiteral("auth_token")));
        QCOMPARE(fx.secrets->contents().value(QStringLiteral("auth_token")), QStringLiteral("very-secret-token-123"));

        // The read goes through new settings and preferences over the same file. The first store
        // was given the preferences that are destroyed here, so it must not be used after this
        // line.
        fx.reopen();
        AuthSessionStore again(fx.preferences.get(), fx.secrets);
        const auto read = runTask(again.authSession());
        QVERIFY(read);
        QCOMPARE(*read, session);
    }

    void aTokenLeftByAnOlderVersionIsRemoved()
    {
        AuthFixture fx;
        fx.preferences->writeValue(QStringLiteral("auth_token"), QStringLiteral("plain-old-token"));
        AuthSessionStore store(fx.preferences.get(), fx.secrets);
        QVERIFY(runTask(store.saveSession(sampleSession("t"))));
        fx.settings->sync();
        QVERIFY(!fx.fileBytes().contains("plain-old-token"));

        // The save has already removed the first copy, so the old token is planted again to test
        // clearSession by itself.
        fx.preferences->writeValue(QStringLiteral("auth_token"), QStringLiteral("plain-old-token"));
        runTask(store.clearSession());
        fx.settings->sync();
        QVERIFY(!fx.fileBytes().contains("plain-old-token"));
    }

    void clearKeepsTheRememberFlag()
    {
        AuthFixture fx;
        AuthSessionStore store(fx.preferences.get(), fx.secrets);
        // False is told apart from an absent flag because the reading is an optional: had
        // clearSession dropped the flag, the last check would see nullopt.
        store.setRememberSession(false);
        runTask(store.saveSession(sampleSession("t")));
        runTask(store.clearSession());
        QVERIFY(!runTask(store.authSession()));
        QVERIFY(fx.secrets->contents().isEmpty());
        QCOMPARE(store.rememberSession(), std::optional<bool>(false));
    }

    void storedValuesOfTheWrongForm_data()
    {
        QTest::addColumn<QVariant>("session");
        QTest::newRow("empty text") << QVariant(QString());
        QTest::newRow("not JSON") << QVariant(QStringLiteral("{broken"));
        QTest::newRow("a JSON list") << QVariant(QStringLiteral("[1,2]"));
        QTest::newRow("no user") << QVariant(QStringLiteral(R"({"auth_state":{}})"));
        QTest::newRow("a number") << QVariant(42);
    }
    void storedValuesOfTheWrongForm()
    {
        QFETCH(QVariant, session);
        AuthFixture fx;
        // With a token in the keychain, a missing session can only be due to the stored value.
        runTask(fx.secrets->write(QStringLiteral("auth_token"), QStringLiteral("t")));
        fx.settings->setValue(QStringLiteral("auth_session"), session);
        AuthSessionStore store(fx.preferences.get(), fx.secrets);
        QVERIFY(!runTask(store.authSession()));
    }

    void rememberFlagReading_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected"); // -1 nothing, 0 false, 1 true
        // An invalid QVariant makes the test leave the key unset.
        QTest::newRow("absent") << QVariant() << -1;
        QTest::newRow("true") << QVariant(true) << 1;
        QTest::newRow("false") << QVariant(false) << 0;
        QTest::newRow("text of another kind") << QVariant(QStringLiteral("maybe")) << -1;
        QTest::newRow("number") << QVariant(3) << -1;
    }
    void rememberFlagReading()
    {
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        AuthFixture fx;
        if (value.isValid())
            fx.settings->setValue(QStringLiteral("remember_session"), value);
        fx.settings->sync();
        fx.reopen();
        AuthSessionStore store(fx.preferences.get(), fx.secrets);
        const std::optional<bool> read = store.rememberSession();
        // Folds the optional into one int so that a single column covers three results: nullopt
        // gives -1, false 0 and true 1.
        QCOMPARE(read ? int(*read) : -1, expected);
    }

    // A token the keychain does not keep leaves no half of the session behind,
    // and marks an older token for removal.
    void aTokenTheKeychainDoesNotKeepStoresNothing_data()
    {
        QTest::addColumn<int>("fault"); // 0 no keychain, 1 refused, 2 no answer
        QTest::newRow("no keychain") << 0;
        QTest::newRow("refused") << 1;
        QTest::newRow("no answer") << 2;
    }
    void aTokenTheKeychainDoesNotKeepStoresNothing()
    {
        QFETCH(int, fault);
        AuthFixture fx;
        AuthSessionStore store(fx.preferences.get(), fx.secrets);
        QVERIFY(runTask(store.saveSession(sampleSession("older"))));
        // A stalled keychain gives no answer, so only the time limit can end that save; 20 ms
        // keeps the row short.
        fx.secrets->setTimeLimit(std::chrono::milliseconds(20));
        // Each row turns on one fault and leaves the other two off: fault 1 gives false, true,
        // false.
        fx.secrets->setUnavailable(fault == 0);
        fx.secrets->setFailWrites(fault == 1);
        fx.secrets->setStalled(fault == 2);
        QVERIFY(!runTask(store.saveSession(sampleSession("t"))));
        QVERIFY(!fx.settings->contains(QStringLiteral("auth_session")));
        QVERIFY(store.removalPending());
        QVERIFY(!runTask(store.authSession()));
    }
};

PARLOHAUS_TEST(AuthSessionStoreTest)
#include "AuthSessionStoreTest.moc"
