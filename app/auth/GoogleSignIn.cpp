/*
 * Signs a user in with Google through the system browser. GoogleSignInFlow::run() drives it:
 * steps() makes a PKCE pair, starts a small HTTP server on the loopback interface, asks the site
 * for a flow, opens its page and waits for the browser to come back with a code, then polls until
 * the site hands over a session or a two-factor challenge. The return server must be listening
 * before the flow is requested, since its port is part of the redirect address. Cancelling sets
 * m_cancelled and wakes the waits, and steps() checks that flag after its awaits. Failures travel
 * as AppException, and run() cleans up before passing them on.
 */
#include "auth/GoogleSignIn.h"

#include "auth/AuthApi.h"
#include "core/ApiConfig.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <QCoroSignal>

#include <array>

using namespace std::chrono_literals;

namespace {

// A function-local static is built on first use, so callers do not depend on the order in which
// globals are initialised. The launcher below is held the same way.
GoogleSignInTimings &timingsHolder()
{
    static GoogleSignInTimings timings;
    return timings;
}

BrowserLauncher &launcherHolder()
{
    static BrowserLauncher launcher;
    return launcher;
}

// Wraps the immediate answer of openUrl() in a task so that it fits BrowserLauncher.
QCoro::Task<bool> desktopLauncher(QUrl url)
{
    co_return QDesktopServices::openUrl(url);
}

// The URL alphabet has "-" and "_" for "+" and "/", and the padding is dropped, so the text needs
// no escaping in a URL. 32 bytes give 43 characters.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The form of both flow ids and handoff codes. Upper-case hex digits do not match.
bool isLowerHex64(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{64}$"));
    return pattern.match(text).hasMatch();
}

// A positive integer written in decimal digits only.
bool isPositiveId(const QString &text)
{
    // The pattern comes first because toLongLong() alone would also take a sign or surrounding
    // spaces, as in "+5".
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return false;
    bool ok = false;
    // A number too large for 64 bits clears ok, and "0" fails the comparison; "007" passes as 7.
    const qlonglong value = text.toLongLong(&ok);
    return ok && value > 0;
}

// Gives 0 for a missing value, a fraction or an overflow. That lies below the lowest limit
// fromJson() accepts for either time, so such an answer is refused there.
int integerOf(const QJsonValue &value)
{
    bool ok = false;
    const int number = jsonTextForm(value).value_or(QString()).toInt(&ok);
    return ok ? number : 0;
}

// Fills in the scheme's usual port, so an https address without a port equals the same one with
// 443. Other schemes without a port give -1.
int defaultPort(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1);
}

// Being noreturn, it ends the caller's path: code after a failed check can rely on the checked
// value.
[[noreturn]] void invalidResponse()
{
    throw AppException(GoogleSignInError::invalidResponse);
}

// Fixed text; nothing from the request is put into the page.
const QByteArray kReturnPage = QByteArrayLiteral("<!doctype html><html><head><meta charset=")
    + QByteArrayLiteral("\"utf-8\"")
    + QByteArrayLiteral("><title>Parlohaus</title></head><body><h1>Return to Parlohaus</h1>"
                        "<p>Continue in the app. You can close this tab.</p></body></html>");
const QByteArray kInvalidReturn = QByteArrayLiteral("Invalid sign-in return request.");

// The browser launcher's answer, awaited with a time limit.
struct BrowserAnswer
{
    GoogleSignInSignal signal;
    // Empty until the launcher has answered, which keeps "no answer yet" apart from a refusal.
    std::optional<bool> opened;
};

// Takes everything by value and shares the answer, so it can finish after the flow has stopped
// waiting. A missing launcher or an exception counts as not opened.
QCoro::Task<void> askLauncher(BrowserLauncher launcher, QUrl url, std::shared_ptr<BrowserAnswer> answer)
{
    bool opened = false;
    try {
        opened = launcher ? co_await launcher(url) : false;
    } catch (...) {
        opened = false;
    }
    // Stored before the signal, because the waiter reads it as soon as it wakes.
    answer->opened = opened;
    emit answer->signal.fired();
}

std::chrono::milliseconds remainingUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A passed deadline gives 0, not a negative time, since a negative limit means waiting without
    // end.
    return std::max(left, 0ms);
}

} // namespace

