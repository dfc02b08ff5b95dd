#pragma once

#include "core/AppException.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// What a native send returns: the answer of the request that completed it.
// When the socket confirmed delivery but the finalize request failed, the
// answer is the acknowledgement and the finalize failure's text is kept: the
// message was delivered, only its confirmation is missing.
struct NativeSendAnswer
{
    QJsonObject answer;
    std::optional<QString> finalizeError;
};

// What the chat service client needs of the realtime connection: whether the
// socket road is open for native actions, the socket roads of chat actions,
// native sends and call signalling, and the relay of realtime receipts found
// in HTTP answers. The realtime client implements
// it; tests use a fake with a readiness switch.
class ChatRealtimeRelay
{
public:
    virtual ~ChatRealtimeRelay() = default;

    // Not disposed, in the foreground, welcomed, socket connected, and the
    // server's platform version allows socket actions.
    virtual bool isReadyForNativeActions() const = 0;
    // An authorised, acknowledged chat action; returns the acknowledgement.
    virtual QCoro::Task<QJsonObject> sendChatAction(
        QString event, QJsonObject args, std::optional<QString> token = std::nullopt)
        = 0;
    // A queued native send (prepare, emit, finalize).
    virtual QCoro::Task<NativeSendAnswer> sendNativeMessage(QJsonObject body, QString token) = 0;
    // Relays a receipt found under data.realtime.receipt of a POST answer.
    virtual void relayReceipt(const QJsonObject &envelope, const QString &token) = 0;

    // The server's platform version allows socket actions, whether or not
    // the socket is connected right now (where the call state is read from).
    virtual bool hasNativeCapability() const { return isReadyForNativeActions(); }
    // A call signalling event, authorised by the site first; returns the
    // acknowledgement of a create or answer, {"status": "sent"} for the
    // others, or the site's state when it answers "skip". Throws
    // AppException. A relay without a call road refuses every event.
    virtual QCoro::Task<QJsonObject> call(QString event, QJsonObject args, QString token)
    {
        throw AppException(QStringLiteral("Native calls are unavailable."));
        co_return QJsonObject();
    }
};
