#pragma once

#include "chat/realtime/socketio/SocketIoPacket.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>

class QWebSocket;

// Connection options, named after the peer library's client options.
struct SocketIoOptions
{
    // Only "websocket" is spoken; a list without it fails the connection.
    QStringList transports{QStringLiteral("websocket")};
    QString path = QStringLiteral("/socket.io");
    QList<QPair<QString, QString>> query;
    // Every client owns its own connection; there is no sharing to opt out of.
    bool forceNew = true;
    // Connect from the event loop right after construction.
    bool autoConnect = true;
    // The client never reconnects by itself, whatever this says; the owner
    // decides when to try again.
    bool reconnection = false;
    // Milliseconds from connect() to the namespace's confirmation.
    int timeout = 20000;
    // Sent with the namespace connect packet when not empty.
    QJsonObject auth;
    // TLS settings; the default configuration (with any CA the app trusts)
    // when unset. Certificates are always verified.
    std::optional<QSslConfiguration> sslConfiguration;
};

// Answers an event the peer sent with an acknowledgement id. Calling it more
// than once, or after the connection ended, does nothing.
class SocketIoAck
{
public:
    SocketIoAck() = default;
    explicit SocketIoAck(std::function<void(const QJsonArray &)> send) : m_send(std::move(send)) { }

    bool wanted() const { return bool(m_send); }
    void operator()(const QJsonArray &args = {}) const
    {
        if (m_send)
            m_send(args);
    }

private:
    std::function<void(const QJsonArray &)> m_send;
};

// A Socket.IO 5 client on the default namespace over Engine.IO 4's WebSocket
// transport. Events reach handlers registered per name and an any-event
// listener; "connect", "connect_error" (argument: {"message": text}) and
// "disconnect" (argument: the reason) report the connection itself.
// Malformed frames from the peer end the connection with reason "parse error";
// binary packets and other namespaces are dropped.
class SocketIoClient : public QObject
{
    Q_OBJECT

public:
    using HandlerId = quint64;
    using EventHandler = std::function<void(const QJsonArray &args, const SocketIoAck &ack)>;
    using AnyHandler = std::function<void(const QString &event, const QJsonArray &args)>;
    using AckCallback = std::function<void(const QJsonArray &args)>;

    SocketIoClient(const QUrl &uri, SocketIoOptions options, QObject *parent = nullptr);
    ~SocketIoClient() override;

    HandlerId on(const QString &event, EventHandler handler);
    HandlerId on(const QString &event, std::function<void(const QJsonArray &args)> handler);
    void off(const QString &event, HandlerId id);
    void off(const QString &event); // every handler of the event
    HandlerId onAny(AnyHandler handler);
    void offAny(HandlerId id);

    // Opens the connection; nothing while one is open or opening, or after dispose().
    void connectSocket();
    // Leaves the namespace and closes the connection ("io client disconnect").
    void disconnectSocket();
    // Drops every handler and waiting acknowledgement, then closes without
    // reporting anything. Final.
    void dispose();

    bool connected() const { return m_state == State::Connected; }
    bool disposed() const { return m_disposed; }
    QString id() const { return m_sid; }
    const SocketIoOptions &options() const { return m_options; }

    // Emits an event; false (and nothing sent) while not connected or for a
    // reserved name.
    bool emitEvent(const QString &event, const QJsonArray &args = {});
    // Emits with an acknowledgement: the callback runs once with the peer's
    // answer. Returns the ack id, or nothing when the emit was not sent. A
    // callback still waiting when the connection ends is dropped uncalled.
    std::optional<qint64> emitWithAck(const QString &event, const QJsonArray &args, AckCallback callback);
    // Forgets a waiting acknowledgement (its callback will not run).
    void cancelAck(qint64 id);
    int pendingAcks() const { return int(m_acks.size()); }

private:
    enum class State { Closed, Opening, Handshaking, Connected };

    void onTextFrame(const QString &frame);
    void onSocketClosed();
    void onSocketError();
    void handleEnginePacket(const SocketIo::EnginePacket &packet);
    void handlePacket(const SocketIo::Packet &packet);
    void resetPingTimer();
    void sendFrame(const QString &frame);
    void sendPacket(const SocketIo::Packet &packet);
    // Ends the connection; reports "connect_error" or "disconnect" with the
    // text when something was open.
    void close(const QString &reason, bool sendLeave);
    void fire(const QString &event, const QJsonArray &args, const SocketIoAck &ack = {});
    QUrl engineUrl() const;

    QUrl m_uri;
    SocketIoOptions m_options;
    QWebSocket *m_socket = nullptr;
    State m_state = State::Closed;
    bool m_disposed = false;
    QString m_sid;
    QTimer m_connectTimer;
    QTimer m_pingTimer;
    int m_pingWindowMs = 0;
    HandlerId m_nextHandler = 1;
    qint64 m_nextAck = 0;
    quint64 m_connection = 0; // counts connections: acks of an old one are void
    QHash<QString, QList<QPair<HandlerId, EventHandler>>> m_handlers;
    QList<QPair<HandlerId, AnyHandler>> m_anyHandlers;
    std::map<qint64, AckCallback> m_acks;
};
