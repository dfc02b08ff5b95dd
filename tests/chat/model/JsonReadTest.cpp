/*
 * Pins down how loosely typed JSON values are read as text, flags, integers, objects, lists and
 * media addresses. The data-driven tests parse one small object per row and run several readers
 * over the same key, so a row shows where the readers agree and where they differ. The later tests
 * turn to MessageFields, first on one mixed object and then against plain QJsonObject lookups
 * while the key lists keep changing. The fixtures are written with single quotes, which strict
 * JSON does not allow, so they go through ChatTest::parse.
 */
#include "chat/model/JsonRead.h"
#include "chat/ChatTestSupport.h"
#include "chat/model/MessageFields.h"
#include "support/TestSupport.h"

using namespace JsonRead;

// The reading forms over one key "v" of a small object.
class JsonReadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ChatTest::installOrigin(); }
    void cleanupTestCase() { ApiRuntimeConfig::clear(); }

    // Qt Test runs forms() once per row. No row holds a real 7, so a 7 in the integer column means
    // that no integer was read and the default came back.
    void forms_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("loose");
        QTest::addColumn<qint64>("integerOr7");
        QTest::addColumn<bool>("hasOptional");
        // json | text form | loose boolean | integer (default 7) | optional text present
        QTest::newRow("absent") << QByteArray("{}") << "" << false << qint64(7) << false;
        // An explicit null reads exactly like a missing key, even for the optional text.
        QTest::newRow("null") << QByteArray("{'v':null}") << "" << false << qint64(7) << false;
        QTest::newRow("number 12") << QByteArray("{'v':12}") << "12" << false << qint64(12) << true;
        // 1 counts as true while 12 above does not: the loose boolean is not a "non-zero" test.
        QTest::newRow("number 1") << QByteArray("{'v':1}") << "1" << true << qint64(1) << true;
        QTest::newRow("number 0") << QByteArray("{'v':0}") << "0" << false << qint64(0) << true;
        // A fraction is not cut down to 2; it counts as no integer, while its text form is still
        // available.
        QTest::newRow("fraction") << QByteArray("{'v':2.5}") << "2.5" << false << qint64(7) << true;
        QTest::newRow("negative") << QByteArray("{'v':-3}") << "-3" << false << qint64(-3) << true;
        // This is 2^53 + 1, which a double cannot hold. Read through a double it would turn into
        // 9007199254740992, so the row fails if either the text or the integer path takes that
        // way.
        QTest::newRow("big id exact") << QByteArray("{'v':9007199254740993}") << "9007199254740993" << false
                                      << qint64(9007199254740993) << true;
        // Above the qint64 maximum of 9223372036854775807, so the integer falls back to the
        // default while the text keeps all its digits.
        QTest::newRow("too big") << QByteArray("{'v':'99999999999999999999'}") << "99999999999999999999" << false
                                 << qint64(7) << true;
        QTest::newRow("huge double") << QByteArray("{'v':1e300}") << "1e+300" << false << qint64(7) << true;
        QTest::newRow("signed text") << QByteArray("{'v':'+42'}") << "+42" << false << qint64(42) << true;
        // Padding spoils an integer, but the loose boolean ignores it: ' YES ' two rows down is
        // still true.
        QTest::newRow("padded text") << QByteArray("{'v':' 4 '}") << " 4 " << false << qint64(7) << true;
        QTest::newRow("sign only") << QByteArray("{'v':'-'}") << "-" << false << qint64(7) << true;
        QTest::newRow("text yes") << QByteArray("{'v':' YES '}") << " YES " << true << qint64(7) << true;
        QTest::newRow("text true") << QByteArray("{'v':'True'}") << "True" << true << qint64(7) << true;
        QTest::newRow("text on") << QByteArray("{'v':'on'}") << "on" << false << qint64(7) << true;
        QTest::newRow("text 1") << QByteArray("{'v':'1'}") << "1" << true << qint64(1) << true;
        // A JSON boolean has a text form and a loose value, but it is not taken as the integer 1.
        QTest::newRow("bool true") << QByteArray("{'v':true}") << "true" << true << qint64(7) << true;
        QTest::newRow("bool false") << QByteArray("{'v':false}") << "false" << false << qint64(7) << true;
        // Containers read as their compact JSON text, and they count as present for the optional
        // text.
        QTest::newRow("object") << QByteArray("{'v':{'a':1}}") << "{\"a\":1}" << false << qint64(7) << true;
        QTest::newRow("array") << QByteArray("{'v':[1]}") << "[1]" << false << qint64(7) << true;
        // An empty string gives the same text as null, yet it is present. Only optionalText tells
        // the two apart here.
        QTest::newRow("empty text") << QByteArray("{'v':''}") << "" << false << qint64(7) << true;
    }

    void forms()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        QFETCH(bool, loose);
        QFETCH(qint64, integerOr7);
        QFETCH(bool, hasOptional);
        const QJsonObject o = ChatTest::parse(json);
        QCOMPARE(JsonRead::text(o, u"v"), text);
        // Compared with the same column as text(), so ids are not trimmed either: ' 4 ' stays " 4
        // ".
        QCOMPARE(idText(o, u"v"), text);
        QCOMPARE(looseBool(o, u"v"), loose);
        QCOMPARE(integer(o, u"v", 7), integerOr7);
        // value_or(7) brings the optional form to the same default, so one column checks that both
        // readers accept the same values.
        QCOMPARE(optionalInteger(o, u"v").value_or(7), integerOr7);
        QCOMPARE(optionalText(o, u"v").has_value(), hasOptional);
    }

    void integerBounds()
    {
        QCOMPARE(parseDecimalInteger(u"9223372036854775807"), std::optional<qint64>(9223372036854775807LL));
        // The minimum comes from numeric_limits because C++ has no negative literals:
        // 9223372036854775808 would have to fit a qint64 before the minus is applied, and it does
        // not.
        QCOMPARE(
            parseDecimalInteger(u"-9223372036854775808"), std::optional<qint64>(std::numeric_limits<qint64>::min()));
        // One past the maximum has to be reported as no value instead of wrapping round to a
        // negative number.
        QCOMPARE(parseDecimalInteger(u"9223372036854775808"), std::nullopt);
        QCOMPARE(parseDecimalInteger(u""), std::nullopt);
        QCOMPARE(parseDecimalInteger(u"1 2"), std::nullopt);
    }

    void listsAndObjects()
    {
        const QJsonObject o = ChatTest::parse("{'list':[{'a':1},2,'x',null,{'b':2}],'text':'x','obj':{'k':1}}");
        QCOMPARE(objectList(o, u"list").size(), 2); // non-objects skipped
        QCOMPARE(objectList(o, u"missing").size(), 0);
        // A missing list is empty, but a value of the wrong kind throws, so a malformed answer is
        // not mistaken for an empty one.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, objectList(o, u"text"));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, requiredObject(o, u"list"));
        QCOMPARE(requiredObject(o, u"missing"), QJsonObject());
        QCOMPARE(requiredObject(o, u"obj").value("k").toInt(), 1);
        // object() and optionalObject() are the lenient forms: the same text value that they turn
        // into "nothing" would be an error for a required object.
        QCOMPARE(object(o, u"text"), QJsonObject());
        QVERIFY(!optionalObject(o, u"text"));
    }

    void firstNonBlankOfKeys()
    {
        const QJsonObject o = ChatTest::parse("{'a':'  ','b':null,'c':' x ','d':'y'}");
        // The blank 'a' and the null 'b' are passed over, then ' x ' wins and comes back trimmed;
        // 'd' is not needed.
        QCOMPARE(firstNonBlank(o, {u"a", u"b", u"c", u"d"}), QStringLiteral("x"));
        QCOMPARE(firstNonBlank(o, {u"a", u"b"}), QString());
        QVERIFY(!optionalFirstNonBlank(o, {u"a", u"missing"}));
    }

    void mediaAddresses_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("resolved"); // mediaUrl; "-" for absent
        QTest::addColumn<QString>("asSent"); // safeAddress; "-" for absent
        QTest::newRow("relative path") << QByteArray("{'v':'/media/a.png'}") << "https://site.test/media/a.png"
                                       << "/media/a.png";
        // mediaUrl puts a path without a leading slash under the origin's root, while safeAddress
        // hands it back as it was sent.
        QTest::newRow("no leading slash") << QByteArray("{'v':'media/a.png'}") << "https://site.test/media/a.png"
                                          << "media/a.png";
        // The address has a host of its own, so just the https scheme is added and site.test plays
        // no part.
        QTest::newRow("scheme-relative") << QByteArray("{'v':'//cdn.test/a.png'}") << "https://cdn.test/a.png"
                                         << "//cdn.test/a.png";
        QTest::newRow("absolute http") << QByteArray("{'v':'http://cdn.test/a.png'}") << "http://cdn.test/a.png"
                                       << "http://cdn.test/a.png";
        // The word NULL in any such text stands for no picture in mediaUrl; safeAddress does not
        // know that rule and passes it on.
        QTest::newRow("null text") << QByteArray("{'v':'NULL'}") << "-"
                                   << "NULL";
        QTest::newRow("blank") << QByteArray("{'v':'  '}") << "-"
                               << "  ";
        // This row and the next two carry schemes other than http and https, which both readers
        // turn into "absent".
        QTest::newRow("file scheme") << QByteArray("{'v':'file:///etc/passwd'}") << "-"
                                     << "-";
        QTest::newRow("javascript") << QByteArray("{'v':'javascript:alert(1)'}") << "-"
                                    << "-";
        QTest::newRow("data uri") << QByteArray("{'v':'data:image/png;base64,AAAA'}") << "-"
                                  << "-";
        // The scheme is recognised whatever its case, and the address keeps its spelling.
        QTest::newRow("upper-case https") << QByteArray("{'v':'HTTPS://cdn.test/a'}") << "HTTPS://cdn.test/a"
                                          << "HTTPS://cdn.test/a";
        QTest::newRow("number") << QByteArray("{'v':12}") << "https://site.test/12"
                                << "12";
    }

    void mediaAddresses()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, resolved);
        QFETCH(QString, asSent);
        const QJsonObject o = ChatTest::parse(json);
        // No row expects "-" as a real address, so it can stand for an empty optional. mediaUrl
        // takes the raw JSON value, safeAddress the text already read from it.
        QCOMPARE(mediaUrl(o.value(u"v")).value_or(QStringLiteral("-")), resolved);
        QCOMPARE(safeAddress(optionalText(o, u"v")).value_or(QStringLiteral("-")), asSent);
    }

    // The field table takes exactly its own keys, wherever they stand among
    // others; a key that looks like one of them (same length, same first,
    // middle and last letters) is passed over.
    void fieldTableFindsItsKeysOnly()
    {
        // 'messagE_id' differs from the real key in one middle letter, and the nested
        // 'message_id':9 sits in another object. Neither may replace the outer ' 5 '.
        const QJsonObject json = ChatTest::parse("{'zzz':1,'messagE_id':'near','message_id':' 5 ','time':null,"
                                                 "'user_name':'ada','unknown':{'message_id':9},'story_id':7,"
                                                 "'reactions':{'like':2},'':'empty key'}");
        MessageFields fields(json);
        QCOMPARE(fields.text(MessageKey::messageId), QStringLiteral(" 5 "));
        QCOMPARE(fields.trimmedText(MessageKey::messageId), QStringLiteral("5"));
        QCOMPARE(fields.text(MessageKey::userName), QStringLiteral("ada"));
        QCOMPARE(fields.optionalInteger(MessageKey::storyId), std::optional<qint64>(7));
        QCOMPARE(fields.object(MessageKey::reactions).value("like").toInt(), 2);
        QVERIFY(!fields.present(MessageKey::time)); // null counts as absent
        QVERIFY(!fields.optionalText(MessageKey::time));
        QVERIFY(!fields.present(MessageKey::conversationId));
        QCOMPARE(fields.text(MessageKey::conversationId), QString());
        // A value set in place of a key reads as that key's.
        fields.set(MessageKey::userName, QJsonValue(12));
        // Unlike the null it replaces, an empty string counts as present.
        fields.set(MessageKey::time, QString());
        QCOMPARE(fields.text(MessageKey::userName), QStringLiteral("12"));
        QVERIFY(fields.present(MessageKey::time));
        QCOMPARE(fields.text(MessageKey::messageId), QStringLiteral(" 5 "));
    }

    // The table learns the key lists it meets: objects whose lists share a
    // start, extend one another, branch in the middle or hold no key of the
    // set, read one after another and again, each read as its own keys; so
    // do objects of many lists, past the point where the table starts over.
    void fieldTableOverChangingKeyLists()
    {
        // Near misses stand beside real keys: 'tim' is a prefix of 'time', 'user_ix' is as long as
        // 'user_id', and 'user_näme' has as many characters as 'user_name' but more UTF-8 bytes.
        const QStringList objects{
            "{'message_id':'1','time':'09:00','user_id':'7'}",
            "{'message_id':'2','time':'09:01'}",
            "{'message_id':'3','time':'09:02','user_id':'8','user_name':'bruno'}",
            "{'image':'https://x/i.png','message_id':'4','time':'09:03','user_id':'9'}",
            "{'message_id':'5','tim':'x','user_id':'10'}",
            "{'message_id':'6','time':'09:05','user_ix':'no','user_name':'ada'}",
            "{'message_id':'7','time':'09:06','user_näme':'no','user_name':'elif'}",
            "{'other':1,'more':[1,2]}",
            "{}",
            "{'message_id':'8','time':'09:07','user_id':'11'}",
        };
        // The plain QJsonObject lookup is the reference: for each key of the table, presence and
        // value must match what the object itself says.
        const auto check = [](const QJsonObject &json) {
            const MessageFields fields(json);
            // Turning the index into a MessageKey relies on the enumerators running from 0 to size
            // - 1 without gaps.
            for (std::size_t i = 0; i < MessageFields::size; ++i) {
                const auto key = MessageKey(i);
                const QJsonValue expected = json.value(MessageFields::name(key));
                QCOMPARE(fields.present(key), JsonRead::isPresent(expected));
                if (JsonRead::isPresent(expected))
                    QCOMPARE(fields.value(key), expected);
            }
        };
        for (int round = 0; round < 3; ++round) {
            for (const QString &text : objects) {
                check(ChatTest::parse(text.toUtf8()));
                // A failing QCOMPARE returns from the lambda alone, so the loop has to ask for the
                // failure itself and name the object that caused it.
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QStringLiteral("round %1: %2").arg(round).arg(text)));
            }
        }
        // Each object adds 12 names of its own, extra_0_0 to extra_399_11, so 4800 unknown keys
        // pass through beside the two known ones.
        for (int n = 0; n < 400; ++n) {
            QJsonObject json{{"message_id", QString::number(n)}, {"user_name", "ada"}};
            for (int k = 0; k < 12; ++k)
                json.insert(QStringLiteral("extra_%1_%2").arg(n).arg(k), k);
            check(json);
            if (QTest::currentTestFailed())
                return;
        }
        // A list from the first part is read once more, to show that the flood of new lists did
        // not spoil it.
        check(ChatTest::parse(objects.first().toUtf8()));
    }
};

PARLOHAUS_TEST(JsonReadTest)
#include "JsonReadTest.moc"
