/*
 * Turns typed authentication calls into JSON requests on one ApiTransport and reads the answers
 * back into sessions, account lists or messages. A call builds its body, looks up the endpoint by
 * key, awaits the transport and passes the envelope to a static reader that checks its shape.
 * Password recovery differs: its addresses derive from the sign-in endpoint and its result is the
 * answer's message. Nothing is kept between calls, and a thrown error passes through the co_await
 * to the caller.
 */
#include "auth/AuthApi.h"

#include "core/ApiConfig.h"
#include "core/ApiTransport.h"
#include "core/AppException.h"

AuthApi::AuthApi(QObject *parent) : AuthApi(new ApiTransport(ApiClientProfile::auth()), parent)
{
    // A pipeline made here has no parent yet, so it is adopted and goes with this object. The
    // other constructor leaves the parent of a given pipeline alone: its caller must keep it alive
    // as long as this service.
    m_transport->setParent(this);
}

AuthApi::AuthApi(ApiTransport *transport, QObject *parent) : QObject(parent), m_transport(transport)
{ }

QJsonObject AuthApi::deviceFields()
{
    return QJsonObject{
        {QStringLiteral("device_type"), QStringLiteral("D")},
        {QStringLiteral("device_os_version"), QStringLiteral("macOS")},
        {QStringLiteral("device_name"), QStringLiteral("Kovrat Parlohaus")},
    };
}

void AuthApi::addDeviceFields(QJsonObject &body)
{
    // insert() replaces a value already under the same key, so a body must not use the device keys
    // for anything else.
    const QJsonObject fields = deviceFields();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        body.insert(it.key(), it.value());
}

// Parameters are taken by value so the coroutine frame owns them: a caller's reference could be
// gone by the time the answer comes. Sign-in, sign-up and recovery pass no token, and the
// transport then gets an empty optional.
QCoro::Task<QJsonObject> AuthApi::postJson(QUrl url, QJsonObject body, std::optional<QString> token)
{
    co_return co_await m_transport->postJson(url, body, token);
}

QCoro::Task<QJsonObject> AuthApi::getJson(QUrl url, QString token)
{
    co_return co_await m_transport->getJson(url, token);
}

QJsonObject AuthApi::dataObject(const QJsonObject &envelope)
{
    // A missing key reads as an undefined value, so an absent, null, array or text "data" ends in
    // the throw alike.
    const QJsonValue data = envelope.value(QLatin1String("data"));
    if (!data.isObject())
        throw AuthFormatError(QStringLiteral("The answer's \"data\" is not an object."));
    return data.toObject();
}

SignInResult AuthApi::readSignIn(const QJsonObject &data)
{
    // Only the JSON boolean true means a challenge. A 1, the text "true" or a missing key goes to
    // the session reader.
    const QJsonValue twoFactor = data.value(QLatin1String("2FA"));
    if (twoFactor.isBool() && twoFactor.toBool())
        return SignInResult::ofChallenge(TwoFactorChallenge::fromJson(data));
    return SignInResult::ofSession(AuthSession::fromJson(data));
}

// The token comes from the argument, not from the answer. Both objects must be there before
// anything is read, while a missing "next_step" is passed on as undefined.
AuthSession AuthApi::readAuthState(const QJsonObject &data, const QString &token)
{
    const QJsonValue user = data.value(QLatin1String("user"));
    const QJsonValue state = data.value(QLatin1String("auth_state"));
    if (!user.isObject() || !state.isObject())
        throw AuthFormatError(QStringLiteral("The session check has no \"user\" or \"auth_state\" object."));
    AuthSession session;
    session.token = token;
    session.user = AuthUser::fromJson(user.toObject());
    session.authState = AuthAccountState::fromJson(state.toObject());
    session.nextStep = parseAuthNextStep(data.value(QLatin1String("next_step")));
    return session;
}

QCoro::Task<SignInResult> AuthApi::signIn(QString identifier, QString password)
{
    QJsonObject body{
        {QStringLiteral("username_email"), identifier},
        {QStringLiteral("password"), password},
    };
    addDeviceFields(body);
    const QJsonObject envelope = co_await postJson(QUrl(endpointUrl(QStringLiteral("authSignIn"))), body);
    co_return readSignIn(dataObject(envelope));
}

QCoro::Task<AuthSession> AuthApi::signUp(QString username, QString email, QString firstName, QString lastName,
    QString password, QString gender, QString phone)
{
    // Each name goes out under two spellings, which must carry the same value. Only the phone is
    // trimmed, so a phone of spaces is sent as an empty string.
    QJsonObject body{
        {QStringLiteral("username"), username},
        {QStringLiteral("email"), email},
        {QStringLiteral("first_name"), firstName},
        {QStringLiteral("last_name"), lastName},
        {QStringLiteral("firstname"), firstName},
        {QStringLiteral("lastname"), lastName},
        {QStringLiteral("password"), password},
        {QStringLiteral("gender"), gender},
        {QStringLiteral("phone"), phone.trimmed()},
        {QStringLiteral("privacy_agree"), true},
    };
    addDeviceFields(body);
    const QJsonObject envelope = co_await postJson(QUrl(endpointUrl(QStringLiteral("authSignUp"))), body);
    co_return AuthSession::fromJson(dataObject(envelope));
}

