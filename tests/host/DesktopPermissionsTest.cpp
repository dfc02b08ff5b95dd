/*
 * Checks how the four DesktopPermissions calls turn a raw channel reply into a camera or
 * microphone status. A data row pairs one MethodResult with the status name expected for it; the
 * test puts a handler on the permissions channel that gives this reply to whatever is asked, runs
 * the calls in turn and compares the status texts and the method names received. The handler stays
 * on the channel after the MethodChannel object that set it is gone, so cleanup has to clear it
 * between tests.
 */
#include "core/DesktopPermissions.h"
#include "core/DesktopChannels.h"
#include "support/TestSupport.h"

Q_DECLARE_METATYPE(MethodResult)

// The UI side's reading of the host's permission answers.
class DesktopPermissionsTest : public QObject
{
    Q_OBJECT

private slots:
    // The handler set in reading() refers to that function's local list, so it must not stay on
    // the channel once the function has returned. Qt Test runs cleanup after a failed test too.
    void cleanup() { MethodChannel(DesktopChannels::permissions).setMethodCallHandler({}); }

    void reading_data()
    {
        QTest::addColumn<MethodResult>("reply");
        QTest::addColumn<QString>("status");
        const auto text = [](const char *word) { return MethodResult::success(QString::fromLatin1(word)); };
        QTest::newRow("granted") << text("granted") << "granted";
        QTest::newRow("blanks around") << text(" granted ") << "granted";
        QTest::newRow("denied") << text("denied") << "denied";
        QTest::newRow("restricted") << text("restricted") << "restricted";
        QTest::newRow("not determined") << text("notDetermined") << "notDetermined";
        QTest::newRow("unsupported") << text("unsupported") << "unsupported";
        // Words are matched whole and by case once the blanks around them are gone: " granted "
        // reads as granted, but "Granted" and "authorized" both read as unsupported.
        QTest::newRow("other word") << text("authorized") << "unsupported";
        QTest::newRow("case differs") << text("Granted") << "unsupported";
        QTest::newRow("no value") << MethodResult::success() << "unsupported";
        QTest::newRow("not a text") << MethodResult::success(3) << "unsupported";
        QTest::newRow("error reply") << MethodResult::error("x", "y") << "unsupported";
        QTest::newRow("not implemented") << MethodResult::notImplemented() << "unsupported";
    }
    // Every one of the four calls reads a reply the same way.
    void reading()
    {
        QFETCH(MethodResult, reply);
        QFETCH(QString, status);
        QStringList methods;
        MethodChannel(DesktopChannels::permissions)
            .setMethodCallHandler([reply, &methods](const MethodCall &call, MethodChannel::Reply answer) {
                // The calls send no arguments. A failed check returns from the lambda before the
                // answer is given.
                QVERIFY(!call.arguments.isValid());
                methods << call.method;
                answer(reply);
            });
        QCOMPARE(statusText(runTask(DesktopPermissions::cameraStatus())), "DesktopCameraPermissionStatus." + status);
        QCOMPARE(statusText(runTask(DesktopPermissions::requestCamera())), "DesktopCameraPermissionStatus." + status);
        QCOMPARE(
            statusText(runTask(DesktopPermissions::microphoneStatus())), "DesktopMicrophonePermissionStatus." + status);
        QCOMPARE(statusText(runTask(DesktopPermissions::requestMicrophone())),
            "DesktopMicrophonePermissionStatus." + status);
        // One entry for each call, in the order made above, so a call that asks twice or uses
        // another's method name shows up here.
        QCOMPARE(methods,
            QStringList({"getCameraPermissionStatus", "requestCameraPermission", "getMicrophonePermissionStatus",
                "requestMicrophonePermission"}));
    }

    void missingHandlerReadsUnsupported()
    {
        QCOMPARE(runTask(DesktopPermissions::requestCamera()), DesktopCameraPermissionStatus::Unsupported);
        QCOMPARE(runTask(DesktopPermissions::microphoneStatus()), DesktopMicrophonePermissionStatus::Unsupported);
    }
};

PARLOHAUS_TEST(DesktopPermissionsTest)
#include "DesktopPermissionsTest.moc"
