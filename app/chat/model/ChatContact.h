/*
 * Declares two value types, a contact and its social links, which are filled from JSON by static
 * fromJson methods and have no setters. Their properties are CONSTANT, so QML sees a change only
 * when the whole value is replaced. C++ callers get references and an optional conversation id,
 * while QML reads a variant list and plain text through separate getters.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One social profile link of a member.
class SocialLink
{
    // A gadget has properties but no signals, so the type stays a copyable value.
    Q_GADGET
    QML_VALUE_TYPE(socialLink)
    Q_PROPERTY(QString platform READ platform CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)

public:
    SocialLink() = default;
    // The label falls back to the platform, and the address is filtered on the way in, so url()
    // may differ from the text sent.
    static SocialLink fromJson(const QJsonObject &json);

    const QString &platform() const { return m_platform; }
    // "label", else the platform.
    const QString &label() const { return m_label; }
    const QString &url() const { return m_url; }

    bool operator==(const SocialLink &) const = default;

private:
    QString m_platform;
    QString m_label;
    QString m_url;
};

// Anything but an array gives no links; object entries with a non-blank
// platform and URL, in the order sent.
QList<SocialLink> parseSocialLinks(const QJsonValue &value);
// Wraps each link in a QVariant in the same order, as the socialLinks property is a QVariantList.
QVariantList socialLinkList(const QList<SocialLink> &links);

// One contact.
class ChatContact
{
    // socialLinks and conversationId read through the converting getters below; the C++ getters of
    // the same names return other types.
    Q_GADGET
    QML_VALUE_TYPE(chatContact)
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString userFullname READ userFullname CONSTANT)
    Q_PROPERTY(QString userPicture READ userPicture CONSTANT)
    Q_PROPERTY(QString profileUrl READ profileUrl CONSTANT)
    Q_PROPERTY(QString about READ about CONSTANT)
    Q_PROPERTY(QVariantList socialLinks READ socialLinkVariants CONSTANT)
    Q_PROPERTY(bool userIsOnline READ userIsOnline CONSTANT)
    Q_PROPERTY(QString userLastSeenAgo READ userLastSeenAgo CONSTANT)
    Q_PROPERTY(bool canSendMessages READ canSendMessages CONSTANT)
    Q_PROPERTY(QString conversationId READ conversationIdText CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)

public:
    ChatContact() = default;
    // A "social_links" value that is not an array leaves the contact without links instead of
    // failing the read.
    static ChatContact fromJson(const QJsonObject &json);

    // The reference getters point into this contact, so do not keep one from a temporary or past
    // the contact's lifetime.
    const QString &userId() const { return m_userId; }
    const QString &userName() const { return m_userName; }
    const QString &userFullname() const { return m_userFullname; }
    const QString &userPicture() const { return m_userPicture; }
    const QString &profileUrl() const { return m_profileUrl; }
    const QString &about() const { return m_about; }
    const QList<SocialLink> &socialLinks() const { return m_socialLinks; }
    bool userIsOnline() const { return m_userIsOnline; }
    const QString &userLastSeenAgo() const { return m_userLastSeenAgo; }
    bool canSendMessages() const { return m_canSendMessages; }
    // The existing conversation with the contact, if any.
    const std::optional<QString> &conversationId() const { return m_conversationId; }

    // The full name when it is not blank (untrimmed), else the user name.
    QString displayName() const;

    // Builds a new list at each read of the property.
    QVariantList socialLinkVariants() const { return socialLinkList(m_socialLinks); }
    // No conversation and an empty id look the same here; use conversationId() where the
    // difference matters.
    QString conversationIdText() const { return m_conversationId.value_or(QString()); }

    // Compares each field, so a new online state or last-seen text alone makes two contacts
    // unequal.
    bool operator==(const ChatContact &) const = default;

private:
    QString m_userId;
    QString m_userName;
    QString m_userFullname;
    QString m_userPicture;
    QString m_profileUrl;
    QString m_about;
    QList<SocialLink> m_socialLinks;
    bool m_userIsOnline = false;
    QString m_userLastSeenAgo;
    bool m_canSendMessages = false;
    std::optional<QString> m_conversationId;
};
