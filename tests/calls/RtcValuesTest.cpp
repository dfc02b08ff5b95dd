// The call media settings of the client configuration and the relay's
// signal messages as the engine reads them.
#include "calls/RtcConfig.h"
#include "calls/engine/RtcSignallingClient.h"
#include "core/ApiConfig.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

namespace {

// Rows are written with single quotes so that the C++ strings need no escaping, and each one
// becomes a double quote before parsing. A value in a row can therefore hold no apostrophe. Text
// that does not parse yields an empty object here, not an error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

} // namespace

class RtcValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void readsTheConfiguration()
    {
        // The first address has blanks around it and is expected back without them, so padding in
        // the list is no reason to refuse an address.
        const RtcConfig config
            = RtcConfig::fromJson(json("{'testSources': true, 'iceAddresses': [' 127.0.0.1 ', '::1'],"
                                       "'stunServer': 'stun://stun.example:3478',"
                                       "'turnServer': 'turns://u:p@turn.example:5349',"
                                       "'signalPath': '/relay'}"));
        QVERIFY(config.testSources);
        QCOMPARE(config.iceAddresses, (QStringList{"127.0.0.1", "::1"}));
        QCOMPARE(config.stunServer, QStringLiteral("stun://stun.example:3478"));
        QCOMPARE(config.turnServer, QStringLiteral("turns://u:p@turn.example:5349"));
        QCOMPARE(config.signalPath, QStringLiteral("/relay"));

        // An empty object is a complete configuration, since a missing key falls back to its
        // default. The relay path is the one default checked here that is not empty or false.
        const RtcConfig defaults = RtcConfig::fromJson(QJsonObject());
        QVERIFY(!defaults.testSources);
        QVERIFY(defaults.iceAddresses.isEmpty());
        QVERIFY(defaults.stunServer.isEmpty());
        QCOMPARE(defaults.signalPath, QStringLiteral("/rtc-signal"));
    }

    void refusesAMalformedConfiguration_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("test sources as text") << "{'testSources': 'yes'}"
                                              << "rtc.testSources";
        QTest::newRow("addresses not a list") << "{'iceAddresses': '127.0.0.1'}"
                                              << "rtc.iceAddresses";
        QTest::newRow("a host name for an address") << "{'iceAddresses': ['localhost']}"
                                                    << "rtc.iceAddresses";
        QTest::newRow("stun over http") << "{'stunServer': 'http://stun.example'}"
                                        << "rtc.stunServer";
        // The scheme alone is not enough: nothing follows the colon, so there is no host to reach.
        QTest::newRow("turn without host") << "{'turnServer': 'turn:'}"
                                           << "rtc.turnServer";
        QTest::newRow("relative relay path") << "{'signalPath': 'rtc'}"
                                             << "rtc.signalPath";
        // This path starts with a slash like the accepted "/relay", so only the query can be the
        // reason for refusing it.
        QTest::newRow("relay path with a query") << "{'signalPath': '/rtc?x=1'}"
                                                 << "rtc.signalPath";
    }
    // Each row breaks one setting. The parser has to throw ConfigError, and returning normally
    // fails the row.
    void refusesAMalformedConfiguration()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        try {
            RtcConfig::fromJson(json(text.toUtf8().constData()));
            QFAIL("a malformed configuration was accepted");
        } catch (const ConfigError &error) {
            // The quotes belong to the search: the message has to name the setting as
            // "rtc.stunServer", so that whoever reads it knows which entry to correct.
            QVERIFY2(error.text().contains(QStringLiteral("\"%1\"").arg(field)), qPrintable(error.text()));
        }
    }

    void readsTheRelaysSignals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("described"); // kind, then sdp or candidate/mline
        QTest::newRow("offer") << "{'kind': 'offer', 'sdp': 'v=0'}" << true << "offer v=0";
        // The kind is read without regard to case or surrounding blanks, and " ANSWER " is written
        // back as "answer".
        QTest::newRow("answer, kind in capitals") << "{'kind': ' ANSWER ', 'sdp': 'v=0'}" << true << "answer v=0";
        QTest::newRow("candidate") << "{'kind': 'candidate', 'candidate': 'c1', 'mline': 1}" << true
                                   << "candidate c1/1";
        // A line index sent as text is accepted too: '0' is read as the number 0.
        QTest::newRow("mline as text") << "{'kind': 'candidate', 'candidate': 'c1', 'mline': '0'}" << true
                                       << "candidate c1/0";
        QTest::newRow("offer without sdp") << "{'kind': 'offer'}" << false << "";
        QTest::newRow("empty sdp") << "{'kind': 'offer', 'sdp': ''}" << false << "";
        QTest::newRow("sdp not text") << "{'kind': 'answer', 'sdp': 5}" << false << "";
        QTest::newRow("candidate without mline") << "{'kind': 'candidate', 'candidate': 'c1'}" << false << "";
        // 64 is refused while 0 and 1 pass in the rows above.
        QTest::newRow("mline out of range") << "{'kind': 'candidate', 'candidate': 'c1', 'mline': 64}" << false << "";
        QTest::newRow("negative mline") << "{'kind': 'candidate', 'candidate': 'c1', 'mline': -1}" << false << "";
        QTest::newRow("unknown kind") << "{'kind': 'bye'}" << false << "";
    }
    void readsTheRelaysSignals()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, described);
        const std::optional<RtcSignal> signal = RtcSignal::fromJson(json(text.toUtf8().constData()));
        QCOMPARE(signal.has_value(), valid);
        // A refused message has nothing more to compare, so the rows marked false end here with an
        // empty description.
        if (!signal)
            return;
        // The kind is taken from the written form, which gives its name as text and checks the
        // writer along with the reader.
        const QString kind = signal->toJson().value("kind").toString();
        // Only a candidate has a line index. Candidate c1 with mline 1 becomes "candidate c1/1",
        // while an offer with "v=0" becomes "offer v=0".
        const QString what = signal->kind == RtcSignal::Kind::candidate
            ? QStringLiteral("%1 %2/%3").arg(kind, signal->candidate).arg(signal->mline)
            : QStringLiteral("%1 %2").arg(kind, signal->sdp);
        QCOMPARE(what, described);
        // What toJson writes must be readable by fromJson and come out the same, since both ends
        // of a call use this form.
        QCOMPARE(RtcSignal::fromJson(signal->toJson())->toJson(), signal->toJson());
    }
};

PARLOHAUS_TEST(RtcValuesTest)
#include "RtcValuesTest.moc"
