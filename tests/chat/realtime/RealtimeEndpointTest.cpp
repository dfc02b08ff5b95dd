/*
 * Checks which bootstrap answers RealtimeClient::socketEndpointFromBootstrap turns into a socket
 * endpoint and which it refuses. One complete answer serves as the base, and a table row patches
 * keys of it, so a refusal can be put down to the patched keys or to the API base given in the
 * row. Accepted rows also check the path and address handed back. A separate test covers answers
 * whose data is absent or not an object.
 */
#include "chat/realtime/RealtimeClient.h"
#include "support/TestSupport.h"

// Which bootstrap answers describe an acceptable socket endpoint.
class RealtimeEndpointTest : public QObject
{
    Q_OBJECT

    static QJsonObject validData()
    {
        // The port has to agree with the URL: https without a port means 443, so these two values
        // fit together. A row that changes the port of one has to change the other to stay
        // acceptable.
        return QJsonObject{{"enabled", true}, {"protocol", 2}, {"driver", "kovrat"}, {"product", "api-addon-parlohaus"},
            {"url", "https://chat.site.test"}, {"port", 443}, {"path", "/socket.io"}, {"kovrat_version", "5.0.1"}};
    }

private slots:
    void validatesBootstrapAnswers_data()
    {
        QTest::addColumn<QJsonObject>("patch"); // keys replaced in "data"; a null value removes the key
        QTest::addColumn<QString>("apiBase");
        QTest::addColumn<bool>("accepted");
        const QString base = QStringLiteral("https://chat.site.test/api-addon-parlohaus");
        QTest::newRow("valid") << QJsonObject() << base << true;
        QTest::newRow("upper-case host, empty path") << QJsonObject{{"url", "https://CHAT.SITE.TEST"}} << base << true;
        QTest::newRow("root path") << QJsonObject{{"url", "https://chat.site.test/"}} << base << true;
        // Here both sides name 8443, and the port may come as text as well as a number; enabled
        // and protocol get no such leeway in the rows below.
        QTest::newRow("own port") << QJsonObject{{"url", "https://chat.site.test:8443"}, {"port", "8443"}} << base
                                  << true;
        QTest::newRow("port 8443 without one in the URL") << QJsonObject{{"port", 8443}} << base << false;
        QTest::newRow("port missing") << QJsonObject{{"port", QJsonValue()}} << base << false;
        QTest::newRow("socket.io path in the URL")
            << QJsonObject{{"url", "https://chat.site.test/socket.io"}} << base << false;
        QTest::newRow("query") << QJsonObject{{"url", "https://chat.site.test/?x=1"}} << base << false;
        QTest::newRow("fragment") << QJsonObject{{"url", "https://chat.site.test/#x"}} << base << false;
        QTest::newRow("user information") << QJsonObject{{"url", "https://u:p@chat.site.test"}} << base << false;
        QTest::newRow("wss scheme") << QJsonObject{{"url", "wss://chat.site.test"}} << base << false;
        // Port 80 is patched along with the scheme so the port still fits the URL and the scheme
        // alone is left to cause the refusal.
        QTest::newRow("http scheme") << QJsonObject{{"url", "http://chat.site.test"}, {"port", 80}} << base << false;
        QTest::newRow("other host") << QJsonObject{{"url", "https://evil.test"}} << base << false;
        QTest::newRow("no URL") << QJsonObject{{"url", QJsonValue()}} << base << false;
        QTest::newRow("enabled as text") << QJsonObject{{"enabled", "true"}} << base << false;
        QTest::newRow("protocol as text") << QJsonObject{{"protocol", "2"}} << base << false;
        QTest::newRow("protocol 3") << QJsonObject{{"protocol", 3}} << base << false;
        QTest::newRow("other driver") << QJsonObject{{"driver", "other"}} << base << false;
        QTest::newRow("other product") << QJsonObject{{"product", "x"}} << base << false;
        QTest::newRow("other path") << QJsonObject{{"path", "/ws"}} << base << false;
        QTest::newRow("http API base") << QJsonObject() << "http://chat.site.test/api-addon-parlohaus" << false;
        QTest::newRow("API base without the product path") << QJsonObject() << "https://chat.site.test/api" << false;
    }
    void validatesBootstrapAnswers()
    {
        QFETCH(QJsonObject, patch);
        QFETCH(QString, apiBase);
        QFETCH(bool, accepted);
        QJsonObject data = validData();
        // A patch marks a key as absent with null: a null port gives an answer without a port, not
        // one with a null port.
        for (auto it = patch.begin(); it != patch.end(); ++it) {
            if (it.value().isNull())
                data.remove(it.key());
            else
                data.insert(it.key(), it.value());
        }
        const auto endpoint
            = RealtimeClient::socketEndpointFromBootstrap(QJsonObject{{"status", "success"}, {"data", data}}, apiBase);
        QCOMPARE(endpoint.has_value(), accepted);
        if (endpoint) {
            QCOMPARE(endpoint->path, QStringLiteral("/socket.io"));
            // QUrl lower-cases the host while parsing, so the upper-case row compares as
            // chat.site.test on both sides.
            QCOMPARE(endpoint->uri, QUrl(data.value("url").toString()));
        }
    }

    void refusesAnswersWithoutData()
    {
        const QUrl base(QStringLiteral("https://chat.site.test/api-addon-parlohaus"));
        QVERIFY(!RealtimeClient::socketEndpointFromBootstrap(QJsonObject(), base));
        QVERIFY(!RealtimeClient::socketEndpointFromBootstrap(QJsonObject{{"data", "x"}}, base));
    }
};

PARLOHAUS_TEST(RealtimeEndpointTest)
#include "RealtimeEndpointTest.moc"