// ---- timings and the browser ----

GoogleSignInTimings GoogleSignInTimings::current()
{
    return timingsHolder();
}

void GoogleSignInTimings::setCurrent(const GoogleSignInTimings &timings)
{
    // A flow works with the copy its collaborators took, so a change here reaches only
    // collaborators built by standard() afterwards.
    timingsHolder() = timings;
}

// Setting an empty launcher brings back the desktop one, because openInBrowser() falls back to it.
void setBrowserLauncher(BrowserLauncher launcher)
{
    launcherHolder() = std::move(launcher);
}

QCoro::Task<bool> openInBrowser(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        co_return false;
    // A local copy, so replacing the launcher during the await does not touch the one in use.
    const BrowserLauncher launcher = launcherHolder() ? launcherHolder() : BrowserLauncher(desktopLauncher);
    co_return co_await launcher(url);
}

// ---- PKCE ----

GooglePkce GooglePkce::generate()
{
    // Eight words of four bytes make 32 random bytes from the system's generator, which become a
    // verifier of 43 characters, the shortest length PKCE allows.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), int(words.size() * sizeof(quint32)));
    GooglePkce pkce;
    pkce.verifier = base64Url(bytes);
    pkce.challenge = challengeFor(pkce.verifier);
    return pkce;
}

