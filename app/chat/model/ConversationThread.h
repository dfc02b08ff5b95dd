/*
 * Holds the state of one open conversation as a value shared by C++ and QML. It comes from a
 * detail answer or from a contact, and later events such as typing, new messages or a block are
 * applied by making a copy with a set of changes and putting it in place of the old one. Optional
 * and list members have a C++ getter, and some also have a QML-friendly counterpart that returns a
 * plain value or a variant list.
 */
#pragma once

#include "chat/model/ChatContact.h"
#include "chat/model/ChatMessage.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The open conversation: its peer, block flags, permission to send, messages,
// pinned message and who is typing or has seen.
class ConversationThread
{
    // The message list has no property here, so QML cannot read it from this value; C++ reaches it
    // through messages().
    Q_GADGET
    QML_VALUE_TYPE(conversationThread)
    Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString picture READ picture CONSTANT)
    Q_PROPERTY(bool multipleRecipients READ multipleRecipients CONSTANT)
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString profileUrl READ profileUrl CONSTANT)
    Q_PROPERTY(QString about READ about CONSTANT)
    Q_PROPERTY(QVariantList socialLinks READ socialLinkVariants CONSTANT)
    Q_PROPERTY(QString time READ time CONSTANT)
    Q_PROPERTY(QString timeAgo READ timeAgo CONSTANT)
    Q_PROPERTY(qint64 messagesCount READ messagesCount CONSTANT)
    Q_PROPERTY(bool hasMore READ hasMore CONSTANT)
    Q_PROPERTY(bool isPinned READ isPinned CONSTANT)
    Q_PROPERTY(bool isMuted READ isMuted CONSTANT)
    Q_PROPERTY(bool isArchived READ isArchived CONSTANT)
    Q_PROPERTY(bool isBlocked READ isBlocked CONSTANT)
    Q_PROPERTY(bool blockedByMe READ blockedByMe CONSTANT)
    Q_PROPERTY(bool blockedMe READ blockedMe CONSTANT)
    Q_PROPERTY(bool canSendMessages READ canSendMessages CONSTANT)
    Q_PROPERTY(bool userIsOnline READ userIsOnline CONSTANT)
    Q_PROPERTY(QString userLastSeen READ userLastSeen CONSTANT)
    Q_PROPERTY(QString userLastSeenAgo READ userLastSeenAgo CONSTANT)
    Q_PROPERTY(bool hasPinnedMessage READ hasPinnedMessage CONSTANT)
    Q_PROPERTY(ChatMessage pinnedMessage READ pinnedMessageValue CONSTANT)
    Q_PROPERTY(QString typingNameList READ typingNameList CONSTANT)
    Q_PROPERTY(QString seenNameList READ seenNameList CONSTANT)

