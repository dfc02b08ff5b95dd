/*
 * Turns the JSON of a sign-in answer into plain value types and writes them back under the same
 * keys. AuthSession::fromJson checks the two nested objects, hands them to AuthUser and
 * AuthAccountState, and sends the rest through shared converters: jsonTextForm for texts,
 * strictTrue for flags, parseAuthNextStep for steps. Apart from those two objects no field is
 * required: a missing or null one becomes an empty string, an empty optional, false or the unknown
 * step.
 */
#include "auth/AuthSession.h"

#include "core/JsonText.h"

#include <QJsonDocument>

#include <cmath>

namespace {

// Writes a missing text as an explicit null, which jsonTextForm reads back as nothing, so "no
// e-mail" and "empty e-mail" stay different through a round trip.
QJsonValue optionalText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Only a JSON true counts. The number 1, the text "true" and an absent key all give false, unlike
// parseAccountFlag, which accepts the first two.
bool strictTrue(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

} // namespace

std::optional<QString> jsonTextForm(const QJsonValue &value)
{
    // Null and absent must be caught before the conversion, since callers rely on the empty
    // optional to choose their own fallback.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return jsonValueText(value);
}

AuthNextStep parseAuthNextStep(const QJsonValue &value)
{
    // Going through the text form means a null or absent step compares as an empty text, matches
    // no name and ends as unknown instead of failing.
    const QString text = jsonTextForm(value).value_or(QString());
    if (text == QLatin1String("home"))
        return AuthNextStep::home;
    // Both spellings are needed: the server sends "two_factor", while authNextStepName writes
    // "twoFactor" into the stored session. Dropping the second would turn a restored step into
    // unknown.
    if (text == QLatin1String("two_factor") || text == QLatin1String("twoFactor"))
        return AuthNextStep::twoFactor;
    if (text == QLatin1String("activation"))
        return AuthNextStep::activation;
    if (text == QLatin1String("approval"))
        return AuthNextStep::approval;
    if (text == QLatin1String("getting_started") || text == QLatin1String("gettingStarted"))
        return AuthNextStep::gettingStarted;
    return AuthNextStep::unknown;
}

QString authNextStepName(AuthNextStep step)
{
    switch (step) {
    case AuthNextStep::home:
        return QStringLiteral("home");
    case AuthNextStep::twoFactor:
        return QStringLiteral("twoFactor");
    case AuthNextStep::activation:
        return QStringLiteral("activation");
    case AuthNextStep::approval:
        return QStringLiteral("approval");
    case AuthNextStep::gettingStarted:
        return QStringLiteral("gettingStarted");
    // Listed without a default so that a compiler can warn when a new step is added but not named
    // here. A new step also needs its text in parseAuthNextStep, or it reads back as unknown.
    case AuthNextStep::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

AuthUser AuthUser::fromJson(const QJsonObject &json)
{
    AuthUser user;
    // The id may arrive as a number: 42 is kept as the text "42". The id and name fall back to an
    // empty text, while the e-mail and picture below stay optional.
    user.userId = jsonTextForm(json.value(QLatin1String("user_id"))).value_or(QString());
    user.userName = jsonTextForm(json.value(QLatin1String("user_name"))).value_or(QString());
    user.userEmail = jsonTextForm(json.value(QLatin1String("user_email")));
    user.userPicture = jsonTextForm(json.value(QLatin1String("user_picture")));
    return user;
}

QJsonObject AuthUser::toJson() const
{
    return QJsonObject{
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("user_name"), userName},
        {QStringLiteral("user_email"), optionalText(userEmail)},
        {QStringLiteral("user_picture"), optionalText(userPicture)},
    };
}

AuthAccountState AuthAccountState::fromJson(const QJsonObject &json)
{
    AuthAccountState state;
    state.activated = strictTrue(json, "activated");
    state.approved = strictTrue(json, "approved");
    state.started = strictTrue(json, "started");
    state.activationRequired = strictTrue(json, "activation_required");
    state.approvalRequired = strictTrue(json, "approval_required");
    state.gettingStartedRequired = strictTrue(json, "getting_started_required");
    state.activationType = jsonTextForm(json.value(QLatin1String("activation_type"))).value_or(QString());
    // This step comes from inside "auth_state" and is kept apart from the session's own
    // "next_step"; neither fills in for the other.
    state.nextStep = parseAuthNextStep(json.value(QLatin1String("next_step")));
    return state;
}

QJsonObject AuthAccountState::toJson() const
{
    return QJsonObject{
        {QStringLiteral("activated"), activated},
        {QStringLiteral("approved"), approved},
        {QStringLiteral("started"), started},
        {QStringLiteral("activation_required"), activationRequired},
        {QStringLiteral("approval_required"), approvalRequired},
        {QStringLiteral("getting_started_required"), gettingStartedRequired},
        {QStringLiteral("activation_type"), activationType},
        {QStringLiteral("next_step"), authNextStepName(nextStep)},
    };
}

AuthSession AuthSession::fromJson(const QJsonObject &json)
{
    const QJsonValue user = json.value(QLatin1String("user"));
    const QJsonValue state = json.value(QLatin1String("auth_state"));
    // Both checks come before any parsing because toObject() on another kind of value gives an
    // empty object, which would pass as a session with a blank user and all flags false.
    if (!user.isObject())
        throw AuthFormatError(QStringLiteral("The session has no \"user\" object."));
    if (!state.isObject())
        throw AuthFormatError(QStringLiteral("The session has no \"auth_state\" object."));
    AuthSession session;
    // A missing token is not an error here: the stored session text is written without one, and
    // AuthSessionStore::authSession adds it afterwards through withToken.
    session.token = jsonTextForm(json.value(QLatin1String("token"))).value_or(QString());
    session.user = AuthUser::fromJson(user.toObject());
    session.authState = AuthAccountState::fromJson(state.toObject());
    session.nextStep = parseAuthNextStep(json.value(QLatin1String("next_step")));
    return session;
}

QJsonObject AuthSession::toJson() const
{
    // QJsonObject keeps its keys sorted; the written text is compared by
    // value, never by key order.
    return QJsonObject{
        {QStringLiteral("token"), token},
        {QStringLiteral("user"), user.toJson()},
        {QStringLiteral("auth_state"), authState.toJson()},
        {QStringLiteral("next_step"), authNextStepName(nextStep)},
    };
}

// Leaves this session untouched and returns a copy that differs only in its token.
AuthSession AuthSession::withToken(const QString &newToken) const
{
    AuthSession copy = *this;
    copy.token = newToken;
    return copy;
}

TwoFactorChallenge TwoFactorChallenge::fromJson(const QJsonObject &json)
{
    return TwoFactorChallenge{jsonTextForm(json.value(QLatin1String("user_id"))).value_or(QString())};
}
