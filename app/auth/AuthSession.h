#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

// What the server wants the member to do next after signing in.
enum class AuthNextStep { home, twoFactor, activation, approval, gettingStarted, unknown };

// The server's text ("two_factor") to the step; anything else is unknown.
// The names this program writes itself ("twoFactor") read back as well.
AuthNextStep parseAuthNextStep(const QJsonValue &value);
// The step's name as stored: home, twoFactor, activation, ...
QString authNextStepName(AuthNextStep step);

// A sign-in answer that does not have the shape of a session (its "data",
// "user" or "auth_state" is not an object). Not an AppException: the session
// controller shows its own fallback text for it.
class AuthFormatError : public std::runtime_error
{
public:
    explicit AuthFormatError(const QString &text) : std::runtime_error(text.toStdString()) { }
};

// The text form of a JSON value: texts as they are, numbers without a
// needless fraction, booleans as "true"/"false"; nothing for null or absent.
std::optional<QString> jsonTextForm(const QJsonValue &value);

// The signed-in member.
struct AuthUser
{
    QString userId;
    QString userName;
    std::optional<QString> userEmail;
    std::optional<QString> userPicture;

    static AuthUser fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const AuthUser &) const = default;
};

// The account's state as the server reports it.
struct AuthAccountState
{
    bool activated = false;
    bool approved = false;
    bool started = false;
    bool activationRequired = false;
    bool approvalRequired = false;
    bool gettingStartedRequired = false;
    QString activationType;
    AuthNextStep nextStep = AuthNextStep::unknown;

    static AuthAccountState fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const AuthAccountState &) const = default;
};

// One signed-in session. The token is what requests send as "x-auth-token".
struct AuthSession
{
    QString token;
    AuthUser user;
    AuthAccountState authState;
    AuthNextStep nextStep = AuthNextStep::unknown;

    // Throws AuthFormatError when "user" or "auth_state" is not an object.
    static AuthSession fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    AuthSession withToken(const QString &newToken) const;
    bool operator==(const AuthSession &) const = default;
};

// A sign-in that waits for a two-factor code.
struct TwoFactorChallenge
{
    QString userId;

    static TwoFactorChallenge fromJson(const QJsonObject &json);
    bool operator==(const TwoFactorChallenge &) const = default;
};

// The outcome of a password sign-in: a session or a challenge, never both.
class SignInResult
{
public:
    static SignInResult ofSession(AuthSession session) { return SignInResult(std::move(session), std::nullopt); }
    static SignInResult ofChallenge(TwoFactorChallenge challenge)
    {
        return SignInResult(std::nullopt, std::move(challenge));
    }

    const std::optional<AuthSession> &session() const { return m_session; }
    const std::optional<TwoFactorChallenge> &twoFactor() const { return m_twoFactor; }

private:
    SignInResult(std::optional<AuthSession> session, std::optional<TwoFactorChallenge> challenge)
        : m_session(std::move(session)), m_twoFactor(std::move(challenge))
    { }

    std::optional<AuthSession> m_session;
    std::optional<TwoFactorChallenge> m_twoFactor;
};
