#pragma once

#include "auth/AuthApi.h"
#include "auth/AuthSession.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class GoogleReturnHttpServer;
class QHttpServerRequest;
class QTcpSocket;

// Google sign-in through the system browser. The site runs the Google
// exchange; the app proves with a PKCE verifier that the browser round trip
// it started is the one that completes, receives a one-time handoff code on
// a one-shot loopback web server, and polls the site until the sign-in is
// complete.

// The texts of the flow's failures: translation keys the sign-in screen shows.
namespace GoogleSignInError {
inline const QString cancelled = QStringLiteral("native_auth_google_cancelled");
inline const QString notLinked = QStringLiteral("native_auth_google_not_linked");
inline const QString failed = QStringLiteral("native_auth_google_failed");
inline const QString timeout = QStringLiteral("native_auth_google_timeout");
inline const QString invalidResponse = QStringLiteral("native_auth_google_invalid_response");
inline const QString browserFailed = QStringLiteral("native_auth_google_browser_failed");
} // namespace GoogleSignInError

// Every duration of the flow, in one place so tests can shorten them.
struct GoogleSignInTimings
{
    // How long one second of the site's "expires_in" and "poll_interval" lasts.
    std::chrono::milliseconds second{1000};
    // How long the browser launcher may take to answer.
    std::chrono::milliseconds browserLimit{10000};

    static GoogleSignInTimings current();
    static void setCurrent(const GoogleSignInTimings &timings);
};

// Opens a URL in the external browser; answers whether it opened.
using BrowserLauncher = std::function<QCoro::Task<bool>(QUrl)>;

// Opens an http or https URL in the external browser through the installed
// launcher (the desktop's URL handler unless replaced); anything else is
// refused.
QCoro::Task<bool> openInBrowser(QUrl url);
// Replaces the launcher (tests); an empty function restores the desktop's.
void setBrowserLauncher(BrowserLauncher launcher);

// A PKCE pair: a verifier of 32 random bytes from the system's secure source
// and its S256 challenge, both base64url without padding.
struct GooglePkce
{
    QString verifier;
    QString challenge;

    static GooglePkce generate();
    static QString challengeFor(const QString &verifier);
};

// The site's validated answer to "google/start".
class GoogleSignInStart
{
public:
    // Reads and checks the answer's data against the sign-in endpoint's URL;
    // AppException(invalid response) for anything but a sound answer.
    static GoogleSignInStart fromJson(const QJsonObject &data, const QUrl &signInUrl);
    // The page the browser must open: "../web/google.php" from the sign-in URL.
    static QUrl expectedPage(const QUrl &signInUrl);

    const QString &flowId() const { return m_flowId; }
    const QUrl &authorizationUrl() const { return m_authorizationUrl; }
    int expiresIn() const { return m_expiresIn; }
    int pollInterval() const { return m_pollInterval; }

private:
    GoogleSignInStart() = default;

    QString m_flowId;
    QUrl m_authorizationUrl;
    int m_expiresIn = 0;
    int m_pollInterval = 0;
};

// The three requests of the flow. Virtual so the flow can be tested with a
// scripted site.
class GoogleSignInService
{
public:
    virtual ~GoogleSignInService() = default;
    virtual QCoro::Task<GoogleSignInStart> startGoogleSignIn(QString codeChallenge, QUrl redirectUri) = 0;
    // A result, or nothing while the sign-in is still pending.
    virtual QCoro::Task<std::optional<SignInResult>> pollGoogleSignIn(
        QString verifier, QString flowId, QString handoffCode)
        = 0;
    virtual QCoro::Task<void> cancelGoogleSignIn(QString verifier, QString flowId) = 0;
};

// The requests over the auth service: "google/start", "google/poll" and
// "google/cancel" next to the sign-in endpoint, without a token.
class GoogleSignInRequests : public GoogleSignInService
{
public:
    explicit GoogleSignInRequests(AuthApi *api) : m_api(api) { }

    QCoro::Task<GoogleSignInStart> startGoogleSignIn(QString codeChallenge, QUrl redirectUri) override;
    QCoro::Task<std::optional<SignInResult>> pollGoogleSignIn(
        QString verifier, QString flowId, QString handoffCode) override;
    QCoro::Task<void> cancelGoogleSignIn(QString verifier, QString flowId) override;