QString GooglePkce::challengeFor(const QString &verifier)
{
    // The hash runs over the verifier's text, not the raw bytes behind it, because the text is
    // what the poll request later sends for comparison.
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

// ---- the start answer ----

QUrl GoogleSignInStart::expectedPage(const QUrl &signInUrl)
{
    // The relative path replaces the last segment and climbs one directory: a sign-in path of
    // /api/signin.php gives /web/google.php on the same host.
    return signInUrl.resolved(QUrl(QStringLiteral("../web/google.php")));
}

// Builds a start answer only if each part passes; the address is about to be opened in the
// browser, so it must be exactly the page expected beside the sign-in endpoint. Any mismatch ends
// in the same invalidResponse error.
GoogleSignInStart GoogleSignInStart::fromJson(const QJsonObject &data, const QUrl &signInUrl)
{
    GoogleSignInStart start;
    start.m_flowId = jsonTextForm(data.value(QLatin1String("flow_id"))).value_or(QString());
    if (!isLowerHex64(start.m_flowId))
        invalidResponse();

    const QString urlText = jsonTextForm(data.value(QLatin1String("authorization_url"))).value_or(QString());
    const QUrl url(urlText, QUrl::StrictMode);
    if (urlText.isEmpty() || !url.isValid())
        invalidResponse();
    const QUrl expected = expectedPage(signInUrl);
    start.m_expiresIn = integerOf(data.value(QLatin1String("expires_in")));
    start.m_pollInterval = integerOf(data.value(QLatin1String("poll_interval")));

    // Checking the expected scheme as well means that a sign-in endpoint without https fails here
    // too.
    const bool sameOrigin = url.scheme() == QLatin1String("https") && expected.scheme() == url.scheme()
        && !url.host().isEmpty() && url.host() == expected.host() && defaultPort(url) == defaultPort(expected);
    const bool plain = url.userInfo().isEmpty() && !url.hasFragment() && url.path() == expected.path();
    // One parameter is allowed: "?flow=" with this flow's id passes, while adding "&x=1" makes two
    // items and is refused.
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    const bool onlyFlow
        = items.size() == 1 && items.first().first == QLatin1String("flow") && items.first().second == start.m_flowId;
    // Limits in seconds: a lifetime of 1 to 300 and a poll interval of 2 to 10, ends included.
    // They keep the deadline short and the polling from becoming a tight loop.
    const bool timesOk
        = start.m_expiresIn >= 1 && start.m_expiresIn <= 300 && start.m_pollInterval >= 2 && start.m_pollInterval <= 10;
    if (!sameOrigin || !plain || !onlyFlow || !timesOk)
        invalidResponse();
    start.m_authorizationUrl = url;
    return start;
}

// ---- the requests ----

QCoro::Task<QJsonObject> GoogleSignInRequests::post(QString relativePath, QJsonObject body)
{
    const QUrl url = AuthApi::authUrl(relativePath);
    if (!m_api)
        throw AppException(GoogleSignInError::failed);
    co_return co_await m_api->postJson(url, body);
}

QCoro::Task<GoogleSignInStart> GoogleSignInRequests::startGoogleSignIn(QString codeChallenge, QUrl redirectUri)
{
    QJsonObject body{
        {QStringLiteral("code_challenge"), codeChallenge},
        {QStringLiteral("redirect_uri"), redirectUri.toString(QUrl::FullyEncoded)},
    };
    AuthApi::addDeviceFields(body);
    const QJsonObject envelope = co_await post(QStringLiteral("google/start"), body);
    const QJsonValue data = envelope.value(QLatin1String("data"));
    if (!data.isObject())
        invalidResponse();
    // The page to compare with comes from the app's own endpoint setting, not from the answer
    // being checked.
    co_return GoogleSignInStart::fromJson(data.toObject(), QUrl(endpointUrl(QStringLiteral("authSignIn"))));
}

QCoro::Task<std::optional<SignInResult>> GoogleSignInRequests::pollGoogleSignIn(
    QString verifier, QString flowId, QString handoffCode)
{
    const QJsonObject body{
        {QStringLiteral("flow_id"), flowId},
        {QStringLiteral("code_verifier"), verifier},
        {QStringLiteral("handoff_code"), handoffCode},
    };
    const QJsonObject envelope = co_await post(QStringLiteral("google/poll"), body);
    co_return readPoll(envelope.value(QLatin1String("data")));
}

QCoro::Task<void> GoogleSignInRequests::cancelGoogleSignIn(QString verifier, QString flowId)
{
    const QJsonObject body{
        {QStringLiteral("flow_id"), flowId},
        {QStringLiteral("code_verifier"), verifier},
    };
    co_await post(QStringLiteral("google/cancel"), body);
}

// Nullopt means still pending, so steps() polls again. A result is either a two-factor challenge
// or a full session; any other state is an error that ends the flow.
std::optional<SignInResult> GoogleSignInRequests::readPoll(const QJsonValue &value)
{
    if (!value.isObject())
        invalidResponse();
    const QJsonObject data = value.toObject();
    const QJsonValue state = data.value(QLatin1String("state"));
    if (state == QJsonValue(QStringLiteral("pending")))
        return std::nullopt;
    const QJsonValue authentication = data.value(QLatin1String("authentication"));
    if (state != QJsonValue(QStringLiteral("complete")) || !authentication.isObject())
        invalidResponse();
    const QJsonObject auth = authentication.toObject();
    const QJsonValue twoFactor = auth.value(QLatin1String("2FA"));
    // Only the boolean true marks a challenge. A "2FA" of 1 or "true" is read as a session instead
    // and must pass as one.
    if (twoFactor.isBool() && twoFactor.toBool()) {
        const TwoFactorChallenge challenge = TwoFactorChallenge::fromJson(auth);
        if (!isPositiveId(challenge.userId))
            invalidResponse();
        return SignInResult::ofChallenge(challenge);
    }
    std::optional<AuthSession> session;
    // Only a format error is turned into invalidResponse; other exceptions pass through unchanged.
    try {
        session = AuthSession::fromJson(auth);
    } catch (const AuthFormatError &) {
        invalidResponse();
    }
    if (session->token.isEmpty() || !isPositiveId(session->user.userId))
        invalidResponse();
    return SignInResult::ofSession(*session);
}

// ---- the return server ----

// The HTTP layer: every request goes to the return server, which answers it.
class GoogleReturnHttpServer : public QAbstractHttpServer
{
public:
    explicit GoogleReturnHttpServer(GoogleReturnServer *owner) : m_owner(owner) { }

    // After this, requests still arriving get the refusal page and no longer reach the owner,
    // which may be gone by then.
    void detach() { m_owner = nullptr; }

    static void answer(const QHttpServerRequest &request, QTcpSocket *socket, bool valid)
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        // The address of this page carries the handoff code, so the headers ask the browser not to
        // store the page and not to send its address on as a referrer.
        responder.write(valid ? kReturnPage : kInvalidReturn,
            {
                {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/html; charset=utf-8")},
                {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")},
                {QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer")},
                {QByteArrayLiteral("Content-Security-Policy"),
                    QByteArrayLiteral("default-src 'none'; frame-ancestors 'none'")},
            },
            valid ? QHttpServerResponder::StatusCode::Ok : QHttpServerResponder::StatusCode::BadRequest);
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        if (m_owner)
            m_owner->handle(request, socket);
        else
            answer(request, socket, false);
        // True for refused requests too, since they have been answered; false would pass them on
        // to missingHandler().
        return true;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        answer(request, socket, false);
    }

private:
    GoogleReturnServer *m_owner;
};

std::unique_ptr<GoogleReturnServer> GoogleReturnServer::start()
{
    std::unique_ptr<GoogleReturnServer> server(new GoogleReturnServer);
    // Created without a parent, so close() or the destructor has to dispose of it.
    server->m_http = new GoogleReturnHttpServer(server.get());
    // Port 0 lets the system choose a free port, and the returned number goes into callbackUri().
    // A result of 0 means that listening failed.
    server->m_port = server->m_http->listen(QHostAddress(QHostAddress::LocalHost), 0);
    if (server->m_port == 0)
        throw AppException(GoogleSignInError::failed);
    GoogleReturnServer *raw = server.get();
    for (QTcpServer *tcp : server->m_http->servers()) {
        // A failing listener ends the wait with an error instead of letting it run to the
        // deadline. With raw as context, the connection goes away with the server.
        connect(tcp, &QTcpServer::acceptError, raw, [raw] {
            if (!raw->m_delivered)
                raw->deliver(QString(), GoogleSignInError::failed);
        });
    }
    return server;
}

GoogleReturnServer::~GoogleReturnServer()
{
    // Null after close(), which has then already arranged the deletion.
    if (m_http) {
        m_http->detach();
        m_http->deleteLater();
    }
}

QUrl GoogleReturnServer::callbackUri() const
{
    QUrl uri;
    uri.setScheme(QStringLiteral("http"));
    // The address is given in digits, as it is listened on, so it does not depend on how the
    // machine resolves "localhost".
    uri.setHost(QStringLiteral("127.0.0.1"));
    uri.setPort(m_port);
    uri.setPath(QString::fromLatin1(callbackPath));
    return uri;
}

// Accepts one return for the expected flow, carrying either a code or one of two known errors. A
// known error is a valid return as well: it fills error, leaves code empty and still shows the
// return page.
bool GoogleReturnServer::isValid(const QHttpServerRequest &request, QString *code, QString *error) const
{
    // Requests before the flow id is known are refused, and so is a reload of the page after the
    // outcome is in.
    if (m_delivered || !m_expectedFlowId)
        return false;
    if (request.method() != QHttpServerRequest::Method::Get)
        return false;
    if (request.url().path() != QLatin1String(callbackPath))
        return false;
    const QUrlQuery query = request.query();
    // The set folds repeated names together, so the value counts below are needed too:
    // "flow=a&flow=a&code=c" has two names but two flow values, and is refused.
    QSet<QString> names;
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        names.insert(item.first);
    if (names.size() != 2)
        return false;
    const QStringList flows = query.allQueryItemValues(QStringLiteral("flow"), QUrl::FullyDecoded);
    if (flows.size() != 1 || flows.first() != *m_expectedFlowId)
        return false;
    const QStringList codes = query.allQueryItemValues(QStringLiteral("code"), QUrl::FullyDecoded);
    if (codes.size() == 1 && isLowerHex64(codes.first())) {
        *code = codes.first();
        return true;
    }
    const QStringList errors = query.allQueryItemValues(QStringLiteral("error"), QUrl::FullyDecoded);
    if (errors.size() == 1 && errors.first() == QLatin1String("account_not_linked")) {
        *error = GoogleSignInError::notLinked;
        return true;
    }
    if (errors.size() == 1 && errors.first() == QLatin1String("cancelled")) {
        *error = GoogleSignInError::cancelled;
        return true;
    }
    return false;
}

void GoogleReturnServer::handle(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QString code;
    QString error;
    const bool valid = isValid(request, &code, &error);
    try {
        // The page is written and flushed before the outcome is delivered, because the woken flow
        // may go on to close this server.
        GoogleReturnHttpServer::answer(request, socket, valid);
        if (socket)
            socket->flush();
    } catch (...) {
        // The browser went away; the outcome still counts.
    }
    if (valid && !m_delivered)
        deliver(code, error);
}

// Overwrites whatever is stored, so the callers test m_delivered first; that makes the first
// outcome final. The fields are set before settled, as the waiter reads them on waking.
void GoogleReturnServer::deliver(const QString &code, const QString &error)
{
    m_delivered = true;
    m_code = code;
    m_error = error;
    emit settled();
}

QCoro::Task<QString> GoogleReturnServer::waitForCode(std::chrono::milliseconds limit)
{
    m_waiting = true;
    if (m_closed && !m_delivered)
        throw AppException(GoogleSignInError::cancelled);
    // The browser may return before anyone waits. The outcome is then already stored and is used
    // at once, since the signal would not come again.
    if (!m_delivered) {
        const auto fired = co_await qCoro(this, &GoogleReturnServer::settled, std::max(limit, 0ms));
        // The outcome counts even if the time limit ran out as it arrived.
        if (!fired && !m_delivered)
            throw AppException(GoogleSignInError::timeout);
    }
    if (!m_error.isEmpty())
        throw AppException(m_error);
    // A copy: the promise moves from an lvalue it is given, and the code stays
    // here for a later wait.
    QString code = m_code;
    co_return code;
}

// Stops listening and ends a pending wait as cancelled. Both cancel() and the flow's own cleanup
// call it, so later calls do nothing.
QCoro::Task<void> GoogleReturnServer::close()
{
    if (m_closed)
        co_return;
    m_closed = true;
    if (m_http) {
        for (QTcpServer *tcp : m_http->servers())
            tcp->close();
        m_http->detach();
        // Later, so a request being answered right now finishes first; its
        // deletion drops the open connections.
        m_http->deleteLater();
        m_http = nullptr;
    }
    // Without a waiter nothing is delivered; a wait that starts later finds m_closed and throws
    // the same error.
    if (m_waiting && !m_delivered)
        deliver(QString(), GoogleSignInError::cancelled);
}

// ---- the flow ----

GoogleSignInFlow::Collaborators GoogleSignInFlow::Collaborators::standard()
{
    Collaborators collaborators;
    collaborators.openBrowser = [](QUrl url) { return openInBrowser(url); };
    collaborators.startReturnServer
        = []() -> QCoro::Task<std::unique_ptr<GoogleReturnServer>> { co_return GoogleReturnServer::start(); };
    collaborators.timings = GoogleSignInTimings::current();
    return collaborators;
}

GoogleSignInFlow::GoogleSignInFlow(std::shared_ptr<GoogleSignInService> service, Collaborators collaborators)
    : m_service(std::move(service)),
      m_collaborators(std::move(collaborators)),
      m_cancelSignal(std::make_unique<GoogleSignInSignal>())
{ }

GoogleSignInFlow::~GoogleSignInFlow()
{
    // The flow may end inside one of the server's own signals.
    if (m_returnServer)
        m_returnServer.release()->deleteLater();
}

QCoro::Task<std::optional<SignInResult>> GoogleSignInFlow::run()
{
    // Keeps the flow alive across the awaits even if its owner lets go. It requires that a
    // shared_ptr owns the flow.
    const auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        std::optional<SignInResult> result = co_await steps();
        if (result)
            co_return result;
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch block: the cleanup is
        // awaited below, then the error is thrown again.
        failure = std::current_exception();
    }
    co_await finishWithoutResult();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::nullopt;
}

QCoro::Task<std::optional<SignInResult>> GoogleSignInFlow::steps()
{
    const GooglePkce pkce = GooglePkce::generate();
    m_verifier = pkce.verifier;

    m_returnServer = co_await m_collaborators.startReturnServer();
    if (m_cancelled)
        co_return std::nullopt;

    const GoogleSignInStart start
        = co_await m_service->startGoogleSignIn(pkce.challenge, m_returnServer->callbackUri());
    if (m_cancelled)
        co_return std::nullopt;
    m_start = start;
    m_returnServer->setExpectedFlowId(start.flowId());
    const GoogleSignInTimings &timings = m_collaborators.timings;
    // timings.second is the length of one counted second. An expiresIn() of 300 is five minutes at
    // its natural length, and three seconds if it is set to 10 ms.
    const auto deadline = std::chrono::steady_clock::now() + start.expiresIn() * timings.second;

    auto answer = std::make_shared<BrowserAnswer>();
    startDetached(askLauncher(m_collaborators.openBrowser, start.authorizationUrl(), answer),
        QStringLiteral("auth:google:browser"));
    // The launcher may have answered before startDetached() returned. Its signal is then over, and
    // waiting for it would use up the whole limit.
    if (!answer->opened)
        co_await qCoro(&answer->signal, &GoogleSignInSignal::fired, timings.browserLimit);
    if (m_cancelled)
        co_return std::nullopt;
    // No answer within the limit counts as a browser that did not open.
    if (!answer->opened.value_or(false))
        throw AppException(GoogleSignInError::browserFailed);

    QString code;
    std::exception_ptr waitFailure;
    try {
        code = co_await m_returnServer->waitForCode(remainingUntil(deadline));
    } catch (...) {
        waitFailure = std::current_exception();
    }
    // Checked before the stored error: cancel() makes the wait throw as well, but the user's own
    // cancel ends without a result, not with an error. A "cancelled" that came back through the
    // browser is still thrown.
    if (m_cancelled)
        co_return std::nullopt;
    if (waitFailure)
        std::rethrow_exception(waitFailure);

    const auto interval = start.pollInterval() * timings.second;
    // The first poll goes out at once and the pause follows it. The deadline is tested before a
    // poll starts, not while it runs.
    while (!m_cancelled && std::chrono::steady_clock::now() < deadline) {
        std::optional<SignInResult> result = co_await m_service->pollGoogleSignIn(*m_verifier, start.flowId(), code);
        if (m_cancelled)
            co_return std::nullopt;
        if (result) {
            // Set before the server is closed, so that if anything fails from here on, the cleanup
            // sends no cancel for a completed flow.
            m_completed = true;
            co_await m_returnServer->close();
            // Without the verifier, a later cancel() sends nothing to the site.
            m_verifier.reset();
            co_return result;
        }
        co_await pause(std::chrono::duration_cast<std::chrono::milliseconds>(interval));
    }
    if (!m_cancelled)
        throw AppException(GoogleSignInError::timeout);
    co_return std::nullopt;
}

QCoro::Task<void> GoogleSignInFlow::finishWithoutResult()
{
    // Not awaited, so a slow or failing cancel request does not hold up the end of run().
    if (!m_completed)
        startDetached(sendServerCancel(), QStringLiteral("auth:google:server_cancel"));
    if (m_returnServer)
        co_await m_returnServer->close();
    m_verifier.reset();
}

QCoro::Task<void> GoogleSignInFlow::sendServerCancel()
{
    const auto self = shared_from_this();
    // Read first: the flow forgets the verifier right after starting this.
    const std::optional<QString> verifier = m_verifier;
    // Without a start answer there is no flow id to cancel. cancel() and the cleanup can both get
    // here, and m_cancelSent, raised before the await, lets only one request out.
    if (!m_start || !verifier || m_cancelSent)
        co_return;
    m_cancelSent = true;
    try {
        co_await m_service->cancelGoogleSignIn(*verifier, m_start->flowId());
    } catch (...) {
        // The site forgets the flow at its deadline anyway.
    }
}

QCoro::Task<void> GoogleSignInFlow::cancel()
{
    const auto self = shared_from_this();
    // Set before the signal, since the code it wakes looks at this flag first. Closing the server
    // then ends a wait for the browser. A request already under way is not interrupted; steps()
    // drops its answer.
    m_cancelled = true;
    emit m_cancelSignal->fired();
    if (m_returnServer)
        co_await m_returnServer->close();
    co_await sendServerCancel();
}

QCoro::Task<void> GoogleSignInFlow::pause(std::chrono::milliseconds duration)
{
    // The signal is not remembered, so a cancel that came before this wait has to be seen here.
    // One that comes during the pause ends it early.
    if (m_cancelled)
        co_return;
    co_await qCoro(m_cancelSignal.get(), &GoogleSignInSignal::fired, duration);
}
