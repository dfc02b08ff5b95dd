/*
 * Reads the user of a call row from JSON, where the picture passes through safeAddressText and the
 * other three texts are stored as read.
 */
#include "chat/model/ChatCallUser.h"

#include "chat/model/JsonRead.h"

using namespace JsonRead;

ChatCallUser ChatCallUser::fromJson(const QJsonObject &json)
{
    ChatCallUser user;
    user.m_userId = text(json, u"user_id");
    user.m_userName = text(json, u"user_name");
    user.m_userFullname = text(json, u"user_fullname");
    user.m_userPicture = safeAddressText(text(json, u"user_picture"));
    return user;
}

QString ChatCallUser::displayName() const
{
    // Only the test trims; the name is returned with its spaces.
    return m_userFullname.trimmed().isEmpty() ? m_userName : m_userFullname;
}
