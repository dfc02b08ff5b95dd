/*
 * Starts the real program as a child process with a chosen configuration and checks its exit code
 * and error output. runHost() builds a controlled environment, waits for the end and returns an
 * Outcome, which the tests compare with the expected message. The path of the program comes from
 * PARLOHAUS_HOST_BINARY; without it, initTestCase() skips the whole class.
 */
#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// The program refuses to start half-configured: one clear message naming the
// file and the field, and a non-zero exit, before any window shows.
class HostConfigurationTest : public QObject
{
    Q_OBJECT

private:
    struct Outcome
    {
        int exitCode;
        QString stderrText;
    };

    Outcome runHost(const QStringList &arguments, const QString &envConfig = QString())
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child inherits the environment of the test run. A configuration set there would
        // otherwise reach the tests that expect none.
        env.remove(QStringLiteral("PARLOHAUS_CONFIG"));
        if (!envConfig.isEmpty())
            env.insert(QStringLiteral("PARLOHAUS_CONFIG"), envConfig);
        // Lets the program start on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("PARLOHAUS_HOST_BINARY"), arguments);
        // A program that accepted its configuration would keep running, so the wait is limited to
        // 20 seconds. The -1 returned then is also non-zero; it is the message check that fails
        // such a run, because this text contains none of the expected messages.
        if (!process.waitForFinished(20'000)) {
            process.kill();
            process.waitForFinished();
            return {-1, QStringLiteral("the program did not exit")};
        }
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PARLOHAUS_HOST_BINARY"))
            QSKIP("PARLOHAUS_HOST_BINARY is not set");
    }

    void refusesBadConfiguration_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing signing secret")
            << QByteArray("{\"origin\":\"https://a.test\",\"credential\":\"c\",\"endpoints\":{}}")
            << "missing field \"signatureSeed\"";
        QTest::newRow("not json") << QByteArray("nope") << "not valid JSON";
        // The required fields are all present, so the complaint can only come from the certificate
        // path, which names a file that does not exist.
        QTest::newRow("missing ca file") << QByteArray(
            "{\"origin\":\"https://a.test\",\"credential\":\"c\","
            "\"signatureSeed\":\"s\",\"endpoints\":{},\"caFile\":\"/no/ca.pem\"}")
                                         << "caFile";
    }
    void refusesBadConfiguration()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("client.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes the buffered bytes to disk before the child process reads the file.
        file.close();
        const Outcome outcome = runHost({QStringLiteral("--config"), path});
        QVERIFY2(outcome.exitCode != 0, qPrintable(outcome.stderrText));
        QVERIFY2(outcome.stderrText.contains(message), qPrintable(outcome.stderrText));
    }

    void refusesMissingFileFromEnvironment()
    {
        const Outcome outcome = runHost({}, QStringLiteral("/nonexistent/parlohaus.json"));
        QVERIFY(outcome.exitCode != 0);
        QVERIFY2(outcome.stderrText.contains("/nonexistent/parlohaus.json"), qPrintable(outcome.stderrText));
    }

    void refusesNoConfigurationAtAll()
    {
        // Neither an argument nor the variable is given, so the message has to name the variable
        // that the user can set.
        const Outcome outcome = runHost({});
        QVERIFY(outcome.exitCode != 0);
        QVERIFY2(outcome.stderrText.contains("PARLOHAUS_CONFIG"), qPrintable(outcome.stderrText));
    }
};

PARLOHAUS_TEST(HostConfigurationTest)
#include "HostConfigurationTest.moc"