    // Reads a poll answer's data; AppException(invalid response) when unusable.
    static std::optional<SignInResult> readPoll(const QJsonValue &data);

private:
    QCoro::Task<QJsonObject> post(QString relativePath, QJsonObject body);

    QPointer<AuthApi> m_api;
};

// The one-shot loopback web server the browser returns to. It answers any
// number of requests but delivers at most one outcome: the handoff code, or
// the browser's error.
class GoogleReturnServer : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *callbackPath = "/tessaryn/google/callback";

    // Listens on 127.0.0.1 at a port the system chooses; AppException(failed)
    // when it cannot.
    static std::unique_ptr<GoogleReturnServer> start();
    ~GoogleReturnServer() override;

    QUrl callbackUri() const;
    quint16 port() const { return m_port; }
    void setExpectedFlowId(const QString &flowId) { m_expectedFlowId = flowId; }
    bool isClosed() const { return m_closed; }

    // The handoff code; AppException(cancelled) once closed, (timeout) when
    // the limit runs out, (not linked / cancelled) for the browser's error,
    // (failed) when the server's request stream fails.
    QCoro::Task<QString> waitForCode(std::chrono::milliseconds limit);
    // Only the first call acts: fails a waiting wait with "cancelled" and
    // stops listening, dropping open connections.
    QCoro::Task<void> close();

    // Answers one request (public for the HTTP layer).
    void handle(const QHttpServerRequest &request, QTcpSocket *socket);

signals:
    void settled();

private:
    GoogleReturnServer() = default;
    bool isValid(const QHttpServerRequest &request, QString *code, QString *error) const;
    void deliver(const QString &code, const QString &error);

    GoogleReturnHttpServer *m_http = nullptr;
    quint16 m_port = 0;
    std::optional<QString> m_expectedFlowId;
    bool m_delivered = false;
    QString m_code;
    QString m_error;
    bool m_waiting = false;
    bool m_closed = false;
};

// A signal to await: fired once something the waiter needs has happened.
class GoogleSignInSignal : public QObject
{
    Q_OBJECT

signals:
    void fired();
};

// One attempt at Google sign-in; not reused. Kept in a shared pointer: the
// running sign-in and a cancel both hold it until they end.
class GoogleSignInFlow : public std::enable_shared_from_this<GoogleSignInFlow>
{
public:
    struct Collaborators
    {
        BrowserLauncher openBrowser;
        std::function<QCoro::Task<std::unique_ptr<GoogleReturnServer>>()> startReturnServer;
        GoogleSignInTimings timings;

        // The desktop's browser (or the installed launcher), a real return
        // server and the current timings.
        static Collaborators standard();
    };

    GoogleSignInFlow(std::shared_ptr<GoogleSignInService> service, Collaborators collaborators);
    ~GoogleSignInFlow();

    // A sign-in result, or nothing when cancelled; fails with AppException
    // (or a transport error) otherwise.
    QCoro::Task<std::optional<SignInResult>> run();
    // Marks the flow cancelled, closes the return server, then tells the site
    // (once; errors ignored).
    QCoro::Task<void> cancel();

    bool cancelled() const { return m_cancelled; }
    bool completed() const { return m_completed; }
    bool cancelSent() const { return m_cancelSent; }
    GoogleReturnServer *returnServer() const { return m_returnServer.get(); }
    const std::optional<GoogleSignInStart> &startAnswer() const { return m_start; }

private:
    QCoro::Task<std::optional<SignInResult>> steps();
    QCoro::Task<void> finishWithoutResult();
    QCoro::Task<void> sendServerCancel();
    // Waits the duration or until the flow is cancelled.
    QCoro::Task<void> pause(std::chrono::milliseconds duration);

    std::shared_ptr<GoogleSignInService> m_service;
    Collaborators m_collaborators;
    std::unique_ptr<GoogleReturnServer> m_returnServer;
    std::optional<GoogleSignInStart> m_start;
    std::optional<QString> m_verifier;
    bool m_cancelled = false;
    bool m_cancelSent = false;
    bool m_completed = false;
    std::unique_ptr<GoogleSignInSignal> m_cancelSignal;
};
