// The call views' rules: the page's status line and duration, the stage
// choice and the local tile's label, the screen-source tiles' texts, and the
// call history rows' status and kind.
#include "calls/CallViewRules.h"
#include "calls/ChatCallController.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"

#include <QJsonObject>

using namespace CallViewRules;

// Table-driven checks of functions that turn call state into texts and choices, with no server
// involved. Qt Test runs a slot once for each row its `_data` partner adds, and QFETCH reads the
// columns by name and exact type, so a column's declaration and its fetch must change together.
class CallViewRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. The expected texts are those of the fallback locale, so
    // another locale on the machine must not decide them.
    void initTestCase() { switchUiLocale(AppTranslations::fallbackLocale()); }

    void formatsDurations_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "00:00";
        // A negative duration is shown as zero, without a minus sign.
        QTest::newRow("negative") << -5 << "00:00";
        QTest::newRow("seconds") << 7 << "00:07";
        // 12 * 60 + 34 = 754.
        QTest::newRow("minutes") << 754 << "12:34";
        QTest::newRow("last before an hour") << 3599 << "59:59";
        // The hours field appears at exactly 3600 seconds; one second less is still 59 minutes and
        // 59 seconds in two fields.
        QTest::newRow("one hour") << 3600 << "01:00:00";
        QTest::newRow("hours") << 36000 + 61 << "10:01:01";
        // 360000 / 3600 = 100: hours grow to three digits and are neither cut nor turned into
        // days.
        QTest::newRow("a hundred hours") << 360000 << "100:00:00";
    }
    void formatsDurations()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatCallDuration(seconds), text);
    }

    void statusLinePerPhase_data()
    {
        QTest::addColumn<ChatCallPhase>("phase");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("remoteJoined");
        QTest::addColumn<QString>("text");
        using P = ChatCallPhase;
        QTest::newRow("incoming video") << P::incomingRinging << true << false << "Incoming video call";
        QTest::newRow("incoming audio") << P::incomingRinging << false << false << "Incoming audio call";
        QTest::newRow("outgoing") << P::outgoingRinging << true << false << "Calling…";
        // While connecting, the text depends on whether the other side has joined, which these two
        // rows tell apart.
        QTest::newRow("connecting, alone") << P::connecting << false << false << "Waiting for answer…";
        QTest::newRow("connecting, joined") << P::connecting << false << true << "Connecting media…";
        QTest::newRow("active video") << P::active << true << true << "Live now • 01:05";
        QTest::newRow("active audio") << P::active << false << true << "In call • 01:05";
        // Video and joined are both set here, yet the text mentions neither.
        QTest::newRow("ended") << P::ended << true << true << "Call ended";
        QTest::newRow("failed") << P::failed << false << false << "Call failed";
    }
    void statusLinePerPhase()
    {
        QFETCH(ChatCallPhase, phase);
        QFETCH(bool, video);
        QFETCH(bool, remoteJoined);
        QFETCH(QString, text);
        // The duration is fixed at 65 seconds, which the active rows show as 01:05; the other
        // phases leave it out.
        QCOMPARE(callStatusText(phase, video, remoteJoined, 65), text);
    }

    void videoStageNeedsAJoinedVideoCall()
    {
        using P = ChatCallPhase;
        // With the phase active or connecting, all three flags must hold. The first three refusals
        // below clear one flag each, and the last two keep every flag set, so the phase alone
        // refuses them.
        QVERIFY(showsVideoStage(true, P::active, true, true));
        QVERIFY(showsVideoStage(true, P::connecting, true, true));
        QVERIFY(!showsVideoStage(true, P::connecting, true, false)); // not joined yet: the audio stage
        QVERIFY(!showsVideoStage(true, P::active, false, true));
        QVERIFY(!showsVideoStage(false, P::active, true, true));
        QVERIFY(!showsVideoStage(true, P::outgoingRinging, true, true));
        QVERIFY(!showsVideoStage(true, P::ended, true, true));
    }

    void localTileLabels_data()
    {
        QTest::addColumn<bool>("sharing");
        QTest::addColumn<QString>("sourceLabel");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        // Without sharing, the source label "Editor" is ignored and the name is used. The initials
        // are its first two characters in upper case, so "bruno okafor" gives BR and not BO.
        QTest::newRow("the other party") << false << "Editor"
                                         << "bruno okafor"
                                         << "BR";
        QTest::newRow("one character") << false << ""
                                       << "b"
                                       << "B";
        QTest::newRow("blank name") << false << ""
                                    << "  "
                                    << "You";
        QTest::newRow("sharing a source") << true << "editor"
                                          << "Bruno"
                                          << "ED";
        // Sharing without a label does not fall back to the name, which would give BR.
        QTest::newRow("sharing, no label") << true << ""
                                           << "Bruno"
                                           << "SC";
        // The first letter takes two UTF-16 units. Cutting after two QChars would lose the "b", so
        // the initials must count whole characters: two characters, three QChars.
        QTest::newRow("outside the BMP") << false << "" << QString::fromUtf8("𝒜bc") << QString::fromUtf8("𝒜B");
    }
    void localTileLabels()
    {
        QFETCH(bool, sharing);
        QFETCH(QString, sourceLabel);
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(localTileInitials(localTileLabel(sharing, sourceLabel, name)), initials);
    }

    void screenSourceTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tileTitle");
        QTest::addColumn<QString>("subtitle");
        // The enum travels through the table as an int, and the test casts it back.
        const int window = int(RtcScreenSourceType::window);
        const int screen = int(RtcScreenSourceType::screen);
        // A window's title heads the tile, and the source name moves to the subtitle.
        QTest::newRow("window") << window << "Editor"
                                << "notes.txt" << false << "Window"
                                << "notes.txt"
                                << "Editor";
        // A name of one space counts as blank. With no title either, the tile is headed by the
        // kind and the source id, 42 in every row, and the subtitle turns generic.
        QTest::newRow("bare window") << window << " "
                                     << "" << false << "Window"
                                     << "Window 42"
                                     << "Application window";
        // For a screen the name heads the tile, and the subtitle follows the primary flag.
        QTest::newRow("primary screen") << screen << "DP-1"
                                        << "" << true << "Screen"
                                        << "DP-1"
                                        << "Primary display";
        QTest::newRow("other screen") << screen << ""
                                      << "" << false << "Screen"
                                      << "Screen 42"
                                      << "Display";
    }
    void screenSourceTexts()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(bool, primary);
        RtcScreenSource source;
        source.type = RtcScreenSourceType(type);
        source.sourceId = 42;
        source.sourceName = name;
        source.sourceTitle = title;
        source.primaryMonitor = primary;
        // QTEST compares with the named column directly, so the expected texts need no QFETCH.
        QTEST(screenSourceKindText(source), "kind");
        QTEST(ChatCallController::screenSourceLabel(source), "tileTitle");
        QTEST(screenSourceSubtitle(source), "subtitle");
    }

    void historyStatusAndKind_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("kind");
        // All of the flags given are true, so the row shows the precedence: missed is tested ahead
        // of answered.
        QTest::newRow("missed wins over answered")
            << QJsonObject{{"is_missed_call", true}, {"answered", true}, {"is_ingoing", true}} << "Missed"
            << "error"
            << "Incoming audio call";
        // The text "1" counts as true, just like a JSON true. The absent is_ingoing makes the call
        // outgoing.
        QTest::newRow("declined") << QJsonObject{{"declined", "1"}, {"is_video_call", true}} << "Declined"
                                  << "primary"
                                  << "Outgoing video call";
        QTest::newRow("answered") << QJsonObject{{"answered", "1"}, {"is_ingoing", true}, {"is_video_call", true}}
                                  << "Answered"
                                  << "success"
                                  << "Incoming video call";
        // An empty row reads all flags as false, which gives a ringing, outgoing audio call.
        QTest::newRow("none: ringing") << QJsonObject{} << "Ringing"
                                       << "primary"
                                       << "Outgoing audio call";
    }
    void historyStatusAndKind()
    {
        QFETCH(QJsonObject, row);
        // Built through fromJson, so the reading of the flags is tested along with the labels.
        const ChatCallHistoryEntry entry = ChatCallHistoryEntry::fromJson(row);
        QTEST(callHistoryStatusLabel(entry), "status");
        QTEST(callHistoryStatusRole(entry), "role");
        QTEST(callHistoryKindLabel(entry), "kind");
    }
};

PARLOHAUS_TEST(CallViewRulesTest)
#include "CallViewRulesTest.moc"
