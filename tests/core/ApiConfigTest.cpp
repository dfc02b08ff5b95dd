#include "core/ApiConfig.h"
#include "core/AppException.h"
#include "support/TestSupport.h"

class ApiConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void joinsOriginAndPath_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "https://site.test"
                               << "/api/x"
                               << "https://site.test/api/x";
    }
    void joinsOriginAndPath()
    {
        QFETCH(QString, origin);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        ApiRuntimeConfig::install(ApiRuntimeConfig::fromJson(
            QJsonObject{{"origin", origin}, {"credential", "c"}, {"signatureSeed", "s"}, {"endpoints", QJsonObject{}}},
            "test"));
        QCOMPARE(resolveApiUrl(path), expected);
    }
};

PARLOHAUS_TEST(ApiConfigTest)
#include "ApiConfigTest.moc"
