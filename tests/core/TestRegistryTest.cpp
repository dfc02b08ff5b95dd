#include "support/TestSupport.h"

#include <QProcess>

// Two classes that run only when named: one skips in initTestCase as a test
// does when a piece of the machine is missing, the other has one test.
class SkippingProbe : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QSKIP("the probe's missing piece"); }
    void never() { QFAIL("a skipped class runs no test"); }
};
PARLOHAUS_TEST_ALONE(SkippingProbe)

class CountingProbe : public QObject
{
    Q_OBJECT
private slots:
    void runs() { }
};
PARLOHAUS_TEST_ALONE(CountingProbe)

// The shared test main: a skip stays in its own class, and under CI a skip
// fails the run.
class TestRegistryTest : public QObject
{
    Q_OBJECT

    struct Run
    {
        int exitCode = -1;
        QString output;
    };

    static Run runProbes(const QString &ci)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CI"), ci);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("-only"), QStringLiteral("SkippingProbe,CountingProbe")});
        if (!process.waitForFinished(60'000))
            return {};
        return {process.exitCode(), QString::fromUtf8(process.readAll())};
    }

private slots:
    void aSkipStaysInItsClass()
    {
        const Run run = runProbes(QStringLiteral("false"));
        QVERIFY2(run.output.contains(QLatin1String("SKIP   : SkippingProbe::initTestCase()")), qPrintable(run.output));
        QVERIFY2(run.output.contains(QLatin1String("PASS   : CountingProbe::runs()")), qPrintable(run.output));
        QCOMPARE(run.exitCode, 0);
    }

    void underCiASkipFailsTheRun()
    {
        const Run run = runProbes(QStringLiteral("true"));
        QVERIFY2(run.output.contains(QLatin1String("missing piece of this machine: SkippingProbe (1)")),
            qPrintable(run.output));
        QCOMPARE(run.exitCode, 1);
    }
};
PARLOHAUS_TEST(TestRegistryTest)

#include "TestRegistryTest.moc"
