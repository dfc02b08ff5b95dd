/*
 * Checks Google sign-in from its smallest parts up to the whole flow. In the flow tests the site
 * is FakeGoogleService, which records what it is sent and answers from a script, while the browser
 * is a callback that sends a real HTTP GET to the flow's loopback server. The query of that GET
 * carries the hand-off code, which has to come back in the fake's poll call. A test sets its
 * script before it calls run(), then stores the flow's server in m_server, because the browser
 * callback takes the return address from there.
 */
#include "auth/GoogleSignIn.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"
#include "support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <QCoroNetworkReply>
#include <QCoroTimer>

using namespace std::chrono_literals;

namespace {

// fromJson() checks the authorization URL against this address. The accepted rows share its
// scheme, host, port and leading path segment.
const QUrl kSignInUrl(QStringLiteral("https://site.test/api-addon-parlohaus/auth/signin"));
// A well-formed flow id is 64 lower-case hex digits. kCode has the same shape with another value,
// so it can also stand in as a well-formed flow id that does not match.
const QString kFlow = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
const QString kCode = QStringLiteral("fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210");

// The valid answer that the tests alter. Its times sit on the edge of what is accepted: 301 for
// expires_in and 1 for poll_interval are refused in startAnswer_data().
QJsonObject goodStart()
{
    return QJsonObject{
        {"flow_id", kFlow},
        {"authorization_url", "https://site.test/api-addon-parlohaus/web/google.php?flow=" + kFlow},
        {"expires_in", 300},
        {"poll_interval", 2},
    };
}

// Turns an expected exception into its message, so that a test can compare it with a
// GoogleSignInError text. A run that throws nothing gives the marker text, which makes the
// comparison fail with a readable reason. Exceptions of other types pass through.
QString appError(const std::function<void()> &run)
{
    try {
        run();
    } catch (const AppException &error) {
        return error.message();
    }
    return QStringLiteral("<no AppException>");
}

struct HttpAnswer
{
    // Stays 0 when no HTTP answer came at all, for example when the connection was refused.
    int status = 0;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers;
};

// The parameters are taken by value because the coroutine goes on after the caller's temporaries
// are gone. The network manager lives in the coroutine frame and so lasts until the reply has been
// read.
QCoro::Task<HttpAnswer> fetch(QByteArray method, QUrl url)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    QNetworkReply *reply = network.sendCustomRequest(request, method, QByteArray());
    // A network error does not throw here. It leaves the status attribute unset, which toInt()
    // turns into 0.
    co_await reply;
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    // HTTP header names are case-insensitive, so they are stored in lower case and the tests look
    // them up that way.
    for (const auto &pair : reply->rawHeaderPairs())
        answer.headers.insert(pair.first.toLower(), pair.second);
    reply->deleteLater();
    co_return answer;
}

// Builds on the server's own callback address, so host and port fit the running server. An empty
// path keeps the callback path; a given one replaces it.
QUrl returnUrl(const GoogleReturnServer &server, const QString &query, const QString &path = QString())
{
    QUrl url = server.callbackUri();
    if (!path.isEmpty())
        url.setPath(path);
    url.setQuery(query);
    return url;
}

// A scripted site for the flow.
class FakeGoogleService : public GoogleSignInService
{
public:
    // Parsed when the start request is answered, so a test has to change it before run(). An
    // unusable value makes fromJson() throw out of startGoogleSignIn(), which is how the "bad
    // start" scenario fails.
    QJsonObject startData = goodStart();
    // Gets the number of polls so far, beginning with 1. An empty result means "still pending", so
    // by default the sign-in never completes. It may also throw, to play an unusable answer.
    std::function<std::optional<SignInResult>(int)> onPoll = [](int) { return std::nullopt; };
    // Holds back the poll answer, so that a test can act while a poll is under way.
    int pollDelayMs = 0;
    // The challenge arrives with the start and the verifier only with a poll or a cancel. Both are
    // kept so that a test can check that they belong together.
    QString challenge;
    QUrl redirect;
    QString pollVerifier;
    QString pollCode;
    QString cancelVerifier;
    int polls = 0;
    int cancels = 0;

