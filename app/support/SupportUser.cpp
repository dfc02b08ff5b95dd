/*
 * Builds a person from whichever of several field spellings the JSON uses, and picks the name to
 * show.
 */
#include "support/SupportUser.h"

#include "support/SupportJson.h"

std::optional<SupportUser> SupportUser::maybeFromJson(const QJsonValue &value)
{
    const QJsonObject json = readSupportMap(value);
    if (json.isEmpty())
        return std::nullopt;
    SupportUser user;
    user.m_id = readSupportInt(firstPresent(json, {u"user_id", u"id", u"agent_id"}));
    user.m_username = firstReadable(json, {u"username", u"user_name", u"name"}).value_or(QString());
    user.m_fullName = firstReadable(json, {u"fullname", u"user_fullname", u"display_name"}).value_or(QString());
    user.m_picture = firstReadable(json, {u"picture", u"user_picture", u"avatar"}).value_or(QString());
    // One usable field is enough: an id of 0 with a user name still gives a user.
    if (user.m_id > 0 || !user.m_username.isEmpty() || !user.m_fullName.isEmpty() || !user.m_picture.isEmpty())
        return user;
    return std::nullopt;
}

QString SupportUser::displayName() const
{
    // The trimmed text is tested, so a full name of spaces falls through to the user name.
    if (!m_fullName.trimmed().isEmpty())
        return m_fullName.trimmed();
    if (!m_username.trimmed().isEmpty())
        return m_username.trimmed();
    return QStringLiteral("Kovrat user");
}