public:
    // An empty thread may not send: the permission starts false until a factory or a copy sets it.
    ConversationThread() = default;

    // The "conversation" object of a detail answer. A malformed message of
    // "messages" is skipped; "messages" of another kind than a list, or a
    // malformed pinned message, raises JsonTypeError.
    static ConversationThread fromJson(const QJsonObject &json);
    // A conversation with a contact that has not started yet.
    static ConversationThread fromContact(const ChatContact &contact);

    // The fields a copy may change; each one not given is kept.
    struct Changes
    {
        // The empty initialisers let a caller name only the fields it changes, for example
        // {.isPinned = true}. Designated names must follow the order of declaration, so reordering
        // these fields can break callers.
        std::optional<bool> canSendMessages{};
        std::optional<QString> time{};
        std::optional<QString> timeAgo{};
        std::optional<qint64> messagesCount{};
        std::optional<bool> isBlocked{};
        std::optional<bool> blockedByMe{};
        std::optional<bool> blockedMe{};
        std::optional<QString> userLastSeen{};
        // An empty string is a real change that clears the names, for example when typing stops;
        // only nullopt keeps the old text.
        std::optional<QString> typingNameList{};
        std::optional<QString> seenNameList{};
        // The full new list, not an addition. To append, copy messages(), add to the copy and pass
        // it, with messagesCount if the total changes too.
        std::optional<QList<ChatMessage>> messages{};
        std::optional<bool> userIsOnline{};
        std::optional<QString> userLastSeenAgo{};
        std::optional<bool> isPinned{};
        std::optional<bool> isArchived{};
    };
    // Fields that Changes does not list, such as the mute flag, hasMore and the pinned message,
    // always carry over; changing them takes a newly parsed thread.
    ConversationThread copyWith(const Changes &changes) const;

    // The getters that return references point into this thread, so do not keep one beyond its
    // life or across an assignment to it.
    const QString &conversationId() const { return m_conversationId; }
    const QString &name() const { return m_name; }
    const QString &picture() const { return m_picture; }
    bool multipleRecipients() const { return m_multipleRecipients; }
    const QString &userId() const { return m_userId; }
    const QString &userName() const { return m_userName; }
    const QString &profileUrl() const { return m_profileUrl; }
    const QString &about() const { return m_about; }
    const QList<SocialLink> &socialLinks() const { return m_socialLinks; }
    const QString &time() const { return m_time; }
    const QString &timeAgo() const { return m_timeAgo; }
    qint64 messagesCount() const { return m_messagesCount; }
    bool hasMore() const { return m_hasMore; }
    bool isPinned() const { return m_isPinned; }
    bool isMuted() const { return m_isMuted; }
    bool isArchived() const { return m_isArchived; }
    bool isBlocked() const { return m_isBlocked; }
    bool blockedByMe() const { return m_blockedByMe; }
    bool blockedMe() const { return m_blockedMe; }
    bool canSendMessages() const { return m_canSendMessages; }
    bool userIsOnline() const { return m_userIsOnline; }
    const QString &userLastSeen() const { return m_userLastSeen; }
    const QString &userLastSeenAgo() const { return m_userLastSeenAgo; }
    const QList<ChatMessage> &messages() const { return m_messages; }
    const std::optional<ChatMessage> &pinnedMessage() const { return m_pinnedMessage; }
    const QString &typingNameList() const { return m_typingNameList; }
    const QString &seenNameList() const { return m_seenNameList; }

    // Converts the links on each call, because QML takes them as a variant list; C++ code can use
    // socialLinks() without that cost.
    QVariantList socialLinkVariants() const { return socialLinkList(m_socialLinks); }
    bool hasPinnedMessage() const { return m_pinnedMessage.has_value(); }
    // Returns a default message when none is pinned, so QML should test hasPinnedMessage before
    // showing it.
    ChatMessage pinnedMessageValue() const { return m_pinnedMessage.value_or(ChatMessage()); }

    // Compares all fields, including the whole message list, so the cost can grow with the number
    // of messages, and a change in any one field makes two threads unequal.
    bool operator==(const ConversationThread &) const = default;

private:
    // Empty for a thread made from a contact.
    QString m_conversationId;
    QString m_name;
    QString m_picture;
    bool m_multipleRecipients = false;
    QString m_userId;
    QString m_userName;
    QString m_profileUrl;
    QString m_about;
    QList<SocialLink> m_socialLinks;
    QString m_time;
    QString m_timeAgo;
    // The total reported by the answer; m_messages may hold only part of it.
    qint64 m_messagesCount = 0;
    bool m_hasMore = false;
    bool m_isPinned = false;
    bool m_isMuted = false;
    bool m_isArchived = false;
    // The three block flags and the permission to send are stored independently. The factories set
    // them together, but nothing in the class keeps them consistent afterwards.
    bool m_isBlocked = false;
    bool m_blockedByMe = false;
    bool m_blockedMe = false;
    bool m_canSendMessages = false;
    bool m_userIsOnline = false;
    QString m_userLastSeen;
    QString m_userLastSeenAgo;
    QList<ChatMessage> m_messages;
    // Held apart from m_messages, so replacing the list leaves the pinned message as it was.
    std::optional<ChatMessage> m_pinnedMessage;
    QString m_typingNameList;
    QString m_seenNameList;
};

// The not-yet-started thread with the first contact whose user id equals the
// given one exactly; nothing for a blank id or an unknown contact.
std::optional<ConversationThread> threadForContact(const QList<ChatContact> &contacts, const QString &userId);
