#pragma once

#include "auth/AuthSession.h"
#include "auth/ConnectedAccounts.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class ApiTransport;

// The site's authentication endpoints: password sign-in, sign-up, two-factor
// verification, the session check and the password-recovery steps. Every
// request goes through the one request pipeline with the auth profile
// (25 s limit). Rejections raise AppException with the server's message;
// answers without a session's shape raise AuthFormatError.
//
// The operations are virtual so the session controller can be tested with a
// scripted service.
class AuthApi : public QObject
{
    Q_OBJECT

public:
    explicit AuthApi(QObject *parent = nullptr);
    // Uses the given pipeline (its profile decides texts and limits).
    explicit AuthApi(ApiTransport *transport, QObject *parent = nullptr);

    ApiTransport *transport() const { return m_transport; }

    // The fields every sign-in-like request sends.
    static QJsonObject deviceFields();
    static void addDeviceFields(QJsonObject &body);

    QCoro::Task<QJsonObject> postJson(QUrl url, QJsonObject body, std::optional<QString> token = std::nullopt);
    QCoro::Task<QJsonObject> getJson(QUrl url, QString token);

    virtual QCoro::Task<SignInResult> signIn(QString identifier, QString password);
    virtual QCoro::Task<AuthSession> signUp(QString username, QString email, QString firstName, QString lastName,
        QString password, QString gender, QString phone);
    virtual QCoro::Task<AuthSession> verifyTwoFactor(QString code, QString userId);
    virtual QCoro::Task<AuthSession> fetchAuthState(QString token);

    virtual QCoro::Task<QString> requestPasswordReset(QString email);
    virtual QCoro::Task<QString> confirmResetCode(QString email, QString resetKey);
    virtual QCoro::Task<QString> resetPassword(QString email, QString resetKey, QString password, QString confirm);

    // Connected accounts, each with the signed-in session's token. Every call
    // but the switch answers with the accounts as they now stand.
    virtual QCoro::Task<ConnectedAccounts> fetchConnectedAccounts(QString token);
    virtual QCoro::Task<ConnectedAccounts> addConnectedAccount(QString token, QString identifier, QString password);
    virtual QCoro::Task<ConnectedAccounts> revokeConnection(QString token);
    virtual QCoro::Task<ConnectedAccounts> removeConnectedAccount(QString token, QString userId);
    // The linked account's session; AppException when the answer has none.
    virtual QCoro::Task<AuthSession> switchAccount(QString token, QString userId);

    static inline const QString switchedSessionMissingText
        = QStringLiteral("The switched account session was not returned.");

    // An authentication path next to the sign-in endpoint ("forgot-password",
    // "google/start"); AppException when the sign-in endpoint does not end in
    // "/auth/signin".
    static QUrl authUrl(const QString &relativePath);
    QString errorMessage(const QJsonObject &envelope) const;

    // The "data" object of an answer, or AuthFormatError.
    static QJsonObject dataObject(const QJsonObject &envelope);
    // Reads a sign-in answer's data.
    static SignInResult readSignIn(const QJsonObject &data);
    // Reads a session-check answer's data with the token that was checked.
    static AuthSession readAuthState(const QJsonObject &data, const QString &token);
    // Reads a connected-accounts answer: its "data" object, or the
    // "accounts" object inside it. AuthFormatError when "data" is no object.
    static ConnectedAccounts parseConnectedAccounts(const QJsonObject &envelope);
    // Reads a switch answer's "data": its "session" object.
    static AuthSession readSwitchedSession(const QJsonObject &envelope);

private:
    QCoro::Task<QString> postForMessage(QString relativePath, QJsonObject body);
    QCoro::Task<ConnectedAccounts> postForAccounts(QString endpointKey, QJsonObject body, QString token);

    ApiTransport *m_transport;
};