    QCoro::Task<GoogleSignInStart> startGoogleSignIn(QString codeChallenge, QUrl redirectUri) override
    {
        challenge = codeChallenge;
        redirect = redirectUri;
        // Even a short sleep suspends the coroutine, so the flow has to cope with an answer that
        // arrives later through the event loop.
        co_await QCoro::sleepFor(1ms);
        co_return GoogleSignInStart::fromJson(startData, kSignInUrl);
    }
    QCoro::Task<std::optional<SignInResult>> pollGoogleSignIn(
        QString verifier, QString flowId, QString handoffCode) override
    {
        // Counted before the sleep, so polls == 1 tells a waiting test that the first poll has
        // begun and its answer is still to come.
        ++polls;
        pollVerifier = verifier;
        pollCode = handoffCode;
        co_await QCoro::sleepFor(std::chrono::milliseconds(pollDelayMs));
        co_return onPoll(polls);
    }
    QCoro::Task<void> cancelGoogleSignIn(QString verifier, QString flowId) override
    {
        // Counted on entry, so a cancel request shows up even before its answer.
        ++cancels;
        cancelVerifier = verifier;
        co_await QCoro::sleepFor(1ms);
    }
};

AuthSession googleSession()
{
    AuthSession session;
    session.token = QStringLiteral("google-token");
    session.user.userId = QStringLiteral("1001");
    session.user.userName = QStringLiteral("ada");
    return session;
}

} // namespace

// PKCE, the start and poll answers, the loopback return page, and the flow
// with a scripted site and browser: result, refusals, cancel, time-out and
// results that arrive after a cancel.
class GoogleSignInTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeGoogleService> m_service;
    // Each URL the flow asked to open, noted before any scripted delay.
    QStringList m_opened;
    // What the scripted browser does with the authorization URL: return to
    // the loopback page with this query ("" = never return).
    QString m_browserReturn;
    // What the browser callback reports back. With false it also sends no return.
    bool m_browserOpens = true;
    int m_browserDelayMs = 0;
    // What the loopback page answered to the scripted browser.
    QList<HttpAnswer> m_browserAnswers;
    // Set by the test once the flow has made its server. While it is null the scripted browser
    // sends no return.
    QPointer<GoogleReturnServer> m_server;

    // Static: it may still run after the test object is gone.
    static QCoro::Task<void> playBrowser(QPointer<GoogleSignInTest> self, QUrl callback, QString query)
    {
        const HttpAnswer answer = co_await fetch("GET", QUrl(callback.toString() + "?" + query));
        if (self)
            self->m_browserAnswers.append(answer);
    }

    // Makes a flow with the standard collaborators, except for shortened times and the scripted
    // browser. The script members are read when the browser callback runs, not when the flow is
    // made.
    std::shared_ptr<GoogleSignInFlow> newFlow()
    {
        GoogleSignInFlow::Collaborators collaborators = GoogleSignInFlow::Collaborators::standard();
        // One second of the protocol lasts 20 ms here: a poll_interval of 2 becomes 40 ms, and an
        // expires_in of 300 becomes 6 s.
        collaborators.timings.second = 20ms;
        // Lies between the delays the tests use: 100 ms in cancel() is still within the limit, 400
        // ms in "browser silent" is past it.
        collaborators.timings.browserLimit = 200ms;
        collaborators.openBrowser = [self = QPointer<GoogleSignInTest>(this)](QUrl url) -> QCoro::Task<bool> {
            self->m_opened.append(url.toString());
            if (self->m_browserDelayMs > 0)
                co_await QCoro::sleepFor(std::chrono::milliseconds(self->m_browserDelayMs));
            // The test object may have gone during the sleep, so the pointer is checked again
            // before its members are read.
            if (!self)
                co_return false;
            // The return runs detached, so this callback can report that the browser opened
            // without waiting for the page's answer.
            if (self->m_browserOpens && !self->m_browserReturn.isEmpty() && self->m_server)
                startDetached(playBrowser(self, self->m_server->callbackUri(), self->m_browserReturn), "test:browser");
            co_return self->m_browserOpens;
        };
        auto flow = std::make_shared<GoogleSignInFlow>(m_service, collaborators);
        return flow;
    }

