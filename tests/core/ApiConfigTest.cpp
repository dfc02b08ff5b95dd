/*
 * Checks how a JSON configuration becomes the process-wide runtime configuration and how URLs are
 * then built from it. Most URL tests go through install(), which parses with fromJson() and stores
 * the result, and then call free functions that read that stored state; cleanup() clears it so no
 * test sees another's settings. Tests of path joining, encoding and parsing need no installed
 * configuration. The error tests write a faulty file and expect loadFromFile() to throw a
 * ConfigError naming both the fault and the file.
 */
#include "core/ApiConfig.h"
#include "core/AppException.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

namespace {

// Fills in the four required fields, so a test states only the origin or endpoints it is about.
// The optional caFile and rtc are left out.
QJsonObject baseConfig(
    const QString &origin = QStringLiteral("https://site.test"), const QJsonObject &endpoints = QJsonObject())
{
    return QJsonObject{{"origin", origin}, {"credential", "cred"}, {"signatureSeed", "seed"}, {"endpoints", endpoints}};
}

// Goes through fromJson(), so a test configuration passes the same checks as any other parsed one,
// and an origin that is refused there throws here.
void install(const QString &origin, const QJsonObject &endpoints = QJsonObject())
{
    ApiRuntimeConfig::install(ApiRuntimeConfig::fromJson(baseConfig(origin, endpoints), QStringLiteral("test")));
}

// The QFile is closed when the function returns, so the content is on disk before the caller reads
// it. The caller must keep dir alive, since its destructor deletes the folder with the file.
QString writeFile(QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}

} // namespace

class ApiConfigTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, also after a failed one.
    // unsuppliedConfiguration() depends on it, because it expects nothing to be installed.
    void cleanup() { ApiRuntimeConfig::clear(); }

    void resolvesApiUrls_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no slashes") << "https://site.test"
                                    << "api/x"
                                    << "https://site.test/api/x";
        // One slash from each side meets at the seam, and exactly one remains.
        QTest::newRow("origin slash, path slash") << "https://site.test/"
                                                  << "/api/x"
                                                  << "https://site.test/api/x";
        QTest::newRow("several leading slashes") << "https://site.test"
                                                 << "///api/x"
                                                 << "https://site.test/api/x";
        // A relative path keeps its closing slash, while the absolute https row further down loses
        // it.
        QTest::newRow("trailing slash of relative path kept") << "https://site.test"
                                                              << "/api/x/"
                                                              << "https://site.test/api/x/";
        // The origin's own path stays in front. Standard URL resolution would let "/api/x" replace
        // "/community", so the two parts are joined as text.
        QTest::newRow("origin below a path") << "https://site.test/community"
                                             << "/api/x"
                                             << "https://site.test/community/api/x";
        QTest::newRow("blanks trimmed") << "https://site.test"
                                        << "  /api/x  "
                                        << "https://site.test/api/x";
        QTest::newRow("absolute https, slash dropped") << "https://site.test"
                                                       << "https://cdn.test/a/"
                                                       << "https://cdn.test/a";
        QTest::newRow("absolute http unchanged") << "https://site.test"
                                                 << "http://other.test/a"
                                                 << "http://other.test/a";
        // Only the base segment is exchanged, from "parlohous" to "parlohaus"; the rest of the
        // path, "/app/x", stays as it was.
        QTest::newRow("legacy base rewritten") << "https://site.test"
                                               << "/api-addon-parlohous/app/x"
                                               << "https://site.test/api-addon-parlohaus/app/x";
        // The exchange also applies to a full URL, not just to paths that are joined to the
        // origin.
        QTest::newRow("legacy base in absolute url") << "https://site.test"
                                                     << "https://site.test/api-addon-parlohous/x"
                                                     << "https://site.test/api-addon-parlohaus/x";
    }
    void resolvesApiUrls()
    {
        QFETCH(QString, origin);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        install(origin);
        QCOMPARE(resolveApiUrl(path), expected);
    }

    void endpointsAndBasePath()
    {
        // The empty and the numeric entry are accepted when the configuration is parsed; they fail
        // only when they are looked up below.
        install(QStringLiteral("https://site.test"),
            QJsonObject{{"authSignIn", "/api-addon-parlohaus/auth/signin"}, {"empty", ""}, {"number", 3}});
        QCOMPARE(endpointUrl(QStringLiteral("authSignIn")),
            QStringLiteral("https://site.test/api-addon-parlohaus/auth/signin"));
        // No messengerApiPrefix is configured here, so the built-in base path applies, and the
        // base URL is the origin followed by it.
        QCOMPARE(apiBasePath(), QStringLiteral("/api-addon-parlohaus"));
        QCOMPARE(apiBaseUrl(), QStringLiteral("https://site.test/api-addon-parlohaus"));
        // An absent key, an empty text and a value of the wrong type are all reported as missing,
        // with the key in the message.
        for (const QString key : {QStringLiteral("missing"), QStringLiteral("empty"), QStringLiteral("number")}) {
            // Written as try and catch because the message is compared too, not just the exception
            // type.
            try {
                endpointPath(key);
                QFAIL("expected a state error");
            } catch (const StateError &error) {
                QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Missing endpoint key: ") + key);
            }
        }
    }

    void apiPrefix_data()
    {
        QTest::addColumn<QJsonValue>("prefix");
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("baseUrl");
        // A default QJsonValue is null, which apiPrefix() takes as "leave the key out". The next
        // row does insert the key, with an empty text, and must give the same default.
        QTest::newRow("absent") << QJsonValue() << "/api-addon-parlohaus"
                                << "https://site.test/api-addon-parlohaus";
        QTest::newRow("empty uses default") << QJsonValue("") << "/api-addon-parlohaus"
                                            << "https://site.test/api-addon-parlohaus";
        QTest::newRow("custom") << QJsonValue("/messenger/v2") << "/messenger/v2"
                                << "https://site.test/messenger/v2";
        // The base path returns the configured text as it stands. The old spelling is replaced
        // only when the full URL is built, so the two expected values differ.
        QTest::newRow("legacy prefix rewritten in the url")
            << QJsonValue("/api-addon-parlohous") << "/api-addon-parlohous"
            << "https://site.test/api-addon-parlohaus";
    }
    void apiPrefix()
    {
        QFETCH(QJsonValue, prefix);
        QFETCH(QString, basePath);
        QFETCH(QString, baseUrl);
        QJsonObject endpoints;
        if (!prefix.isUndefined() && !prefix.isNull())
            endpoints.insert(QStringLiteral("messengerApiPrefix"), prefix);
        // The origin ends in a slash on purpose: the base URL must still have a single slash
        // before the prefix.
        install(QStringLiteral("https://site.test/"), endpoints);
        QCOMPARE(apiBasePath(), basePath);
        QCOMPARE(apiBaseUrl(), baseUrl);
    }

    // Without a configuration, the prefix and base path still answer, with no value and the
    // default. The origin and the endpoints have no fallback and throw a StateError.
    void unsuppliedConfiguration()
    {
        QVERIFY(!ApiRuntimeConfig::isInstalled());
        QVERIFY(!configuredApiPrefix().has_value());
        QCOMPARE(apiBasePath(), QStringLiteral("/api-addon-parlohaus"));
        QVERIFY_THROWS_EXCEPTION(StateError, siteOrigin());
        QVERIFY_THROWS_EXCEPTION(StateError, endpointPath(QStringLiteral("appSettings")));
    }

    void mediaUrls_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected"); // "<none>" for nothing
        // Stands for an empty optional in the table. It keeps "no URL" apart from an empty text,
        // which would be a different result.
        const QString none = QStringLiteral("<none>");
        QTest::newRow("null") << "https://site.test" << QJsonValue() << none;
        QTest::newRow("empty") << "https://site.test" << QJsonValue("") << none;
        QTest::newRow("blank") << "https://site.test" << QJsonValue("   ") << none;
        // The text is trimmed and compared without regard to case, so " NuLL " counts as no URL,
        // just like a JSON null.
        QTest::newRow("text null any case") << "https://site.test" << QJsonValue(" NuLL ") << none;
        QTest::newRow("absolute kept") << "https://site.test" << QJsonValue("https://cdn.test/a.png")
                                       << "https://cdn.test/a.png";
        // A value with its own scheme is left alone even if it has no "//" part, so it is not
        // joined to the origin.
        QTest::newRow("other scheme kept")
            << "https://site.test" << QJsonValue("data:image/png;base64,AA") << "data:image/png;base64,AA";
        // A value starting with "//" names a host but no scheme, and takes the scheme of the
        // origin: https here, http in the next row. It must not be mistaken for a path on the
        // origin.
        QTest::newRow("scheme-relative") << "https://site.test" << QJsonValue("//cdn.test/a.png")
                                         << "https://cdn.test/a.png";
        QTest::newRow("scheme-relative, http origin")
            << "http://127.0.0.1:9" << QJsonValue("//cdn.test/a.png") << "http://cdn.test/a.png";
        QTest::newRow("relative with slash")
            << "https://site.test/" << QJsonValue("/uploads/a.png") << "https://site.test/uploads/a.png";
        QTest::newRow("relative without slash")
            << "https://site.test" << QJsonValue("uploads/a.png") << "https://site.test/uploads/a.png";
        QTest::newRow("blanks trimmed") << "https://site.test" << QJsonValue("  uploads/a.png ")
                                        << "https://site.test/uploads/a.png";
        // A number is turned into text first and then handled as a relative path, so 12 becomes
        // "/12" below the origin.
        QTest::newRow("number") << "https://site.test" << QJsonValue(12) << "https://site.test/12";
    }
    void mediaUrls()
    {
        QFETCH(QString, origin);
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        install(origin);
        const std::optional<QString> url = resolveMediaUrl(value);
        // Turns an empty optional into the marker used by the table, so both outcomes fit in one
        // comparison.
        QCOMPARE(url.value_or(QStringLiteral("<none>")), expected);
    }

    void joinUrlPath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "https://s.test/chat/message"
                               << "42"
                               << "https://s.test/chat/message/42";
        // All slashes at the seam shrink to one: "x//" and "//42/edit" give "x/42/edit".
        QTest::newRow("slashes on both sides") << "https://s.test/x//"
                                               << "//42/edit"
                                               << "https://s.test/x/42/edit";
        QTest::newRow("part trimmed") << "https://s.test/x"
                                      << "  42 "
                                      << "https://s.test/x/42";
        QTest::newRow("inner slashes untouched") << "https://s.test/x"
                                                 << "a//b"
                                                 << "https://s.test/x/a//b";
        // With nothing to add, the base comes back as it is, closing slash included.
        QTest::newRow("empty part") << "https://s.test/x/"
                                    << ""
                                    << "https://s.test/x/";
    }
    void joinUrlPath()
    {
        QFETCH(QString, base);
        QFETCH(QString, part);
        QFETCH(QString, expected);
        // The leading :: is needed because this test slot has the same name and would otherwise
        // hide the free function.
        QCOMPARE(::joinUrlPath(base, part), expected);
    }

    void encodedIdentifiersStayOneSegment()
    {
        // The slashes become %2F, so "5/../x" stays a single segment below /m. Unencoded it would
        // read /m/5/../x, which a server or client may shorten to /m/x.
        QCOMPARE(::joinUrlPath(QStringLiteral("https://s.test/m"), encodePathSegment(QStringLiteral("5/../x"))),
            QStringLiteral("https://s.test/m/5%2F..%2Fx"));
        // A blank becomes %20 and not "+", and a real plus sign is encoded as %2B, so the two
        // can't be confused.
        QCOMPARE(encodePathSegment(QStringLiteral("a b+c?d#e")), QStringLiteral("a%20b%2Bc%3Fd%23e"));
    }

    void slotTexts()
    {
        QCOMPARE(apiRuntimeSlotText(ApiRuntimeSlot::origin), QStringLiteral("ApiRuntimeSlot.origin"));
        QCOMPARE(apiRuntimeSlotText(ApiRuntimeSlot::credential), QStringLiteral("ApiRuntimeSlot.credential"));
        QCOMPARE(apiRuntimeSlotText(ApiRuntimeSlot::signatureSeed), QStringLiteral("ApiRuntimeSlot.signatureSeed"));
    }

    void originIsTrimmedAndLosesOneSlash()
    {
        // The blanks follow the slash, so they have to be trimmed first; otherwise the slash would
        // not be the last character and would stay.
        const ApiRuntimeConfig config
            = ApiRuntimeConfig::fromJson(baseConfig(QStringLiteral("  https://site.test/  ")), QStringLiteral("t"));
        QCOMPARE(config.origin, QStringLiteral("https://site.test"));
    }

    // Each row breaks one thing in an otherwise usable file, so the message fragment shows which
    // check refused it.
    void badConfigurationFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message"); // a fragment the message must hold
        QTest::newRow("not json") << QByteArray("{origin:") << "not valid JSON";
        QTest::newRow("not an object") << QByteArray("[1]") << "top level must be a JSON object";
        QTest::newRow("missing origin") << QByteArray("{\"credential\":\"c\",\"signatureSeed\":\"s\",\"endpoints\":{}}")
                                        << "missing field \"origin\"";
        QTest::newRow("missing credential")
            << QByteArray("{\"origin\":\"https://a.test\",\"signatureSeed\":\"s\",\"endpoints\":{}}")
            << "missing field \"credential\"";
        // The value is a single blank: a field that holds only blanks counts as empty.
        QTest::newRow("empty secret") << QByteArray(
            "{\"origin\":\"https://a.test\",\"credential\":\"c\",\"signatureSeed\":\" \",\"endpoints\":{}}")
                                      << "field \"signatureSeed\" must be a non-empty text";
        QTest::newRow("missing endpoints")
            << QByteArray("{\"origin\":\"https://a.test\",\"credential\":\"c\",\"signatureSeed\":\"s\"}")
            << "missing field \"endpoints\"";
        QTest::newRow("endpoints not a map") << QByteArray(
            "{\"origin\":\"https://a.test\",\"credential\":\"c\",\"signatureSeed\":\"s\",\"endpoints\":[]}")
                                             << "field \"endpoints\" must be a JSON object";
        // Plain http has its own message, apart from the one for other schemes such as ftp in the
        // next row. Loopback hosts are exempt, as missingFileAndLoopbackHttp() shows.
        QTest::newRow("plain http on a public host") << QByteArray(
            "{\"origin\":\"http://a.test\",\"credential\":\"c\",\"signatureSeed\":\"s\",\"endpoints\":{}}")
                                                     << "must use https";
        QTest::newRow("not a url") << QByteArray(
            "{\"origin\":\"ftp://a.test\",\"credential\":\"c\",\"signatureSeed\":\"s\",\"endpoints\":{}}")
                                   << "field \"origin\" must be an https URL";
        // Wraps the given endpoints in a configuration that is valid otherwise, so a failure can
        // only come from them.
        const auto withEndpoints = [](const char *endpoints) {
            return QByteArray(
                       "{\"origin\":\"https://a.test\",\"credential\":\"c\",\"signatureSeed\":\"s\",\"endpoints\":")
                + endpoints + "}";
        };
        // The blank before "http" matters: a check that skipped trimming could take the value for
        // a relative path and let it through.
        QTest::newRow("absolute http endpoint on a public host")
            << withEndpoints("{\"chatMessage\":\" http://cdn.a.test/chat/message\"}")
            << "field \"endpoints.chatMessage\" must use https";
        // The prefix is an entry of the endpoints object and falls under the same rule as the
        // other entries.
        QTest::newRow("http api prefix") << withEndpoints("{\"messengerApiPrefix\":\"http://a.test/api\"}")
                                         << "field \"endpoints.messengerApiPrefix\" must use https";
        // Sharing the origin's host is no excuse for http, and neither is an old base path that
        // would be rewritten later.
        QTest::newRow("legacy base in an http endpoint")
            << withEndpoints("{\"authSignIn\":\"http://a.test/api-addon-parlohous/auth/signin\"}")
            << "field \"endpoints.authSignIn\" must use https";
        // The scheme is right but nothing stands between the second and third slash, so an https
        // start alone is not enough.
        QTest::newRow("absolute endpoint without a host") << withEndpoints("{\"appSettings\":\"https:///x\"}")
                                                          << "field \"endpoints.appSettings\" must be an https URL";
        // caFile and rtc may be left out, but when present they must have the right type; a wrong
        // one is an error and is not ignored.
        QTest::newRow("ca file not a text")
            << QByteArray("{\"origin\":\"https://"
                          "a.test\",\"credential\":\"c\",\"signatureSeed\":\"s\",\"endpoints\":{},\"caFile\":1}")
            << "field \"caFile\" must be a text";
        QTest::newRow("call media settings not a map")
            << QByteArray("{\"origin\":\"https://"
                          "a.test\",\"credential\":\"c\",\"signatureSeed\":\"s\",\"endpoints\":{},\"rtc\":true}")
            << "field \"rtc\" must be a JSON object";
    }
    void badConfigurationFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = writeFile(dir, content);
        try {
            ApiRuntimeConfig::loadFromFile(path);
            QFAIL("expected a configuration error");
        } catch (const ConfigError &error) {
            QVERIFY2(error.text().contains(message), qPrintable(error.text()));
            // The message must also name the file, so that a user can tell which configuration was
            // refused.
            QVERIFY2(error.text().contains(path), qPrintable(error.text()));
        }
    }

    void missingFileAndLoopbackHttp()
    {
        QVERIFY_THROWS_EXCEPTION(ConfigError, ApiRuntimeConfig::loadFromFile(QStringLiteral("/nonexistent/c.json")));
        // An empty path gives the same ConfigError as a file that doesn't exist.
        QVERIFY_THROWS_EXCEPTION(ConfigError, ApiRuntimeConfig::loadFromFile(QString()));
        // Plain http is allowed for this machine in all three forms: IPv4 address, name and
        // bracketed IPv6 address. Scheme and port must come through unchanged.
        for (const QString origin : {QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://localhost"),
                 QStringLiteral("http://[::1]:9")}) {
            const ApiRuntimeConfig config = ApiRuntimeConfig::fromJson(baseConfig(origin), QStringLiteral("t"));
            QCOMPARE(config.origin, origin);
        }
        // Absolute endpoints over https anywhere, or plain http on this machine, are kept.
        const QJsonObject endpoints{{"appSettings", "https://cdn.test/settings"},
            {"chatMessage", "http://127.0.0.1:9/chat/message"}, {"messengerApiPrefix", "http://localhost/api"}};
        const ApiRuntimeConfig config
            = ApiRuntimeConfig::fromJson(baseConfig(QStringLiteral("https://a.test"), endpoints), QStringLiteral("t"));
        // The whole object is compared, so parsing must neither rewrite, drop nor add entries.
        QCOMPARE(config.endpoints.toObject(), endpoints);
    }

    void locatesTheFile()
    {
        // The option is found both as two separate arguments and as one joined by "="; the first
        // list entry is the program name.
        QCOMPARE(ApiRuntimeConfig::locateFile({"app", "--config", "/a.json"}), QStringLiteral("/a.json"));
        QCOMPARE(ApiRuntimeConfig::locateFile({"app", "--config=/b.json"}), QStringLiteral("/b.json"));
        const QByteArray saved = qgetenv("PARLOHAUS_CONFIG");
        qputenv("PARLOHAUS_CONFIG", "/env.json");
        // The result is held in a variable and compared at the end, because a failing QCOMPARE
        // leaves the function at once and the environment would keep "/env.json" for the tests
        // that follow.
        const QString fromEnvironment = ApiRuntimeConfig::locateFile({"app"});
        qputenv("PARLOHAUS_CONFIG", saved);
        QCOMPARE(fromEnvironment, QStringLiteral("/env.json"));
    }
};

PARLOHAUS_TEST(ApiConfigTest)
#include "ApiConfigTest.moc"
