#pragma once

#include "chat/api/ChatRealtimeRelay.h"
#include "chat/model/ChatCallHistoryEntry.h"
#include "chat/model/ChatMessage.h"
#include "chat/model/ChatPages.h"
#include "chat/model/ConversationThread.h"
#include "chat/model/MessageChanges.h"
#include "chat/model/MessageFile.h"
#include "chat/model/ReactionType.h"
#include "chat/model/SafetyModels.h"
#include "chat/model/SendMessageResult.h"
#include "chat/model/SharedMedia.h"
#include "chat/model/Stickers.h"
#include "chat/model/UploadResult.h"
#include "core/ApiTransport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

// The parts of a message to send; each one left empty is not sent.
struct OutgoingMessage
{
    QString text;
    QString photo;
    QString video;
    QString voiceNote;
    qint64 stickerId = 0;
    QString sticker;
    std::optional<MessageFile> file;
    std::optional<qint64> replyToMessageId;
    QJsonArray photos;
    QJsonArray videos;
    QJsonArray files; // objects
    QString gif;
};

// The one client through which the workspace reads and changes chat data.
// Requests go through the shared request pipeline with the chat texts; the
// actions that have a socket road take it while the realtime relay is ready
// for native actions, and HTTP otherwise (tested once, when the operation
// starts; a socket failure is never retried over HTTP).
//
// Server identifiers that become part of a URL path are sent as one
// percent-encoded segment, so an id can never change which path a signed
// request goes to.
class ChatApiClient : public QObject
{
    Q_OBJECT

public:
    using Query = QList<QPair<QString, QString>>;

    explicit ChatApiClient(QObject *parent = nullptr);
    ~ChatApiClient() override;

    ApiTransport *transport() const { return m_transport; }

    // The realtime relay (not owned); nullptr detaches it. A relay that is a
    // QObject is dropped automatically when it is destroyed.
    void setRealtimeRelay(ChatRealtimeRelay *relay);
    ChatRealtimeRelay *realtimeRelay() const;
    // The socket road is open: a relay is attached and ready for native actions.
    bool nativeRoadOpen() const;

    // The transport half: the signed request pipeline with the chat texts.
    QCoro::Task<QJsonObject> request(QString path, std::optional<QString> token,
        std::optional<QJsonObject> body = std::nullopt, std::optional<Query> query = std::nullopt);
    QCoro::Task<QJsonObject> getJson(QUrl url, std::optional<QString> token);
    QCoro::Task<QJsonObject> postJson(QUrl url, QJsonObject body, std::optional<QString> token);
    QCoro::Task<QJsonObject> deleteJson(QUrl url, std::optional<QString> token);
    using UploadProgress = ApiTransport::UploadProgress;
    QCoro::Task<UploadResult> uploadFile(
        QUrl url, QString localPath, std::optional<QString> token, UploadProgress progress = {});

    // Reads.
    QCoro::Task<ConversationPage> fetchConversations(
        QString query, QString token, std::optional<qint64> offset = std::nullopt);
    QCoro::Task<std::optional<ConversationThread>> fetchConversation(
        QString conversationId, QString token, QString userId);
    QCoro::Task<ContactPage> fetchContacts(
        QString token, std::optional<qint64> offset = std::nullopt, QString query = QString());
    QCoro::Task<MessagePage> fetchMessages(QString conversationId, QString token,
        std::optional<qint64> offset = std::nullopt, QString lastMessageId = QString());
    QCoro::Task<MessageChanges> fetchMessageChanges(qint64 afterEventId, QString conversationId, QString token);
    QCoro::Task<SharedMediaPage> fetchSharedMedia(QString conversationId, int limit, QString token,
        QString category = QString(), std::optional<qint64> offset = std::nullopt);
    QCoro::Task<StickerCatalog> fetchStickerPacks(QString token);
    QCoro::Task<QList<ReactionType>> fetchReactionTypes(QString token);
    QCoro::Task<std::optional<ChatMessage>> fetchMessage(QString token, QString conversationId, QString messageId);
    QCoro::Task<QList<ChatCallHistoryEntry>> fetchCallHistory(QString token);

    // Member safety. The blocked list's first page has no offset; a next
    // page sends the one the previous page gave.
    QCoro::Task<BlockedUsersPage> fetchBlockedUsers(std::optional<qint64> offset, QString token);
    // The server's message. "Invalid user id." (before any request) for an id
    // that is not a positive integer.
    QCoro::Task<QString> blockUser(QString token, QString userId);
    QCoro::Task<QString> unblockUser(QString token, QString userId);
    // The kept top-level report reasons, sorted by their order.
    QCoro::Task<QList<ReportCategory>> fetchReportCategories(QString token);
    // The server's message. "Invalid report request." (before any request)
    // for a user or category id below 1.
    QCoro::Task<QString> reportUser(qint64 categoryId, QString reason, QString token, QString userId);

    // Changes.
    QCoro::Task<SendMessageResult> sendMessage(
        QString conversationId, QString userId, QString token, OutgoingMessage message);
    QCoro::Task<ChatMessage> editMessage(ChatMessage message, QString token, QString text);
    QCoro::Task<void> deleteMessage(QString messageId, QString token);
    // action is "react" or "unreact".
    QCoro::Task<void> reactToMessage(QString action, QString messageId, QString reaction, QString token);
    QCoro::Task<void> deleteConversation(QString conversationId, QString token);
    QCoro::Task<void> archiveConversation(QString conversationId, QString token);
    QCoro::Task<void> unarchiveConversation(QString conversationId, QString token);
    QCoro::Task<void> pinConversation(QString conversationId, QString token);
    QCoro::Task<void> unpinConversation(QString conversationId, QString token);
    // "pin", "unpin" (message pins) and "rename", "add", "remove" (groups).
    QCoro::Task<void> sendNativeAction(QString action, QJsonObject body, QString token);

    // Uploads of one local file; the progress callback, when given, hears
    // the bytes sent.
    QCoro::Task<UploadResult> uploadPhoto(QString localPath, QString token, UploadProgress progress = {});
    QCoro::Task<UploadResult> uploadVideo(QString localPath, QString token, UploadProgress progress = {});
    QCoro::Task<UploadResult> uploadFileAttachment(QString localPath, QString token, UploadProgress progress = {});
    QCoro::Task<UploadResult> uploadVoiceNote(QString localPath, QString token, UploadProgress progress = {});

    // The send body of a message for a conversation (or, without one, a
    // recipient). Throws AppException before anything is sent.
    static QJsonObject buildSendBody(
        const QString &conversationId, const QString &userId, const OutgoingMessage &message);
    // The endpoint URL with one server id appended as an encoded path segment.
    static QString endpointWithId(const QString &endpointKey, const QString &id);
    // An endpoint URL with a query ("+" sent as %2B).
    static QUrl endpointQueryUrl(const QString &endpointKey, const Query &query);

private:
    QCoro::Task<QString> blockAction(QString endpointKey, QString token, QString userId, QString fallbackMessage);
    QCoro::Task<void> conversationAction(QString conversationId, QString action, QString token);
    // A chat action on the socket road; an acknowledgement whose "status" is
    // "error" fails with its "message".
    QCoro::Task<void> socketAction(QString event, QJsonObject args, QString token);

    ApiTransport *m_transport;
    ChatRealtimeRelay *m_relay = nullptr;
    QPointer<QObject> m_relayObject;
    bool m_relayIsObject = false;
};