QCoro::Task<AuthSession> AuthApi::verifyTwoFactor(QString code, QString userId)
{
    QJsonObject body{
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("two_factor_key"), code},
    };
    addDeviceFields(body);
    const QJsonObject envelope = co_await postJson(QUrl(endpointUrl(QStringLiteral("authTwoFactorVerify"))), body);
    co_return AuthSession::fromJson(dataObject(envelope));
}

QCoro::Task<AuthSession> AuthApi::fetchAuthState(QString token)
{
    const QJsonObject envelope = co_await getJson(QUrl(endpointUrl(QStringLiteral("authState"))), token);
    co_return readAuthState(dataObject(envelope), token);
}

QUrl AuthApi::authUrl(const QString &relativePath)
{
    // Resolving replaces the last path segment: "/api/auth/signin" with "forgot-password/confirm"
    // gives "/api/auth/forgot-password/confirm". A trailing slash would keep "signin" in the
    // result, so the ending is checked first. relativePath must not start with a slash, which
    // would drop "/api/auth" as well.
    const QUrl signIn(endpointUrl(QStringLiteral("authSignIn")));
    if (!signIn.isValid() || !signIn.path().endsWith(QLatin1String("/auth/signin")))
        throw AppException(QStringLiteral("The password recovery endpoint is unavailable."));
    return signIn.resolved(QUrl(relativePath));
}

QString AuthApi::errorMessage(const QJsonObject &envelope) const
{
    return m_transport->errorMessage(envelope);
}

QCoro::Task<QString> AuthApi::postForMessage(QString relativePath, QJsonObject body)
{
    // authUrl() runs before anything is sent, so an unusable sign-in endpoint ends the call
    // without a request. "data" is not looked at here, and a message without a text form becomes
    // an empty string, not an error.
    const QJsonObject envelope = co_await postJson(authUrl(relativePath), body);
    co_return jsonTextForm(envelope.value(QLatin1String("message"))).value_or(QString());
}

QCoro::Task<QString> AuthApi::requestPasswordReset(QString email)
{
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    co_return co_await postForMessage(QStringLiteral("forgot-password"), body);
}

QCoro::Task<QString> AuthApi::confirmResetCode(QString email, QString resetKey)
{
    // Each later recovery step sends the email again, and the key with it, because this class
    // remembers neither.
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("reset_key"), resetKey);
    co_return co_await postForMessage(QStringLiteral("forgot-password/confirm"), body);
}

QCoro::Task<QString> AuthApi::resetPassword(QString email, QString resetKey, QString password, QString confirm)
{
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("reset_key"), resetKey);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("confirm"), confirm);
    co_return co_await postForMessage(QStringLiteral("forgot-password/reset"), body);
}

ConnectedAccounts AuthApi::parseConnectedAccounts(const QJsonObject &envelope)
{
    const QJsonObject data = dataObject(envelope);
    // {"data":{"accounts":{}}} yields the inner object, {"data":{}} the data itself. An "accounts"
    // that is an array or null also falls back to the whole data object.
    const QJsonValue nested = data.value(QLatin1String("accounts"));
    return ConnectedAccounts::fromJson(nested.isObject() ? nested.toObject() : data);
}

AuthSession AuthApi::readSwitchedSession(const QJsonObject &envelope)
{
    const QJsonValue session = dataObject(envelope).value(QLatin1String("session"));
    if (!session.isObject())
        throw AppException(switchedSessionMissingText);
    return AuthSession::fromJson(session.toObject());
}

QCoro::Task<ConnectedAccounts> AuthApi::postForAccounts(QString endpointKey, QJsonObject body, QString token)
{
    const QJsonObject envelope = co_await postJson(QUrl(endpointUrl(endpointKey)), body, token);
    co_return parseConnectedAccounts(envelope);
}

QCoro::Task<ConnectedAccounts> AuthApi::fetchConnectedAccounts(QString token)
{
    const QJsonObject envelope = co_await getJson(QUrl(endpointUrl(QStringLiteral("userConnectedAccounts"))), token);
    co_return parseConnectedAccounts(envelope);
}

QCoro::Task<ConnectedAccounts> AuthApi::addConnectedAccount(QString token, QString identifier, QString password)
{
    const QJsonObject body{
        {QStringLiteral("username_email"), identifier},
        {QStringLiteral("password"), password},
    };
    co_return co_await postForAccounts(QStringLiteral("userConnectedAccountsAdd"), body, token);
}

QCoro::Task<ConnectedAccounts> AuthApi::revokeConnection(QString token)
{
    // This request names no account: the body is empty and only the token is passed along.
    co_return co_await postForAccounts(QStringLiteral("userConnectedAccountsRevoke"), QJsonObject(), token);
}

QCoro::Task<ConnectedAccounts> AuthApi::removeConnectedAccount(QString token, QString userId)
{
    // The site reads the account from either key.
    const QJsonObject body{
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("account_id"), userId},
    };
    co_return co_await postForAccounts(QStringLiteral("userConnectedAccountsRemove"), body, token);
}

QCoro::Task<AuthSession> AuthApi::switchAccount(QString token, QString userId)
{
    QJsonObject body{
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("account_id"), userId},
    };
    // The answer carries a full session, as after a sign-in, so the device fields go along here
    // but not with a removal.
    addDeviceFields(body);
    const QJsonObject envelope
        = co_await postJson(QUrl(endpointUrl(QStringLiteral("userConnectedAccountsSwitch"))), body, token);
    co_return readSwitchedSession(envelope);
}
