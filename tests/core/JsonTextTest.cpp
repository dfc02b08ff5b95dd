/*
 * Checks the text jsonValueText gives for JSON values of several kinds, mainly numbers, which
 * QJsonValue hands out as doubles.
 */
#include "core/JsonText.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <limits>

class JsonTextTest : public QObject
{
    Q_OBJECT

private slots:
    void textForms_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole number") << QJsonValue(42) << "42";
        QTest::newRow("whole double") << QJsonValue(2.0) << "2";
        QTest::newRow("negative") << QJsonValue(-7) << "-7";
        QTest::newRow("fraction, shortest") << QJsonValue(0.1) << "0.1";
        // 2^53 + 1 has no exact double. The cast rounds it to the even neighbour, so the text ends
        // in 2 and not in 3.
        QTest::newRow("large id") << QJsonValue(double(9007199254740993LL)) << "9007199254740992";
        QTest::newRow("beyond 64 bits") << QJsonValue(1e300) << "1e+300";
        QTest::newRow("far negative") << QJsonValue(-1e300) << "-1e+300";
        // One more than the largest signed 64-bit integer, so it cannot go through that type. The
        // text has the shortest digits that give the same double, filled up with zeros, not the
        // exact ...775808.
        QTest::newRow("exactly 2^63") << QJsonValue(9223372036854775808.0) << "9223372036854776000";
        QTest::newRow("infinity") << QJsonValue(std::numeric_limits<double>::infinity()) << "inf";
        QTest::newRow("text") << QJsonValue(" a ") << " a ";
        QTest::newRow("bool") << QJsonValue(true) << "true";
        QTest::newRow("null") << QJsonValue() << "";
        // Objects and lists come out as compact JSON, without blanks or line breaks.
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << "{\"a\":1}";
        QTest::newRow("list") << QJsonValue(QJsonArray{1, "b"}) << "[1,\"b\"]";
    }
    void textForms()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(jsonValueText(value), text);
    }
};

PARLOHAUS_TEST(JsonTextTest)
#include "JsonTextTest.moc"
