/*
 * Sends real requests through the API transport to a devserver and checks what arrived there, what
 * the caller gets back and what is logged. A test typically plans the next answer with injectNext,
 * runs the transport's coroutine with runTask, then reads the returned envelope or the exception.
 * The echo path reports the request as the server saw it, which is how headers, method and query
 * are checked. The clock, the logger switch and ApiRuntimeConfig are shared by the whole process,
 * so whatever a test changes there has to be put back before the next one runs.
 */
#include "core/ApiTransport.h"
#include "core/ApiConfig.h"
#include "core/AppException.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <QCoroNetworkReply>

#include <cstdio>
#include <unistd.h>

namespace {

using Query = QList<QPair<QString, QString>>;

// The default target of the tests: its answer carries the received headers, method, url and query
// under "data".
const QString kEcho = QStringLiteral("/test/echo");

// The headers the server saw, in arrival order, limited to the protocol's own.
QList<QPair<QString, QString>> protocolHeaders(const QJsonObject &envelope)
{
    // Leaves out what the network stack adds by itself, such as Host, so that exact list
    // comparisons stay possible.
    static const QStringList ours{
        "accept", "x-lang", "x-api-key", "x-timestamp", "x-signature", "content-type", "x-auth-token"};
    // A list of pairs and not a map, so order and repeated headers stay visible. Names are
    // lower-cased because HTTP header names ignore case. A missing "data" or "headers" gives an
    // empty list, since the JSON conversions fall back to empty values.
    QList<QPair<QString, QString>> out;
    for (const QJsonValue &pair : envelope.value("data").toObject().value("headers").toArray()) {
        const QString name = pair.toArray().at(0).toString();
        if (ours.contains(name.toLower()))
            out.append({name.toLower(), pair.toArray().at(1).toString()});
    }
    return out;
}

// Where a side server of the devserver listens and what reached it.
QJsonObject sideServer(const QString &name)
{
    // Asks the devserver anew at each call, so calling it again after a request shows what has
    // arrived since. An unknown name yields an empty object instead of a failure.
    return DevServer::control(QStringLiteral("side-servers")).value(name).toObject();
}

// Keeps the arrival order, so comparing the result with a list checks the order as well as the
// presence of the headers.
QStringList names(const QList<QPair<QString, QString>> &headers)
{
    QStringList out;
    for (const auto &header : headers)
        out.append(header.first);
    return out;
}

// Plans the answer to a coming request, so it has to run before that request is made. A rule
// without "match" applies to the echo path; upload tests name their own path.
void injectNext(const QJsonObject &rule)
{
    QJsonObject body = rule;
    if (!body.contains("match"))
        body.insert("match", kEcho);
    DevServer::control(QStringLiteral("next"), body);
}

// Fetches with a plain manager, without the API headers. The URL is taken by value because a
// coroutine keeps its own copy of such a parameter across the suspension, where a reference could
// dangle.
QCoro::Task<QByteArray> download(QUrl url)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    co_await reply;
    // Only schedules the deletion for a later turn of the event loop, so the reply can still be
    // read on the next line.
    reply->deleteLater();
    co_return reply->readAll();
}

