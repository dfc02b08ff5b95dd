#pragma once

#include "calls/ChatCallSession.h"
#include "chat/api/ChatApiClient.h"
#include "chat/model/ChatCallHistoryEntry.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

// The call operations of the chat service: place, answer, cancel, decline
// and end a call, and read the call settings, a fresh channel token, a
// call's state, a new incoming call and the call history.
//
// Placing, answering and the three endings go over the socket while the
// chat client's realtime relay is ready for native actions (the site
// authorises each event first), and over HTTP otherwise; a start whose
// socket answer says the recipient is offline goes on over HTTP. No other
// failure falls back to the other road, and nothing is retried.
//
// Ids go into bodies and socket arguments as numbers when they are decimal
// integers (else as text); into queries and the bodies of the direct paths
// always as text. Every request carries the token the caller passes.
//
// The object holds only the client; its operations read it when they start,
// so an operation still running when the object goes away is unharmed.
class CallSignalling
{
public:
    explicit CallSignalling(ChatApiClient *client) : m_client(client) { }

    ChatApiClient *client() const { return m_client; }

    QCoro::Task<ChatCallSession> startCall(
        std::optional<QString> conversationId, bool isVideo, QString recipientUserId, QString token) const;
    QCoro::Task<ChatCallSession> answerCall(QString callId, bool isVideo, QString token) const;
    QCoro::Task<void> cancelCall(QString callId, QString token) const;
    QCoro::Task<void> declineCall(QString callId, QString token) const;
    QCoro::Task<void> endCall(QString callId, QString token) const;
    QCoro::Task<ChatCallSettings> fetchCallSettings(QString token) const;
    // The "token" of the answer as text; empty when there is none.
    QCoro::Task<QString> fetchCallToken(QString callId, QString token) const;
    // None when the site answers with an empty "data".
    QCoro::Task<std::optional<ChatCallSession>> fetchCallState(
        QString callId, ChatCallDirection direction, bool isVideo, QString token) const;
    // A ringing call for this member, or none.
    QCoro::Task<std::optional<ChatCallSession>> fetchIncomingCall(QString token) const;
    QCoro::Task<QList<ChatCallHistoryEntry>> fetchCallHistory(QString token) const;
    // The heartbeat of an active call.
    QCoro::Task<void> postCallUpdate(QString callId, QString token) const;

    // The start body, in the site's order; throws AppException for a blank recipient.
    static QJsonObject startBody(const std::optional<QString> &conversationId, bool isVideo, const QString &recipient);
    // A decimal integer as a JSON number, anything else as the text itself.
    static QJsonValue numericIfPossible(const QString &id);

    static const QString noRecipientText;

private:
    enum class Ending { cancel, decline, end };
    QCoro::Task<void> endWith(Ending ending, QString callId, QString token) const;

    QPointer<ChatApiClient> m_client;
};
