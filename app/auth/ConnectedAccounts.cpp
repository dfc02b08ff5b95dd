/*
 * Reads the connected-accounts answer into value objects, tolerating missing or oddly typed
 * fields. ConnectedAccounts::fromJson walks the items and lets ConnectedAccount::fromJson read
 * each one; texts go through jsonTextForm and flags through parseAccountFlag.
 */
#include "auth/ConnectedAccounts.h"

#include "auth/AuthSession.h"

#include <QJsonArray>

namespace {

QString textOf(const QJsonObject &json, const char *key)
{
    return jsonTextForm(json.value(QLatin1String(key))).value_or(QString());
}

bool flagOf(const QJsonObject &json, const char *key)
{
    return parseAccountFlag(json.value(QLatin1String(key)));
}

} // namespace

bool parseAccountFlag(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    // Numbers are decided before the text comparison, so the number 2 is true while the text "2"
    // is false.
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isNull() || value.isUndefined())
        return false;
    // Trimming and lower-casing let " Yes " count as true.
    const QString text = jsonTextForm(value).value_or(QString()).trimmed().toLower();
    return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes");
}

ConnectedAccount ConnectedAccount::fromJson(const QJsonObject &json)
{
    ConnectedAccount account;
    account.m_userId = textOf(json, "user_id");
    account.m_userName = textOf(json, "user_name");
    const QString displayName = textOf(json, "display_name");
    // Trimming the joined names removes the blank left by a missing half: "Ana" with no last name
    // gives "Ana", and with neither the result is empty, so displayLabel moves on to the user
    // name.
    account.m_displayName = !displayName.trimmed().isEmpty()
        ? displayName
        : (textOf(json, "user_firstname") + QLatin1Char(' ') + textOf(json, "user_lastname")).trimmed();
    const std::optional<QString> picture = jsonTextForm(json.value(QLatin1String("user_picture")));
    // Only a null or absent "user_picture" falls back to "picture"; an empty text is kept as it
    // is.
    account.m_picture = picture ? *picture : textOf(json, "picture");
    account.m_isCurrent = flagOf(json, "is_current");
    account.m_isMaster = flagOf(json, "is_master");
    account.m_switchable = flagOf(json, "switchable");
    account.m_removable = flagOf(json, "removable");
    account.m_revokeAvailable = flagOf(json, "revoke_available");
    account.m_email = jsonTextForm(json.value(QLatin1String("user_email")));
    return account;
}

QString ConnectedAccount::displayLabel() const
{
    const QString name = m_displayName.trimmed();
    if (!name.isEmpty())
        return name;
    if (!m_userName.trimmed().isEmpty())
        return m_userName;
    return QStringLiteral("Unknown user");
}

ConnectedAccounts ConnectedAccounts::fromJson(const QJsonObject &json)
{
    ConnectedAccounts result;
    const QJsonValue items = json.value(QLatin1String("items"));
    if (items.isArray()) {
        const QJsonArray list = items.toArray();
        for (const QJsonValue &entry : list) {
            // Entries that are not objects are skipped, since toObject() would turn them into
            // blank accounts. The others keep their order.
            if (entry.isObject())
                result.m_accounts.append(ConnectedAccount::fromJson(entry.toObject()));
        }
    }
    result.m_switchAccountsEnabled = flagOf(json, "switch_accounts_enabled");
    result.m_canAddAccount = flagOf(json, "can_add_account");
    return result;
}
