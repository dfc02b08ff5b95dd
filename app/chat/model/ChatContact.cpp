/*
 * Builds contacts and their social links from the server's JSON. ChatContact::fromJson reads the
 * plain fields itself and hands "social_links" to parseSocialLinks, which reads each object with
 * SocialLink::fromJson and keeps the usable ones. socialLinkList later wraps the kept links for
 * QML.
 */
#include "chat/model/ChatContact.h"

#include "chat/model/JsonRead.h"

using namespace JsonRead;

SocialLink SocialLink::fromJson(const QJsonObject &json)
{
    SocialLink link;
    link.m_platform = text(json, u"platform");
    // The fallback goes by isPresent, not by a blank test on the label's text.
    link.m_label = isPresent(json.value(u"label")) ? text(json, u"label") : link.m_platform;
    link.m_url = safeAddressText(text(json, u"url"));
    return link;
}

QList<SocialLink> parseSocialLinks(const QJsonValue &value)
{
    QList<SocialLink> links;
    if (!value.isArray())
        return links;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isObject())
            continue;
        SocialLink link = SocialLink::fromJson(entry.toObject());
        // url() is already the result of safeAddressText, so a link whose address that function
        // empties is dropped as well.
        if (!link.platform().trimmed().isEmpty() && !link.url().trimmed().isEmpty())
            links.append(std::move(link));
    }
    return links;
}

QVariantList socialLinkList(const QList<SocialLink> &links)
{
    QVariantList out;
    out.reserve(links.size());
    for (const SocialLink &link : links)
        out.append(QVariant::fromValue(link));
    return out;
}

ChatContact ChatContact::fromJson(const QJsonObject &json)
{
    ChatContact contact;
    contact.m_userId = idText(json, u"user_id");
    contact.m_userName = text(json, u"user_name");
    contact.m_userFullname = text(json, u"user_fullname");
    contact.m_userPicture = safeAddressText(text(json, u"user_picture"));
    contact.m_profileUrl = safeAddressText(text(json, u"profile_url"));
    contact.m_about = text(json, u"about");
    contact.m_socialLinks = parseSocialLinks(json.value(u"social_links"));
    contact.m_userIsOnline = looseBool(json, u"user_is_online");
    contact.m_userLastSeenAgo = text(json, u"user_last_seen_ago");
    contact.m_canSendMessages = looseBool(json, u"can_send_messages");
    // Kept optional so that having no conversation stays distinct from an empty id.
    contact.m_conversationId = optionalText(json, u"conversation_id");
    return contact;
}

QString ChatContact::displayName() const
{
    return m_userFullname.trimmed().isEmpty() ? m_userName : m_userFullname;
}