private slots:
    // Qt Test calls this before each test function and each data row. The default script is a
    // browser that opens at once and returns with a valid code.
    void init()
    {
        m_service = std::make_shared<FakeGoogleService>();
        m_opened.clear();
        m_browserReturn = "flow=" + kFlow + "&code=" + kCode;
        m_browserOpens = true;
        m_browserDelayMs = 0;
        m_browserAnswers.clear();
        m_server = nullptr;
    }

    void pkceMatchesTheS256Rule()
    {
        // The published example pair of the PKCE rule.
        QCOMPARE(GooglePkce::challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        const GooglePkce one = GooglePkce::generate();
        const GooglePkce two = GooglePkce::generate();
        // 43 characters is the shortest verifier that PKCE allows.
        QCOMPARE(one.verifier.size(), 43);
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(one.verifier).hasMatch());
        // The challenge is a SHA-256 digest in Base64url without padding: 32 bytes are 256 bits,
        // and at 6 bits a character that rounds up to 43.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(one.challenge).hasMatch());
        QCOMPARE(one.challenge, GooglePkce::challengeFor(one.verifier));
        QVERIFY(one.verifier != two.verifier);
    }

    // Each row is a change laid over goodStart(): a key with a value replaces that field, a key
    // with null removes it. An empty object leaves the answer as it is.
    void startAnswer_data()
    {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<bool>("accepted");
        const QString page = "https://site.test/api-addon-parlohaus/web/google.php";
        auto url = [](const QString &text) { return QJsonObject{{"authorization_url", text}}; };
        QTest::newRow("sound") << QJsonObject{} << true;
        // Numbers sent as text are accepted too. The values are also the other ends of the ranges:
        // with the 300 and 2 of goodStart(), expires_in may be 1 to 300 and poll_interval 2 to 10.
        QTest::newRow("times as texts") << QJsonObject{{"expires_in", "1"}, {"poll_interval", "10"}} << true;
        // 443 is the default port of https, so this is the same origin as the sign-in URL,
        // although the text differs. Port 8443 below is another origin.
        QTest::newRow("explicit default port")
            << url("https://site.test:443/api-addon-parlohaus/web/google.php?flow=" + kFlow) << true;
        QTest::newRow("flow id of 63") << QJsonObject{{"flow_id", kFlow.left(63)}} << false;
        QTest::newRow("upper-case flow id") << QJsonObject{{"flow_id", kFlow.toUpper()}} << false;
        QTest::newRow("no flow id") << QJsonObject{{"flow_id", QJsonValue()}} << false;
        QTest::newRow("another host") << url("https://evil.test/api-addon-parlohaus/web/google.php?flow=" + kFlow)
                                      << false;
        QTest::newRow("another port") << url("https://site.test:8443/api-addon-parlohaus/web/google.php?flow=" + kFlow)
                                      << false;
        QTest::newRow("plain http") << url("http://site.test/api-addon-parlohaus/web/google.php?flow=" + kFlow)
                                    << false;
        QTest::newRow("another path") << url("https://site.test/web/google.php?flow=" + kFlow) << false;
        QTest::newRow("user info") << url("https://me@site.test/api-addon-parlohaus/web/google.php?flow=" + kFlow)
                                   << false;
        QTest::newRow("fragment") << url(page + "?flow=" + kFlow + "#x") << false;
        // The query may hold the flow parameter and nothing else.
        QTest::newRow("second parameter") << url(page + "?flow=" + kFlow + "&next=1") << false;
        // A repeated parameter is refused even though both values are right.
        QTest::newRow("two flow values") << url(page + "?flow=" + kFlow + "&flow=" + kFlow) << false;
        // kCode is a well-formed id, so this row fails on the mismatch with flow_id and not on the
        // format.
        QTest::newRow("other flow") << url(page + "?flow=" + kCode) << false;
        QTest::newRow("no query") << url(page) << false;
        // A port can be at most 65535, so QUrl cannot parse this text.
        QTest::newRow("not a URL") << url("https://site.test:99999/x") << false;
        QTest::newRow("no URL") << QJsonObject{{"authorization_url", QJsonValue()}} << false;
        // The next rows step just outside the ranges, 0 and 301 for expires_in and 1 and 11 for
        // poll_interval, with a text that is no number among them.
        QTest::newRow("expires_in 0") << QJsonObject{{"expires_in", 0}} << false;
        QTest::newRow("expires_in 301") << QJsonObject{{"expires_in", 301}} << false;
        QTest::newRow("expires_in text") << QJsonObject{{"expires_in", "soon"}} << false;
        QTest::newRow("poll_interval 1") << QJsonObject{{"poll_interval", 1}} << false;
        QTest::newRow("poll_interval 11") << QJsonObject{{"poll_interval", 11}} << false;
    }
    void startAnswer()
    {
        QFETCH(QJsonObject, change);
        QFETCH(bool, accepted);
        QJsonObject data = goodStart();
        for (auto it = change.begin(); it != change.end(); ++it) {
            // QJsonValue() is null and stands for "take this field out", so a missing field can be
            // written as a row.
            if (it.value().isNull())
                data.remove(it.key());
            else
                data.insert(it.key(), it.value());
        }
        if (accepted) {
            const GoogleSignInStart start = GoogleSignInStart::fromJson(data, kSignInUrl);
            QCOMPARE(start.flowId(), kFlow);
            QCOMPARE(start.authorizationUrl().query(), "flow=" + kFlow);
        } else {
            // Whatever is wrong with the answer, the caller sees the same message.
            QCOMPARE(
                appError([&] { GoogleSignInStart::fromJson(data, kSignInUrl); }), GoogleSignInError::invalidResponse);
        }
    }

    void pollAnswer_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("outcome"); // pending, session, challenge, invalid
        const QJsonObject user{{"user_id", "1001"}, {"user_name", "ada"}};
        const QJsonObject session{{"token", "t"}, {"user", user}, {"auth_state", QJsonObject{}}};
        // Wraps an authentication object in the envelope of a finished poll.
        auto complete = [](const QJsonObject &auth) {
            return QJsonValue(QJsonObject{{"state", "complete"}, {"authentication", auth}});
        };
        // Copies the good session and changes just the user id, so a refused row can be put down
        // to that id.
        auto withUser = [&](const QJsonValue &id) {
            QJsonObject changed = session;
            QJsonObject u = user;
            u.insert("user_id", id);
            changed.insert("user", u);
            return changed;
        };
        QTest::newRow("pending") << QJsonValue(QJsonObject{{"state", "pending"}}) << "pending";
        QTest::newRow("session") << complete(session) << "session";
        // The id may come as a JSON number. The session must still hold it as the text "1001".
        QTest::newRow("numeric user id") << complete(withUser(1001)) << "session";
        // A two-factor challenge is a finished poll without a token. The numeric id 7 has to come
        // out as the text "7".
        QTest::newRow("challenge") << complete(QJsonObject{{"2FA", true}, {"user_id", 7}}) << "challenge";
        QTest::newRow("empty token") << complete(
            QJsonObject{{"token", ""}, {"user", user}, {"auth_state", QJsonObject{}}})
                                     << "invalid";
        QTest::newRow("user id 0") << complete(withUser("0")) << "invalid";
        QTest::newRow("user id not a number") << complete(withUser("ada")) << "invalid";
        QTest::newRow("no user") << complete(QJsonObject{{"token", "t"}, {"auth_state", QJsonObject{}}}) << "invalid";
        QTest::newRow("challenge user 0") << complete(QJsonObject{{"2FA", true}, {"user_id", 0}}) << "invalid";
        QTest::newRow("complete without authentication") << QJsonValue(QJsonObject{{"state", "complete"}}) << "invalid";
        QTest::newRow("other state") << QJsonValue(QJsonObject{{"state", "done"}}) << "invalid";
        QTest::newRow("data not an object") << QJsonValue("pending") << "invalid";
    }
    // readPoll() has three ways to answer: an empty optional for pending, a filled one for a
    // session or a challenge, and an exception for anything unusable.
    void pollAnswer()
    {
        QFETCH(QJsonValue, data);
        QFETCH(QString, outcome);
        if (outcome == "invalid") {
            QCOMPARE(appError([&] { GoogleSignInRequests::readPoll(data); }), GoogleSignInError::invalidResponse);
            return;
        }
        const std::optional<SignInResult> result = GoogleSignInRequests::readPoll(data);
        // Also guards the lines below. For a session or a challenge the result must hold a value,
        // and QCOMPARE leaves the function if it does not, so the result is not dereferenced while
        // empty.
        QCOMPARE(!result.has_value(), outcome == "pending");
        if (outcome == "session")
            QCOMPARE(result->session()->user.userId, QStringLiteral("1001"));
        if (outcome == "challenge")
            QCOMPARE(result->twoFactor()->userId, QStringLiteral("7"));
    }

    // An empty path means the server's own callback path. The rows cover wrong formats, repeated
    // or extra parameters, a wrong method and a wrong path.
    void returnPageRefusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        const QString flow = "flow=" + kFlow;
        QTest::newRow("code of 63") << QByteArray("GET") << QString() << flow + "&code=" + kCode.left(63);
        QTest::newRow("upper-case code") << QByteArray("GET") << QString() << flow + "&code=" + kCode.toUpper();
        QTest::newRow("extra parameter") << QByteArray("GET") << QString() << flow + "&code=" + kCode + "&x=1";
        QTest::newRow("POST") << QByteArray("POST") << QString() << flow + "&code=" + kCode;
        QTest::newRow("other path") << QByteArray("GET") << QString("/callback") << flow + "&code=" + kCode;
        // kCode takes the place of the flow id: the right format, but not the id the server
        // expects.
        QTest::newRow("other flow") << QByteArray("GET") << QString() << "flow=" + kCode + "&code=" + kCode;
        QTest::newRow("two flows") << QByteArray("GET") << QString() << flow + "&" + flow;
        QTest::newRow("two codes") << QByteArray("GET") << QString() << flow + "&code=" + kCode + "&code=" + kCode;
        QTest::newRow("no flow") << QByteArray("GET") << QString() << "code=" + kCode + "&error=cancelled";
        QTest::newRow("unknown error") << QByteArray("GET") << QString() << flow + "&error=denied";
        QTest::newRow("code and error") << QByteArray("GET") << QString() << "code=" + kCode + "&error=cancelled";
    }
    void returnPageRefusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        auto server = GoogleReturnServer::start();
        server->setExpectedFlowId(kFlow);
        // The wait begins before the refused request, so a request that was wrongly let through
        // would end it with the wrong outcome. The limit of 5 s leaves time for both requests.
        auto wait = server->waitForCode(5s);

        const HttpAnswer refused = runTask(fetch(method, returnUrl(*server, query, path)));
        QCOMPARE(refused.status, 400);
        // The page gives the same text for each refusal and does not tell which check failed.
        QCOMPARE(refused.body, QByteArray("Invalid sign-in return request."));
        QCOMPARE(refused.headers.value("cache-control"), QByteArray("no-store"));

        // Nothing was delivered: a later valid return still succeeds.
        const HttpAnswer valid = runTask(fetch("GET", returnUrl(*server, "flow=" + kFlow + "&code=" + kCode)));
        QCOMPARE(valid.status, 200);
        QCOMPARE(runTask(std::move(wait)), kCode);
    }

    // Sends one and the same URL three times. It gets 400 while the flow id is unknown, 200 once
    // the id is set, and 400 again after the code has been delivered.
    void returnPageAnswersOnceWithItsHeaders()
    {
        auto server = GoogleReturnServer::start();
        // A literal loopback address needs no name lookup, unlike "localhost".
        QCOMPARE(server->callbackUri().host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(server->callbackUri().path(), QStringLiteral("/tessaryn/google/callback"));
        QCOMPARE(server->callbackUri().scheme(), QStringLiteral("http"));
        const QUrl url = returnUrl(*server, "flow=" + kFlow + "&code=" + kCode);

        // Before the flow id is known, nothing is valid.
        QCOMPARE(runTask(fetch("GET", url)).status, 400);
        // The early 400 must not use up the single return, so the same URL has to succeed from
        // here on.
        server->setExpectedFlowId(kFlow);
        const HttpAnswer first = runTask(fetch("GET", url));
        QCOMPARE(first.status, 200);
        // Compared byte for byte, so a change to the page's text or markup has to be made here as
        // well.
        QCOMPARE(first.body,
            QByteArray(
                "<!doctype html><html><head><meta charset=\"utf-8\"><title>Parlohaus</title></head><body>"
                "<h1>Return to Parlohaus</h1><p>Continue in the app. You can close this tab.</p></body></html>"));
        // Checks just the beginning, so a charset may follow the type.
        QVERIFY(first.headers.value("content-type").startsWith("text/html"));
        QCOMPARE(first.headers.value("cache-control"), QByteArray("no-store"));
        QCOMPARE(first.headers.value("referrer-policy"), QByteArray("no-referrer"));
        QCOMPARE(
            first.headers.value("content-security-policy"), QByteArray("default-src 'none'; frame-ancestors 'none'"));
        // Delivered before anyone waited: the wait gets it at once.
        QCOMPARE(runTask(server->waitForCode(1s)), kCode);
        // The code stays for a second wait.
        QCOMPARE(runTask(server->waitForCode(1s)), kCode);
        // A second valid return gets 400.
        QCOMPARE(runTask(fetch("GET", url)).status, 400);
    }

    // The parameters come in both orders, error first and flow first, because the order must not
    // matter. An empty query means that the browser never returns.
    void returnPageOutcomes_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("error");
        QTest::newRow("not linked") << "error=account_not_linked&flow=" + kFlow << GoogleSignInError::notLinked;
        QTest::newRow("cancelled") << "flow=" + kFlow + "&error=cancelled" << GoogleSignInError::cancelled;
        QTest::newRow("no return") << QString() << GoogleSignInError::timeout;
    }
    void returnPageOutcomes()
    {
        QFETCH(QString, query);
        QFETCH(QString, error);
        auto server = GoogleReturnServer::start();
        server->setExpectedFlowId(kFlow);
        // Without a return the wait has to run out, so it is kept to 30 ms. In the other rows 5 s
        // is far more than the request needs, so the expected error comes from the return and not
        // from the time limit.
        auto wait = server->waitForCode(query.isEmpty() ? 30ms : 5s);
        // A return that reports an error is still a valid return and gets the normal page with
        // 200. The error reaches the app through the wait, which throws it.
        if (!query.isEmpty())
            QCOMPARE(runTask(fetch("GET", returnUrl(*server, query))).status, 200);
        QCOMPARE(appError([&] { runTask(std::move(wait)); }), error);
    }

    // close() has to end a wait that is already running and also one that begins afterwards. Both
    // end as cancelled, not as timed out.
    void closingEndsTheWaitAndTheListening()
    {
        auto server = GoogleReturnServer::start();
        server->setExpectedFlowId(kFlow);
        const QUrl url = returnUrl(*server, "flow=" + kFlow + "&code=" + kCode);
        auto wait = server->waitForCode(5s);
        runTask(server->close());
        QCOMPARE(appError([&] { runTask(std::move(wait)); }), GoogleSignInError::cancelled);
        QCOMPARE(appError([&] { runTask(server->waitForCode(5s)); }), GoogleSignInError::cancelled);
        // Lets events left over from close() run before the new connection is tried.
        QCoreApplication::processEvents();
        QCOMPARE(runTask(fetch("GET", url)).status, 0); // nobody listens any more
    }

    void flowSignsInThroughTheBrowser()
    {
        int calls = 0;
        // The first poll answers pending and the second a session, so the flow has to poll again
        // after the interval. That is why polls must be 2 below.
        m_service->onPoll = [&calls](int) -> std::optional<SignInResult> {
            if (++calls < 2)
                return std::nullopt;
            return SignInResult::ofSession(googleSession());
        };
        auto flow = newFlow();
        auto task = flow->run();
        // run() makes the server itself. The test has to fetch it before the browser callback
        // runs, or no return would be sent.
        QTRY_VERIFY(flow->returnServer());
        m_server = flow->returnServer();
        const std::optional<SignInResult> result = runTask(std::move(task), 5000);
        QVERIFY(result && result->session());
        QCOMPARE(result->session()->token, QStringLiteral("google-token"));
        // Opened exactly once, with the URL just as the site gave it.
        QCOMPARE(m_opened, QStringList{goodStart().value("authorization_url").toString()});
        // The site must be told the address on which the loopback server really listens.
        QCOMPARE(m_service->redirect, m_server->callbackUri());
        // The verifier sent with the poll must hash to the challenge sent at the start; this is
        // what ties the two requests together.
        QCOMPARE(GooglePkce::challengeFor(m_service->pollVerifier), m_service->challenge);
        QCOMPARE(m_service->pollCode, kCode);
        QCOMPARE(m_service->polls, 2);
        QVERIFY(flow->completed());
        QVERIFY(m_server->isClosed());
        QCOMPARE(m_browserAnswers.size(), 1);
        QCOMPARE(m_browserAnswers.first().status, 200);
        // A cancel request that was still queued would run here and be counted before the next
        // check.
        QCoreApplication::processEvents();
        QCOMPARE(m_service->cancels, 0);
    }

    // The last column is the number of cancel requests the site must see. It is 0 just for the
    // unusable start answer, which gives the flow no valid flow id to cancel.
    void flowFailures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("cancels");
        QTest::newRow("pending until the deadline") << "pending" << GoogleSignInError::timeout << 1;
        QTest::newRow("no return before the deadline") << "no return" << GoogleSignInError::timeout << 1;
        QTest::newRow("browser refuses") << "browser refuses" << GoogleSignInError::browserFailed << 1;
        QTest::newRow("browser silent") << "browser silent" << GoogleSignInError::browserFailed << 1;
        QTest::newRow("account not linked") << "not linked" << GoogleSignInError::notLinked << 1;
        QTest::newRow("cancelled in the browser") << "browser cancel" << GoogleSignInError::cancelled << 1;
        QTest::newRow("unusable start answer") << "bad start" << GoogleSignInError::invalidResponse << 0;
        QTest::newRow("unusable poll answer") << "bad poll" << GoogleSignInError::invalidResponse << 1;
    }
    void flowFailures()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, error);
        QFETCH(int, cancels);
        QJsonObject start = goodStart();
        // With a poll interval of 40 ms this leaves room for very few polls, so the pending
        // scenario ends quickly.
        start.insert("expires_in", 3); // 60 ms with the test's seconds
        m_service->startData = start;
        if (scenario == "no return")
            m_browserReturn.clear();
        if (scenario == "browser refuses")
            m_browserOpens = false;
        // 400 ms is past the browser limit of 200 ms. The start answer expires even earlier, after
        // 60 ms, yet the expected error is the browser's failure and not the time-out.
        if (scenario == "browser silent")
            m_browserDelayMs = 400;
        if (scenario == "not linked")
            m_browserReturn = "flow=" + kFlow + "&error=account_not_linked";
        if (scenario == "browser cancel")
            m_browserReturn = "flow=" + kFlow + "&error=cancelled";
        if (scenario == "bad start")
            m_service->startData.remove("flow_id");
        // Plays a poll answer that could not be read, by throwing the error readPoll() gives for
        // one.
        if (scenario == "bad poll")
            m_service->onPoll
                = [](int) -> std::optional<SignInResult> { throw AppException(GoogleSignInError::invalidResponse); };

        auto flow = newFlow();
        auto task = flow->run();
        // The server is there even in the "bad start" scenario, because its address is sent with
        // the start request and so must exist before the answer.
        QTRY_VERIFY(flow->returnServer());
        m_server = flow->returnServer();
        QCOMPARE(appError([&] { runTask(std::move(task), 5000); }), error);
        QVERIFY(m_server->isClosed());
        // The cancel request may go out after run() has already failed, so the count is awaited
        // and not read once.
        QTRY_COMPARE(m_service->cancels, cancels);
        // The cancel carries the verifier of this sign-in, so the site can match it with the
        // challenge it got at the start.
        if (cancels)
            QCOMPARE(GooglePkce::challengeFor(m_service->cancelVerifier), m_service->challenge);
        QVERIFY(!flow->completed());
    }

    void cancel_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("during the browser wait") << "browser";
        QTest::newRow("while waiting for the return") << "return";
        QTest::newRow("while a poll runs, whose result comes late") << "poll";
    }
    // Cancels at three moments and expects the same end each time: run() returns an empty result
    // without throwing, the server is closed and the site gets one cancel. A cancel that comes
    // from the browser's return is different and throws, as flowFailures() shows.
    void cancel()
    {
        QFETCH(QString, moment);
        if (moment == "browser")
            m_browserDelayMs = 100;
        if (moment == "return")
            m_browserReturn.clear();
        // Every poll would succeed, but 100 ms late. In the "poll" row the session therefore
        // arrives after the cancel and must be dropped.
        m_service->pollDelayMs = 100;
        m_service->onPoll = [](int) -> std::optional<SignInResult> { return SignInResult::ofSession(googleSession()); };

        auto flow = newFlow();
        bool ended = false;
        // Starts out filled, so an empty value at the end proves that run() returned one and that
        // the variable was not merely left untouched.
        std::optional<SignInResult> result = SignInResult::ofSession(AuthSession());
        // Everything is passed as a parameter and nothing is captured. Parameters are kept in the
        // coroutine frame, whereas captures would belong to the lambda object. The shared pointer
        // also keeps the flow alive while it runs.
        auto observe = [](std::shared_ptr<GoogleSignInFlow> flow, bool *ended,
                           std::optional<SignInResult> *result) -> QCoro::Task<void> {
            *result = co_await flow->run();
            *ended = true;
        };
        auto running = observe(flow, &ended, &result);
        QTRY_VERIFY(flow->returnServer());
        m_server = flow->returnServer();
        // The URL is noted before the 100 ms delay, so one entry means that the browser callback
        // is still asleep.
        if (moment == "browser")
            QTRY_COMPARE(m_opened.size(), 1);
        if (moment == "return")
            QTRY_COMPARE(m_opened.size(), 1);
        // The poll is counted before its delay, so the answer is still outstanding when the cancel
        // comes.
        if (moment == "poll")
            QTRY_COMPARE(m_service->polls, 1);
        QVERIFY(!ended);

        runTask(flow->cancel());
        QVERIFY(m_server->isClosed());
        runTask(std::move(running), 3000);
        QVERIFY(ended);
        QVERIFY2(!result.has_value(), "a cancelled flow gives no result, even when the site answers late");
        QVERIFY(!flow->completed());
        // Leaves time for a second cancel request to show up, since the count must be exactly one.
        QTest::qWait(50);
        QCOMPARE(m_service->cancels, 1);
        QVERIFY(flow->cancelSent());
    }
};

// Q_OBJECT is used in a .cpp file, so the moc output has to be included after the class, as the
// next line does.
PARLOHAUS_TEST(GoogleSignInTest)
#include "GoogleSignInTest.moc"