// Captures what the process writes to standard output while alive.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        // Text already buffered belongs to the real output; unflushed, it would end up in the
        // capture file after the switch.
        std::fflush(stdout);
        m_file.open();
        // Keeps a second descriptor to the real output, as dup2 on the next line closes the
        // original one. Working on descriptors catches output whichever way the process writes it.
        m_saved = dup(fileno(stdout));
        dup2(m_file.handle(), fileno(stdout));
    }
    // Restores standard output and returns the captured text. It closes the saved descriptor, so
    // it is called once per capture.
    QString finish()
    {
        // Has to come before the switch back, or the last buffered text would go to the real
        // output and be missing from the result.
        std::fflush(stdout);
        dup2(m_saved, fileno(stdout));
        close(m_saved);
        // The duplicated descriptor shares its offset with the file, and the writes have moved it
        // to the end, so reading must start over from 0.
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

class ApiTransportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase makes Qt Test skip all tests of the class, so a run without a
        // devserver does not count as failed.
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
    }
    // Runs before each test and data row, so that a rule left unused by one does not answer a
    // request of the next.
    void init() { DevServer::control(QStringLiteral("reset")); }
    void cleanup()
    {
        // A null clock brings back the real time. Without this, a test that fails early would
        // leave its fixed or shifted clock to the tests after it.
        setApiClockForTests(nullptr);
        if (ApiLogger::enabled())
            ApiLogger::setEnabled(false);
    }

    void headersInProtocolOrder()
    {
        ApiTransport transport(ApiClientProfile::chat());
        const QString token = DevServer::sessionFor(QStringLiteral("1001"));
        // The token is padded with spaces and a newline on purpose; the header must arrive
        // trimmed, as the comparison with the bare token at index 5 shows.
        const QJsonObject get = runTask(transport.request(kEcho, QStringLiteral("  ") + token + QStringLiteral(" \n")));
        const auto headers = protocolHeaders(get);
        QCOMPARE(names(headers),
            (QStringList{"accept", "x-lang", "x-api-key", "x-timestamp", "x-signature", "x-auth-token"}));
        QCOMPARE(headers.at(0).second, QStringLiteral("application/json"));
        QCOMPARE(headers.at(1).second, QStringLiteral("en_us"));
        QCOMPARE(headers.at(2).second, apiCredential());
        const QString timestamp = headers.at(3).second;
        // The timestamp counts whole seconds. Two seconds of slack cover the time between signing
        // and this check.
        QVERIFY(qAbs(timestamp.toLongLong() - QDateTime::currentSecsSinceEpoch()) <= 2);
        // Recomputed from the timestamp that was sent, not from the current time, so a second
        // passing in between cannot break the comparison.
        QCOMPARE(headers.at(4).second, apiSignature(timestamp, apiSigningSecret()));
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(headers.at(4).second).hasMatch());
        QCOMPARE(headers.at(5).second, token);

        // A JSON body turns the request into a POST and puts content-type between the signature
        // and the session token.
        const QJsonObject post = runTask(transport.request(kEcho, token, QJsonObject{{"a", 1}}));
        QCOMPARE(names(protocolHeaders(post)),
            (QStringList{
                "accept", "x-lang", "x-api-key", "x-timestamp", "x-signature", "content-type", "x-auth-token"}));

        // A DELETE has no body here, so like the chat GET it must not announce a content type.
        const QJsonObject del = runTask(transport.deleteJson(ApiTransport::directUrl(kEcho, std::nullopt), token));
        QVERIFY(!names(protocolHeaders(del)).contains("content-type"));
    }

    // Three spaces trim to nothing, and an empty token means the header is left out altogether,
    // not sent with an empty value.
    void blankTokenSendsNoSessionHeader()
    {
        ApiTransport transport(ApiClientProfile::chat());
        const QJsonObject answer = runTask(transport.request(kEcho, QStringLiteral("   ")));
        QVERIFY(!names(protocolHeaders(answer)).contains("x-auth-token"));
    }

    // Unlike the chat client, whose GET has no content-type, the auth profile sends one even
    // without a body.
    void authGetCarriesJsonContentType()
    {
        ApiTransport transport(ApiClientProfile::auth());
        const QJsonObject answer = runTask(transport.getJson(ApiTransport::directUrl(kEcho, std::nullopt), {}));
        QVERIFY(names(protocolHeaders(answer)).contains("content-type"));
    }

    void sameSecondSameSignature()
    {
        // The clock gives milliseconds, the header whole seconds, cut and not rounded: ...000'123
        // and ...000'999 both become 1700000000, where rounding would turn the second into
        // 1700000001. With the same second signed, the complete header lists must be equal.
        setApiClockForTests([] { return qint64(1'700'000'000'123); });
        const ApiHeaders a = buildApiHeaders();
        setApiClockForTests([] { return qint64(1'700'000'000'999); });
        const ApiHeaders b = buildApiHeaders();
        QCOMPARE(a.at(3).second, QByteArray("1700000000"));
        QCOMPARE(a, b);
    }

    void refusesWrongSecretAndStaleTimestamp()
    {
        ApiTransport transport(ApiClientProfile::chat());
        // Sets the clock 600'000 ms back, so the signature is computed correctly but over a
        // timestamp ten minutes old.
        setApiClockForTests([] { return QDateTime::currentMSecsSinceEpoch() - 10 * 60 * 1000; });
        try {
            runTask(transport.request(kEcho, {}));
            QFAIL("a stale timestamp must be refused");
        } catch (const AppException &error) {
            QCOMPARE(error.message(), QStringLiteral("Request timestamp expired."));
        }
        // The real clock must return before the second half, or a timestamp that is still stale
        // could hide the signature error.
        setApiClockForTests(nullptr);

        const ApiRuntimeConfig good = ApiRuntimeConfig::current();
        // A copy that differs only in the signing seed, so the refusal can come from nothing but
        // the signature.
        ApiRuntimeConfig wrong = good;
        wrong.signatureSeed = QStringLiteral("not-the-secret");
        ApiRuntimeConfig::install(wrong);
        try {
            runTask(transport.request(kEcho, {}));
            // The good configuration is installed on both ways out and before the check, because
            // QFAIL and a failing QCOMPARE leave the function at once and later tests share it.
            ApiRuntimeConfig::install(good);
            QFAIL("a wrong secret must be refused");
        } catch (const AppException &error) {
            ApiRuntimeConfig::install(good);
            QCOMPARE(error.message(), QStringLiteral("Invalid request signature."));
        }
    }

    void refusedPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << "";
        QTest::newRow("no leading slash") << "app/capabilities";
        // In a URL reference, a leading double slash starts a host name, so this would point at
        // another server.
        QTest::newRow("two slashes") << "//evil.test/x";
        QTest::newRow("parent step") << "/app/../auth";
        // Query values have their own argument in request(), where they get encoded, so a path
        // that brings its own is refused.
        QTest::newRow("query") << "/app/capabilities?x=1";
        QTest::newRow("fragment") << "/app/capabilities#x";
    }
    void refusedPaths()
    {
        QFETCH(QString, path);
        LogCapture capture;
        ApiLogger::setEnabled(true);
        // Counted after switching on, since that prints a record too.
        const qsizetype before = capture.records().size();
        ApiTransport transport(ApiClientProfile::chat());
        try {
            runTask(transport.request(path, {}));
            QFAIL("the path must be refused");
        } catch (const AppException &error) {
            QCOMPARE(error.message(), QStringLiteral("Invalid API path."));
        }
        QCOMPARE(capture.records().size(), before); // refused before any log record
    }

    // The counterpart of the refused rows: a well-formed path goes through, here to a real
    // endpoint and without a session token.
    void directPathAccepted()
    {
        ApiTransport transport(ApiClientProfile::chat());
        const QJsonObject envelope = runTask(transport.request(QStringLiteral("/app/capabilities"), {}));
        QCOMPARE(envelope.value("status").toString(), QStringLiteral("success"));
    }

    void queryPlusIsEncoded()
    {
        ApiTransport transport(ApiClientProfile::chat());
        // Many servers read a bare plus in a query as a space, so it must travel as %2B. The value
        // "a+b c" goes out as a%2Bb%20c and has to be decoded to the same text on the other side.
        const QJsonObject answer
            = runTask(transport.request(kEcho, {}, std::nullopt, Query{{"q", "a+b c"}, {"as_page", "0"}}));
        const QJsonObject data = answer.value("data").toObject();
        QVERIFY2(data.value("url").toString().contains("q=a%2Bb%20c"), qPrintable(data.value("url").toString()));
        QCOMPARE(data.value("query").toObject().value("q").toString(), QStringLiteral("a+b c"));
    }

    // Each client's answer checks and failure texts, over injected answers.
    void failureTexts_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("expected"); // "<ok>" when accepted

        // In these rules "raw" is sent as the literal body, for answers that are not an envelope,
        // and "body" is a JSON object.
        const QJsonObject html{{"status", 500}, {"raw", "<html><body>Oops</body></html>"}};
        // Announces JSON, so the refusal must come from the empty body and not from the content
        // type.
        const QJsonObject emptyBody{{"status", 200}, {"raw", ""}, {"contentType", "application/json"}};
        const QJsonObject listBody{{"status", 200}, {"raw", "[1,2]"}, {"contentType", "application/json"}};
        const QJsonObject upper{{"status", 200}, {"body", QJsonObject{{"status", "SUCCESS"}, {"data", 1}}}};
        const QJsonObject withMessage{
            {"status", 200}, {"body", QJsonObject{{"status", "error"}, {"message", "Nope."}}}};
        const QJsonObject noMessage{{"status", 200}, {"body", QJsonObject{{"status", "fail"}}}};
        const QJsonObject emptyMessage{
            {"status", 422}, {"body", QJsonObject{{"status", "error"}, {"message", ""}, {"error", "E!"}}}};
        const QJsonObject blankMessage{
            {"status", 422}, {"body", QJsonObject{{"status", "error"}, {"message", "  "}, {"error", " E "}}}};
        const QJsonObject notFound{{"status", 404}, {"body", QJsonObject{{"status", "error"}, {"message", "Gone."}}}};
        const QJsonObject okNoStatus{{"status", 200}, {"body", QJsonObject{{"data", QJsonObject()}}}};

        // The two fixed texts of a client: "invalid" when the answer is not a JSON object,
        // "fallback" when it is one but offers no message to show.
        struct Client
        {
            const char *name;
            const char *invalid;
            const char *fallback;
        };
        const Client clients[] = {
            {"chat", "The server returned an invalid chat response.", "Chat request failed."},
            {"auth", "The server returned an invalid response.", "Authentication request failed."},
            {"stories", "The server returned an invalid stories response.", "Unable to complete the stories request."},
            {"support", "The server returned an invalid support response.", "Support request failed."},
            {"appSettings", "The server returned an invalid app settings response.", "Unable to load app settings."},
        };
        for (const Client &c : clients) {
            const QString name = QString::fromLatin1(c.name);
            // The app settings client takes any JSON object with a 2xx code as success and ignores
            // its "status", hence "<ok>" in three rows where the others fail.
            const bool settings = name == QLatin1String("appSettings");
            // Covers support as well: both clients turn to the "error" field when "message" is
            // empty or blank.
            const bool stories = name == QLatin1String("stories") || name == QLatin1String("support");
            // Prefixes the client's name, giving rows such as "chat html 500", so the same case
            // stays distinct for each client.
            auto row = [&](const char *label, const QJsonObject &rule, const QString &expected) {
                QTest::newRow(qPrintable(name + QLatin1Char(' ') + QLatin1String(label))) << name << rule << expected;
            };
            row("html 500", html, c.invalid);
            row("empty body", emptyBody, c.invalid);
            row("not an object", listBody, c.invalid);
            row("SUCCESS in capitals", upper, "<ok>");
            row("2xx with another status", withMessage, settings ? "<ok>" : "Nope.");
            row("2xx without message", noMessage, settings ? "<ok>" : c.fallback);
            row("2xx without status", okNoStatus, settings ? "<ok>" : c.fallback);
            row("404 envelope", notFound, "Gone.");
            // With "message" empty and "error" set to "E!", chat and auth use their fallback text,
            // stories and support show "E!", and app settings passes the empty message on.
            row("empty message", emptyMessage, settings ? "" : stories ? "E!" : c.fallback);
            // Two spaces are not empty, so chat, auth and app settings show them as they are.
            // Stories and support treat them as missing and show " E " with its spaces kept.
            row("blank message", blankMessage, settings ? "  " : stories ? " E " : "  ");
        }
    }
    void failureTexts()
    {
        QFETCH(QString, client);
        QFETCH(QJsonObject, rule);
        QFETCH(QString, expected);
        const QHash<QString, ApiClientProfile> profiles{
            {"chat", ApiClientProfile::chat()},
            {"auth", ApiClientProfile::auth()},
            {"stories", ApiClientProfile::stories()},
            {"support", ApiClientProfile::support()},
            {"appSettings", ApiClientProfile::appSettings()},
        };
        ApiTransport transport(profiles.value(client));
        injectNext(rule);
        try {
            runTask(transport.request(kEcho, {}));
            // Reached when nothing was thrown. If a failure was expected, the comparison fails and
            // prints the missing text.
            QCOMPARE(QStringLiteral("<ok>"), expected);
        } catch (const AppException &error) {
            QCOMPARE(error.message(), expected);
        }
    }

    void uploadsOneFile()
    {
        QTemporaryDir dir;
        // The space in the name checks that it survives the multipart header and comes back in
        // "file_name".
        const QString path = dir.filePath(QStringLiteral("notes 1.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 13 bytes repeated 1000 times make 13'000, the size the server must report.
        const QByteArray content = QByteArray("hello upload\n").repeated(1000);
        file.write(content);
        // Closing writes the buffered bytes to disk before the transport opens the file by its
        // path.
        file.close();

        LogCapture capture;
        ApiLogger::setEnabled(true);
        ApiTransport transport(ApiClientProfile::chat());
        const QString token = DevServer::sessionFor(QStringLiteral("1001"));
        const QJsonObject data = runTask(transport.uploadFile(QUrl(endpointUrl("chatUploadFile")), path, token));
        QCOMPARE(data.value("file_name").toString(), QStringLiteral("notes 1.txt"));
        QCOMPARE(data.value("size").toInt(), content.size());
        // Fetches the stored file again, so the content is compared byte for byte and not just by
        // size. The returned object is the envelope's "data", which is why "url" is read from it
        // directly.
        QCOMPARE(runTask(download(QUrl(data.value("url").toString()))), content);
        // The record stands in the file's name for the body and does not print the content.
        QVERIFY(capture.all().contains("body: \"multipart file=notes 1.txt\"\n"));

        // Without a session the site refuses, and the failure carries its message.
        QVERIFY_THROWS_EXCEPTION(
            AppException, runTask(transport.uploadFile(QUrl(endpointUrl("chatUploadFile")), path, {})));
    }

    // A successful answer lacking "data" gives an empty object and no exception, so callers have
    // to check the fields they need.
    void uploadAnswerWithoutDataIsEmpty()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("x");
        // Flushed but left open: the byte is readable through the path, and the temporary file
        // exists until the object goes out of scope.
        file.flush();
        injectNext({{"match", "/chat/upload"}, {"status", 200}, {"body", QJsonObject{{"status", "success"}}}});
        ApiTransport transport(ApiClientProfile::chat());
        const QJsonObject data
            = runTask(transport.uploadFile(QUrl(endpointUrl("chatUploadFile")), file.fileName(), {}));
        QVERIFY(data.isEmpty());
    }

    void logsRedactedRecordsToStandardOutput()
    {
        const QString token = DevServer::sessionFor(QStringLiteral("1001"));
        ApiTransport transport(ApiClientProfile::chat());
        ApiLogger::setEnabled(true);
        // Begins after switching on, so the ENABLED record still goes to the real output.
        StdoutCapture capture;
        runTask(transport.request(kEcho, token, QJsonObject{{"password", "hunter2"}, {"text", "hello"}}));
        ApiLogger::setEnabled(false);
        // Restores standard output before the first check, because a failing QVERIFY returns at
        // once and would leave it redirected.
        const QString out = capture.finish();
        QVERIFY2(out.contains("[API REQUEST]\nmethod: POST\nurl: "), qPrintable(out));
        QVERIFY(out.contains("\"x-api-key\": \"***\""));
        QVERIFY(out.contains("\"x-signature\": \"***\""));
        QVERIFY(out.contains("\"x-auth-token\": \"***\""));
        QVERIFY(out.contains("\"password\": \"***\""));
        QVERIFY(out.contains("\"text\": \"hello\""));
        QVERIFY(out.contains("[API RESPONSE]\nmethod: POST\n"));
        // The echo answer repeats the raw headers, so look at the request record alone.
        const QString request = out.left(out.indexOf("[API RESPONSE]"));
        QVERIFY(!request.contains(token));
        QVERIFY(!request.contains(apiCredential()));
        // Searched in the whole output, unlike the token, because the password must be masked in
        // the response record too.
        QVERIFY(!out.contains("hunter2"));
    }

    void stalledServerEndsInTimeLimitError()
    {
        // Works on a copy of the chat profile, so the 700 ms limit applies to this transport
        // alone.
        ApiClientProfile profile = ApiClientProfile::chat();
        profile.timeoutMs = 700;
        ApiTransport transport(profile);
        injectNext({{"stall", true}});
        try {
            runTask(transport.request(kEcho, {}), 10'000);
            QFAIL("a stalled answer must end in an error");
        } catch (const NetworkError &error) {
            // Callers can tell a time limit from other network errors by this flag and need not
            // parse the text.
            QVERIFY(error.isTimeout());
            QVERIFY2(error.text().contains("timed out"), qPrintable(error.text()));
        }
    }

    // The signed headers never leave the site's origin: a redirect on it is
    // followed; one to another origin ends in a clear error and sends nothing there.
    void redirects_data()
    {
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<bool>("post");
        QTest::addColumn<bool>("followed");
        QTest::newRow("GET, same origin") << "same" << false << true;
        QTest::newRow("POST, same origin") << "same" << true << true;
        // An origin is scheme, host and port together, so a different port on the same machine
        // already counts as another site.
        QTest::newRow("GET, another loopback port") << "elsewhere" << false << false;
        QTest::newRow("POST, another loopback port") << "elsewhere" << true << false;
    }
    void redirects()
    {
        QFETCH(QString, redirect);
        QFETCH(bool, post);
        QFETCH(bool, followed);
        const QString token = DevServer::sessionFor(QStringLiteral("1001"));
        const QString elsewhere = sideServer("elsewhere").value("origin").toString();
        ApiTransport transport(ApiClientProfile::chat());
        injectNext({{"redirect", redirect}});
        try {
            const QJsonObject answer = runTask(
                post ? transport.request(kEcho, token, QJsonObject{{"a", 1}}) : transport.request(kEcho, token));
            // The flag ties each row to its branch: an answer where none is allowed fails here,
            // and an error on a row that should be followed fails in the handler.
            QVERIFY(followed);
            const QJsonObject data = answer.value("data").toObject();
            // The method must survive the redirect: a POST that came back as GET would have lost
            // its body.
            QCOMPARE(data.value("method").toString(), post ? QStringLiteral("POST") : QStringLiteral("GET"));
            QVERIFY(protocolHeaders(answer).contains({"x-auth-token", token}));
        } catch (const NetworkError &error) {
            QVERIFY2(!followed, qPrintable(error.text()));
            QVERIFY2(
                error.text().contains(elsewhere) && error.text().contains("another site"), qPrintable(error.text()));
        }
        // Read after the request and for all rows, so even a redirect that ended in an error must
        // not have contacted the other server first.
        const QJsonArray reached = sideServer("elsewhere").value("requests").toArray();
        QVERIFY2(reached.isEmpty(), QJsonDocument(reached).toJson().constData());
    }

    // A transport that goes away ends the steps waiting on its replies
    // instead of leaving them suspended for ever.
    void aTransportThatGoesCancelsItsRequests_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("GET") << "GET";
        QTest::newRow("JSON POST") << "POST";
        QTest::newRow("upload") << "upload";
    }
    void aTransportThatGoesCancelsItsRequests()
    {
        QFETCH(QString, kind);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("x");
        file.flush();
        injectNext({{"match", kind == "upload" ? QStringLiteral("/chat/upload") : kEcho}, {"stall", true}});
        // A raw pointer because the timer deletes the transport while its request is pending;
        // nothing may use it after that.
        auto *transport = new ApiTransport(ApiClientProfile::chat());
        // A QCoro task starts running when called, so the request is already under way before the
        // timer is set.
        QCoro::Task<QJsonObject> pending = kind == "GET" ? transport->request(kEcho, {})
            : kind == "POST"                             ? transport->request(kEcho, {}, QJsonObject{{"a", 1}})
                             : transport->uploadFile(QUrl(endpointUrl("chatUploadFile")), file.fileName(), {});
        // Fires once the event loop runs inside runTask, when the coroutine is suspended on the
        // stalled reply.
        QTimer::singleShot(50, [transport] { delete transport; });
        try {
            runTask(std::move(pending), 10'000);
            QFAIL("a stalled request cannot succeed");
        } catch (const NetworkError &error) {
            // The waiting step is resumed with an error, so the code after it does not go on as if
            // an answer had come.
            QCOMPARE(error.text(), QStringLiteral("The request was cancelled."));
        }
    }

    // A certificate the configured CA does not sign is refused over HTTPS
    // with its own error, and the log names the certificate's fault.
    void refusesAnUntrustedCertificate()
    {
        const QJsonObject untrusted = sideServer("untrusted");
        const ApiRuntimeConfig good = ApiRuntimeConfig::current();
        ApiRuntimeConfig config = good;
        // Points the client at the side server and leaves the other settings alone, including the
        // configured CA.
        config.origin = untrusted.value("origin").toString();
        ApiRuntimeConfig::install(config);
        LogCapture capture;
        ApiLogger::setEnabled(true);
        ApiTransport transport(ApiClientProfile::auth());
        // Holds the error so that the good configuration can be reinstalled before any check gets
        // a chance to leave the function.
        std::optional<NetworkError> refused;
        try {
            runTask(transport.request(kEcho, QStringLiteral("token")));
        } catch (const NetworkError &error) {
            refused = error;
        }
        ApiRuntimeConfig::install(good);
        // Stays empty when the request succeeded, so an accepted certificate fails here.
        QVERIFY(refused);
        QVERIFY2(refused->isTls(), qPrintable(refused->text()));
        QVERIFY2(
            refused->text().startsWith("The site's certificate was refused: ") && refused->text().contains("issuer"),
            qPrintable(refused->text()));
        QVERIFY2(capture.all().contains("[API ERROR]") && capture.all().contains(refused->text()),
            qPrintable(capture.all()));
        // The refusal happens during the handshake, before any HTTP data is sent, so the session
        // token cannot have reached that server.
        QVERIFY(sideServer("untrusted").value("requests").toArray().isEmpty());
    }

    void relaysPostAnswersWithTheirToken()
    {
        ApiTransport transport(ApiClientProfile::chat());
        QString relayedToken;
        int relayed = 0;
        // Captures the counters by reference, which works because both requests finish before the
        // function ends. A failing comparison inside leaves just the lambda, though Qt Test still
        // records the failure.
        transport.setReceiptRelay([&](const QJsonObject &envelope, const QString &token) {
            ++relayed;
            relayedToken = token;
            QCOMPARE(envelope.value("status").toString(), QStringLiteral("success"));
        });
        runTask(transport.request(kEcho, QStringLiteral("tok"), QJsonObject{{"a", 1}}));
        runTask(transport.request(kEcho, QStringLiteral("tok")));
        // One POST and one GET were sent with the same token, so a count of 1 shows that GET
        // answers are not relayed.
        QCOMPARE(relayed, 1);
        QCOMPARE(relayedToken, QStringLiteral("tok"));
    }
};

PARLOHAUS_TEST(ApiTransportTest)
#include "ApiTransportTest.moc"
