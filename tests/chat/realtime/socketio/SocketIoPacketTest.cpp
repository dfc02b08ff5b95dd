/*
 * Checks the text codecs of both protocol layers without a connection: Socket.IO packets, the
 * Engine.IO frames that wrap them, and the handshake sent when a connection opens. Valid packets
 * are decoded, compared field by field, then encoded and decoded again, so one table covers both
 * directions. Malformed packets must give an error text and no packet. The json() helper turns
 * decoded payloads into text, which lets a table row state the expected payload as a plain string.
 */
#include "chat/realtime/socketio/SocketIoPacket.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

using namespace SocketIo;

namespace {
QString json(const QJsonValue &value)
{
    // Inside an array an undefined value would turn into null, and a packet without a payload
    // could not be told from one that carries null.
    if (value.isUndefined())
        return QStringLiteral("undefined");
    // QJsonDocument takes only an array or object at the top level, so a bare value is wrapped and
    // the brackets are cut off again: "no" becomes ["no"], and dropping the first and last byte
    // gives "no".
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}
} // namespace

class SocketIoPacketTest : public QObject
{
    Q_OBJECT

private slots:
    void decodesValidPackets_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("nsp");
        QTest::addColumn<qint64>("id"); // -1: none
        QTest::addColumn<QString>("data");
        // The LL suffix is needed: QTest requires the type of a row value to match its column, and
        // qint64 is long long, not int. Objects are written with their keys in sorted order,
        // because QJsonObject prints them that way.
        QTest::newRow("event") << R"(2["hello",1,{"a":"b"}])" << 2 << "/" << -1LL << R"(["hello",1,{"a":"b"}])";
        QTest::newRow("event with id") << R"(212["q"])" << 2 << "/" << 12LL << R"(["q"])";
        // After type 2 the namespace runs up to the comma, then come the id 7 and the payload.
        // Without a namespace the id follows the type directly: 212["q"] is type 2 with id 12.
        QTest::newRow("namespace") << R"(2/chat,7["x"])" << 2 << "/chat" << 7LL << R"(["x"])";
        // Id 0 is a real id, so a missing one needs another mark in this table, -1.
        QTest::newRow("ack") << "30[]" << 3 << "/" << 0LL << "[]";
        QTest::newRow("ack with args") << R"(39["ok",{"n":2}])" << 3 << "/" << 9LL << R"(["ok",{"n":2}])";
        QTest::newRow("connect reply") << R"(0{"sid":"abc"})" << 0 << "/" << -1LL << R"({"sid":"abc"})";
        QTest::newRow("connect plain") << "0" << 0 << "/" << -1LL << "undefined";
        QTest::newRow("disconnect") << "1" << 1 << "/" << -1LL << "undefined";
        QTest::newRow("connect error object") << R"(4{"message":"no"})" << 4 << "/" << -1LL << R"({"message":"no"})";
        QTest::newRow("connect error text") << R"(4"no")" << 4 << "/" << -1LL << R"("no")";
        QTest::newRow("binary event") << R"(51-["f",{"_placeholder":true,"num":0}])" << 5 << "/" << -1LL
                                      << R"(["f",{"_placeholder":true,"num":0}])";
        QTest::newRow("unicode") << QString::fromUtf8(R"(2["t","héllo ✓"])") << 2 << "/" << -1LL
                                 << QString::fromUtf8(R"(["t","héllo ✓"])");
    }
    void decodesValidPackets()
    {
        QFETCH(QString, frame);
        QFETCH(int, type);
        QFETCH(QString, nsp);
        QFETCH(qint64, id);
        QFETCH(QString, data);
        const DecodeResult result = decodePacket(frame);
        QVERIFY2(result.packet, qPrintable(result.error));
        QCOMPARE(int(result.packet->type), type);
        QCOMPARE(result.packet->nsp, nsp);
        QCOMPARE(result.packet->id.value_or(-1), id);
        QCOMPARE(json(result.packet->data), data);
        // What we encode reads back the same.
        const DecodeResult again = decodePacket(encodePacket(*result.packet));
        QVERIFY(again.packet);
        QCOMPARE(json(again.packet->data), data);
        QCOMPARE(again.packet->id.value_or(-1), id);
        QCOMPARE(again.packet->nsp, nsp);
    }

    void refusesMalformedPackets_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::newRow("empty") << "";
        QTest::newRow("unknown type") << R"(9["a"])";
        QTest::newRow("letter type") << "x";
        QTest::newRow("event without payload") << "2";
        QTest::newRow("broken JSON") << R"(2["a")";
        QTest::newRow("trailing garbage") << R"(2["a"]x)";
        QTest::newRow("two values") << R"(2["a"],["b"])";
        QTest::newRow("event object") << R"(2{"a":1})";
        QTest::newRow("event empty array") << "2[]";
        QTest::newRow("event number name") << "2[1]";
        QTest::newRow("reserved name") << R"(2["disconnect"])";
        QTest::newRow("ack without id") << "3[1]";
        QTest::newRow("ack object") << R"(31{"a":1})";
        QTest::newRow("connect array") << "0[1]";
        QTest::newRow("disconnect payload") << "1{}";
        QTest::newRow("connect error number") << "44";
        // The id 123456789012345678 fits into 64 bits but exceeds 2^53, up to which a double holds
        // every whole number. The next row has 2^53 + 1 = 9007199254740993, the first one that a
        // double cannot hold.
        QTest::newRow("huge id") << R"(2123456789012345678["a"])";
        QTest::newRow("id beyond exact range") << R"(29007199254740993["a"])";
        QTest::newRow("binary without count") << R"(5-["a"])";
        QTest::newRow("binary without dash") << R"(51["a"])";
    }
    void refusesMalformedPackets()
    {
        QFETCH(QString, frame);
        const DecodeResult result = decodePacket(frame);
        QVERIFY(!result.packet);
        QVERIFY(!result.error.isEmpty());
    }

    void readsEngineFrames()
    {
        QVERIFY(!decodeEnginePacket(QString()));
        QVERIFY(!decodeEnginePacket(QStringLiteral("7")));
        QVERIFY(!decodeEnginePacket(QStringLiteral("a")));
        const auto ping = decodeEnginePacket(QStringLiteral("2probe"));
        QVERIFY(ping);
        QCOMPARE(ping->type, EngineType::Ping);
        QCOMPARE(ping->data, QStringLiteral("probe"));
        // The Engine.IO type is put in front: Message is 4, so 2["a"] becomes 42["a"].
        QCOMPARE(encodeEnginePacket(EngineType::Message, QStringLiteral("2[\"a\"]")), QStringLiteral("42[\"a\"]"));
    }

    void readsHandshake_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("valid");
        // The window is the sum of interval and timeout, 25000 + 20000 = 45000 ms. Rows that must
        // be refused hold 0, which is not compared.
        QTest::addColumn<int>("window");
        QTest::newRow("complete")
            << R"({"sid":"s1","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})" << true
            << 45000;
        QTest::newRow("no sid") << R"({"pingInterval":25000,"pingTimeout":20000})" << false << 0;
        QTest::newRow("empty sid") << R"({"sid":"","pingInterval":1,"pingTimeout":1})" << false << 0;
        QTest::newRow("interval text") << R"({"sid":"s","pingInterval":"25000","pingTimeout":20000})" << false << 0;
        QTest::newRow("zero interval") << R"({"sid":"s","pingInterval":0,"pingTimeout":20000})" << false << 0;
        QTest::newRow("negative timeout") << R"({"sid":"s","pingInterval":10,"pingTimeout":-1})" << false << 0;
        // 1e12 is a valid JSON number but far beyond the 2147483647 ms that an int timer interval
        // can hold.
        QTest::newRow("beyond a timer") << R"({"sid":"s","pingInterval":1e12,"pingTimeout":1})" << false << 0;
        QTest::newRow("not JSON") << "{sid" << false << 0;
        QTest::newRow("array") << "[]" << false << 0;
    }
    void readsHandshake()
    {
        QFETCH(QString, data);
        QFETCH(bool, valid);
        QFETCH(int, window);
        const auto handshake = decodeHandshake(data);
        QCOMPARE(bool(handshake), valid);
        if (handshake)
            QCOMPARE(handshake->pingIntervalMs + handshake->pingTimeoutMs, window);
    }
};

PARLOHAUS_TEST(SocketIoPacketTest)
#include "SocketIoPacketTest.moc"
