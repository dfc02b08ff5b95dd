/*
 * Exercises the API logger without a network: LogCapture collects the printed records, and the
 * redaction and pretty-print helpers are called directly. Records are compared as exact strings,
 * final newline included, so a change in layout shows up here. A slot ending in _data fills a
 * table, and Qt Test runs the slot of the same name once per row. The on/off state sits behind
 * static calls and outlives a test, which is why cleanup switches logging off again.
 */
#include "core/ApiLogger.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

class ApiLoggerTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test and data row, also when one failed. Switching off prints
    // a record of its own, so it is done only when logging is on.
    void cleanup()
    {
        if (ApiLogger::enabled())
            ApiLogger::setEnabled(false);
    }

    void offPrintsOnlyTheSwitchRecord()
    {
        // The capture must exist before the switch call, or the DISABLED record would be missed
        // and the list below would come out empty.
        LogCapture capture;
        ApiLogger::setEnabled(false);
        ApiLogger::logRequest({{"Accept", "application/json"}}, "GET", "https://s.test/a");
        ApiLogger::logResponse("{}", "GET", 200, "https://s.test/a");
        ApiLogger::logError("boom", "GET", "", "https://s.test/a");
        logAppDebug("bootstrap:start");
        // Comparing the whole list proves that the four log calls in between printed nothing, not
        // merely that the switch record came first.
        QCOMPARE(capture.records(), QStringList{"[API LOGGER] DISABLED\n"});
        ApiLogger::setEnabled(true);
        QCOMPARE(capture.records().last(), QStringLiteral("[API LOGGER] ENABLED\n"));
    }

    void redactsHeaders_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("logged");
        // The value put in is "secret-looking", with no scheme word, yet "Bearer ***" is expected:
        // the prefix follows from the header name and is not copied from the value.
        QTest::newRow("authorization any case") << QByteArray("AuThorization") << QByteArray("Bearer ***");
        QTest::newRow("api key upper case") << QByteArray("X-API-KEY") << QByteArray("***");
        QTest::newRow("signature") << QByteArray("x-signature") << QByteArray("***");
        QTest::newRow("session token") << QByteArray("x-auth-token") << QByteArray("***");
        QTest::newRow("timestamp kept") << QByteArray("x-timestamp") << QByteArray("secret-looking");
        QTest::newRow("accept kept") << QByteArray("Accept") << QByteArray("secret-looking");
    }
    void redactsHeaders()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, logged);
        const ApiHeaders redacted = ApiLogger::redactHeaders({{name, "secret-looking"}});
        QCOMPARE(redacted.size(), 1);
        // Matching ignores case but the name is handed back as written, so "AuThorization" stays
        // "AuThorization" while its value is masked.
        QCOMPARE(redacted.first().first, name);
        QCOMPARE(redacted.first().second, logged);
    }

    void sensitiveKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("sensitive");
        for (const char *key : {"password", "new_Password", "refresh_token", "two_factor_key", "api_key",
                 "client_secret", "x_signature", "receipt", "RESET_CODE", "flow_id", "code_verifier", "code_challenge",
                 "handoff_code", "authorization_url", "confirm"})
            QTest::newRow(key) << QString::fromLatin1(key) << true;
        // Near misses that must stay readable: "receipt" is masked but "receipts" is not,
        // "confirm" but not "confirmed", and "RESET_CODE" although neither "code" nor "reset" is
        // masked alone. A plain substring match on those words would fail here.
        for (const char *key : {"username_email", "device_name", "receipts", "confirmed", "code", "reset"})
            QTest::newRow(key) << QString::fromLatin1(key) << false;
    }
    void sensitiveKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, sensitive);
        QCOMPARE(ApiLogger::isSensitiveKey(key), sensitive);
    }

    void redactsNestedBodies()
    {
        // Puts secrets at the top level, in an inner object and in an object inside an array, so
        // redaction has to descend through both containers.
        const QJsonObject body{
            {"username_email", "ada@parlohaus.test"},
            {"password", "hunter2"},
            {"device_name", "Kovrat Parlohaus"},
            {"nested",
                QJsonObject{{"refresh_token", "r1"},
                    {"items", QJsonArray{QJsonObject{{"secret_answer", "blue"}}, QJsonObject{{"label", "ok"}}}}}},
        };
        const QJsonObject redacted = ApiLogger::redactBody(body).toObject();
        QCOMPARE(redacted.value("username_email").toString(), QStringLiteral("ada@parlohaus.test"));
        QCOMPARE(redacted.value("device_name").toString(), QStringLiteral("Kovrat Parlohaus"));
        QCOMPARE(redacted.value("password").toString(), QStringLiteral("***"));
        const QJsonObject nested = redacted.value("nested").toObject();
        QCOMPARE(nested.value("refresh_token").toString(), QStringLiteral("***"));
        QCOMPARE(
            nested.value("items").toArray().at(0).toObject().value("secret_answer").toString(), QStringLiteral("***"));
        QCOMPARE(nested.value("items").toArray().at(1).toObject().value("label").toString(), QStringLiteral("ok"));

        // A JSON text is decoded and redacted; a non-JSON text stays as it is.
        const QJsonValue fromText
            = ApiLogger::redactBody(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
        QCOMPARE(fromText.toObject().value("password").toString(), QStringLiteral("***"));
        QCOMPARE(
            ApiLogger::redactBody(QStringLiteral("<html>oops</html>")).toString(), QStringLiteral("<html>oops</html>"));
        // A bare number has no key to judge it by, so it comes back unchanged.
        QCOMPARE(ApiLogger::redactBody(QJsonValue(7)).toInt(), 7);
    }

    void prettyPrints_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("printed");
        // A default QJsonValue is null. The plain literals fit the QString column because Qt Test
        // turns a const char * into a QString.
        QTest::newRow("null") << QJsonValue() << "null";
        QTest::newRow("empty map") << QJsonValue(QJsonObject()) << "{}";
        QTest::newRow("empty list") << QJsonValue(QJsonArray()) << "[]";
        QTest::newRow("text") << QJsonValue("multipart file=a.png") << "\"multipart file=a.png\"";
        // Each level indents by two spaces, and empty containers stay on one line as the rows
        // above show.
        QTest::newRow("nested") << QJsonValue(QJsonObject{{"a", QJsonArray{1, true}}, {"b", QJsonObject{{"c", 1.5}}}})
                                << "{\n  \"a\": [\n    1,\n    true\n  ],\n  \"b\": {\n    \"c\": 1.5\n  }\n}";
    }
    void prettyPrints()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, printed);
        QCOMPARE(ApiLogger::prettyPrint(value), printed);
    }

    void recordFormats()
    {
        LogCapture capture;
        ApiLogger::setEnabled(true);
        ApiLogger::logRequest({{"Accept", "application/json"}, {"x-api-key", "k"}}, "GET", "https://s.test/a");
        // The body arrives as JSON text with "status" first. QJsonObject keeps its keys sorted, so
        // the expected record prints "data" first.
        ApiLogger::logResponse("{\"status\":\"success\",\"data\":{\"token\":\"t\"}}", "POST", 200, "https://s.test/b");
        ApiLogger::logError("boom", "AUTH", "", "signin");
        logAppDebug("auth:signin:start", QJsonObject{{"password", "p"}});
        const QStringList records = capture.records();
        // Four calls make five records, because the ENABLED record from the switch takes index 0
        // and the others start at 1.
        QCOMPARE(records.size(), 5);
        QCOMPARE(records.at(1),
            QStringLiteral("[API REQUEST]\nmethod: GET\nurl: https://s.test/a\nheaders: {\n"
                           "  \"Accept\": \"application/json\",\n  \"x-api-key\": \"***\"\n}\n"
                           "body: null\n"));
        QCOMPARE(records.at(2),
            QStringLiteral("[API RESPONSE]\nmethod: POST\nurl: https://s.test/b\nstatus: 200\n"
                           "body: {\n  \"data\": {\n    \"token\": \"***\"\n  },\n"
                           "  \"status\": \"success\"\n}\n"));
        // An empty stack still prints its line, ending in a space after the colon.
        QCOMPARE(records.at(3), QStringLiteral("[API ERROR]\nmethod: AUTH\nurl: signin\nerror: boom\nstack: \n"));
        QCOMPARE(records.at(4),
            QStringLiteral("[APP DEBUG]\nlabel: auth:signin:start\ndata: {\n  \"password\": \"***\"\n}\n"));
    }
};

PARLOHAUS_TEST(ApiLoggerTest)
#include "ApiLoggerTest.moc"
