/*
 * Drives one Socket.IO connection over a QWebSocket through the states Closed, Opening,
 * Handshaking and Connected. A text frame enters at onTextFrame, handleEnginePacket handles its
 * outer Engine.IO layer, and message frames go on to handlePacket, which reaches the registered
 * handlers through fire. Sending runs the other way, from emitEvent or emitWithAck through
 * sendPacket to sendFrame. An opened connection ends in close, which resets its state and advances
 * m_connection so that callbacks made for it can tell they are out of date. Handlers may call back
 * into the client or delete it, so state is settled before they run.
 */
#include "chat/realtime/socketio/SocketIoClient.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QWebSocket>

using namespace SocketIo;

namespace {

// Larger messages than this end the connection instead of filling memory.
constexpr quint64 maxIncomingMessageBytes = 16 * 1024 * 1024;

// Gives connect_error its single argument, for example {"message": "timeout"}, the shape
// handlePacket also builds from a refusal sent as plain text.
QJsonArray errorArgs(const QString &message)
{
    return QJsonArray{QJsonObject{{QStringLiteral("message"), message}}};
}

} // namespace

SocketIoClient::SocketIoClient(const QUrl &uri, SocketIoOptions options, QObject *parent)
    : QObject(parent), m_uri(uri), m_options(std::move(options))
{
    m_connectTimer.setSingleShot(true);
    m_pingTimer.setSingleShot(true);
    // Runs out only while Opening or Handshaking, because handlePacket stops this timer on the
    // namespace confirmation; close therefore reports it as connect_error.
    connect(&m_connectTimer, &QTimer::timeout, this, [this] { close(QStringLiteral("timeout"), false); });
    connect(&m_pingTimer, &QTimer::timeout, this, [this] { close(QStringLiteral("ping timeout"), false); });
    // Waiting for the event loop lets the creator register handlers first. The call is dropped if
    // the client is deleted before then.
    if (m_options.autoConnect)
        QTimer::singleShot(0, this, &SocketIoClient::connectSocket);
}

SocketIoClient::~SocketIoClient()
{
    // dispose empties the handler lists before closing, so nothing is reported from a
    // half-destroyed object, and close detaches the socket before QObject deletes its children.
    dispose();
}

SocketIoClient::HandlerId SocketIoClient::on(const QString &event, EventHandler handler)
{
    // The id is used up even when nothing is stored, so the id returned for an empty handler or
    // after dispose matches no entry in off.
    const HandlerId id = m_nextHandler++;
    if (!m_disposed && handler)
        m_handlers[event].append({id, std::move(handler)});
    return id;
}

SocketIoClient::HandlerId SocketIoClient::on(const QString &event, std::function<void(const QJsonArray &)> handler)
{
    // An empty function must be caught before wrapping: the lambda below would count as a
    // non-empty handler and throw when called.
    if (!handler)
        return on(event, EventHandler());
    return on(event, [handler = std::move(handler)](const QJsonArray &args, const SocketIoAck &) { handler(args); });
}

void SocketIoClient::off(const QString &event, HandlerId id)
{
    auto it = m_handlers.find(event);
    if (it == m_handlers.end())
        return;
    // Removal during a running event is allowed for, since fire walks a copy of this list and
    // checks the live one before each call.
    it->removeIf([id](const auto &entry) { return entry.first == id; });
    if (it->isEmpty())
        m_handlers.erase(it);
}

void SocketIoClient::off(const QString &event)
{
    m_handlers.remove(event);
}

SocketIoClient::HandlerId SocketIoClient::onAny(AnyHandler handler)
{
    const HandlerId id = m_nextHandler++;
    if (!m_disposed && handler)
        m_anyHandlers.append({id, std::move(handler)});
    return id;
}

void SocketIoClient::offAny(HandlerId id)
{
    m_anyHandlers.removeIf([id](const auto &entry) { return entry.first == id; });
}

// With an https base on port 8443 and default options this gives scheme wss, port 8443, path
// /socket.io/ and query EIO=4&transport=websocket.
QUrl SocketIoClient::engineUrl() const
{
    QUrl url;
    const QString scheme = m_uri.scheme().toLower();
    url.setScheme(scheme == QLatin1String("https") || scheme == QLatin1String("wss") ? QStringLiteral("wss")
                                                                                     : QStringLiteral("ws"));
    url.setHost(m_uri.host());
    // port() is -1 when the address names none; the scheme's default then applies.
    if (m_uri.port() > 0)
        url.setPort(m_uri.port());
    QString path = m_options.path.isEmpty() ? QStringLiteral("/socket.io") : m_options.path;
    // Slashes are added at both ends where lacking, so "socket.io" becomes "/socket.io/".
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    if (!path.endsWith(QLatin1Char('/')))
        path.append(QLatin1Char('/'));
    url.setPath(path);
    QByteArray query;
    auto add = [&query](const QString &key, const QString &value) {
        if (!query.isEmpty())
            query += '&';
        // Encoding key and value separately keeps a separator inside a value from splitting it:
        // "a&b" is sent as "a%26b".
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    };
    for (const auto &[key, value] : m_options.query)
        add(key, value);
    add(QStringLiteral("EIO"), QStringLiteral("4"));
    add(QStringLiteral("transport"), QStringLiteral("websocket"));
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void SocketIoClient::connectSocket()
{
    if (m_disposed || m_state != State::Closed)
        return;
    // Refused attempts are counted too. If two are refused before the event loop runs, the first
    // report finds its number out of date and only the second fires.
    ++m_connection;
    if (!m_options.transports.contains(QStringLiteral("websocket"))) {
        // Report from the event loop, as every other connection outcome.
        const quint64 connection = m_connection;
        QTimer::singleShot(0, this, [this, connection] {
            if (connection == m_connection && m_state == State::Closed)
                fire(QStringLiteral("connect_error"), errorArgs(QStringLiteral("websocket transport not enabled")));
        });
        return;
    }
    const QString path = m_uri.path();
    // A path in the address, such as "/admin", counts as a namespace here and is refused; the HTTP
    // path comes from the options instead.
    if (!path.isEmpty() && path != QLatin1String("/")) {
        const quint64 connection = m_connection;
        QTimer::singleShot(0, this, [this, connection] {
            if (connection == m_connection && m_state == State::Closed)
                fire(QStringLiteral("connect_error"),
                    errorArgs(QStringLiteral("only the default namespace is supported")));
        });
        return;
    }
    // Must be set before open, since close ignores anything that happens in the Closed state.
    m_state = State::Opening;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Both limits are needed: one covers a message assembled from several frames, the other a
    // single frame.
    m_socket->setMaxAllowedIncomingMessageSize(maxIncomingMessageBytes);
    m_socket->setMaxAllowedIncomingFrameSize(maxIncomingMessageBytes);
    if (m_options.sslConfiguration)
        m_socket->setSslConfiguration(*m_options.sslConfiguration);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &SocketIoClient::onTextFrame);
    connect(m_socket, &QWebSocket::disconnected, this, &SocketIoClient::onSocketClosed);
    connect(
        m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &SocketIoClient::onSocketError);
    // Covers opening and handshake together. Zero or a negative timeout becomes 1 ms.
    m_connectTimer.start(qMax(1, m_options.timeout));
    m_socket->open(QNetworkRequest(engineUrl()));
}

void SocketIoClient::disconnectSocket()
{
    close(QStringLiteral("io client disconnect"), true);
}

void SocketIoClient::dispose()
{
    if (m_disposed)
        return;
    // Set before close, so fire returns at once while the leave packet is still sent if the client
    // was connected.
    m_disposed = true;
    m_handlers.clear();
    m_anyHandlers.clear();
    m_acks.clear();
    close(QStringLiteral("io client disconnect"), true);
}

void SocketIoClient::onTextFrame(const QString &frame)
{
    // sender() identifies the socket only when this runs as a slot; a frame from a socket already
    // given up is ignored.
    if (sender() != m_socket || m_state == State::Closed)
        return;
    const auto packet = decodeEnginePacket(frame);
    if (!packet) {
        close(QStringLiteral("parse error"), false);
        return;
    }
    handleEnginePacket(*packet);
}

void SocketIoClient::handleEnginePacket(const EnginePacket &packet)
{
    switch (packet.type) {
    case EngineType::Open: {
        // The handshake is accepted once, while Opening. A second one yields nullopt and ends the
        // connection.
        const auto handshake = m_state == State::Opening ? decodeHandshake(packet.data) : std::nullopt;
        if (!handshake) {
            close(QStringLiteral("parse error"), false);
            return;
        }
        m_sid = handshake->sid;
        // The longest silence allowed between pings: 25000 and 20000 give 45000 ms.
        // decodeHandshake limits both values so that the sum fits an int.
        m_pingWindowMs = handshake->pingIntervalMs + handshake->pingTimeoutMs;
        m_state = State::Handshaking;
        resetPingTimer();
        Packet connectPacket;
        connectPacket.type = PacketType::Connect;
        if (!m_options.auth.isEmpty())
            connectPacket.data = m_options.auth;
        sendPacket(connectPacket);
        return;
    }
    case EngineType::Close:
        close(QStringLiteral("transport close"), false);
        return;
    case EngineType::Ping:
        // No ping window is known before the handshake, so an earlier ping breaks the protocol.
        if (m_state == State::Opening) {
            close(QStringLiteral("parse error"), false);
            return;
        }
        // Only the handshake and pings restart the window; a peer that sends events but no pings
        // still times out.
        resetPingTimer();
        sendFrame(encodeEnginePacket(EngineType::Pong, packet.data));
        return;
    case EngineType::Message: {
        if (m_state == State::Opening) {
            close(QStringLiteral("parse error"), false);
            return;
        }
        const DecodeResult decoded = decodePacket(packet.data);
        if (!decoded.packet) {
            close(QStringLiteral("parse error"), false);
            return;
        }
        handlePacket(*decoded.packet);
        return;
    }
    case EngineType::Pong:
    case EngineType::Upgrade:
    case EngineType::Noop:
        return;
    }
}

void SocketIoClient::handlePacket(const Packet &packet)
{
    if (packet.nsp != QLatin1String("/"))
        return; // another namespace: not ours
    switch (packet.type) {
    case PacketType::Connect:
        // A repeated confirmation is ignored, so connect fires once per connection.
        if (m_state != State::Handshaking)
            return;
        m_state = State::Connected;
        m_connectTimer.stop();
        fire(QStringLiteral("connect"), {});
        return;
    case PacketType::ConnectError: {
        if (m_state == State::Connected)
            return;
        const QJsonObject error = packet.data.isObject()
            ? packet.data.toObject()
            : QJsonObject{{QStringLiteral("message"), packet.data.toString()}};
        close(QString(), false); // silently: the peer's own error is reported instead
        // The client is already Closed here, so a handler may call connectSocket again at once.
        fire(QStringLiteral("connect_error"), QJsonArray{error});
        return;
    }
    case PacketType::Disconnect:
        close(QStringLiteral("io server disconnect"), false);
        return;
    case PacketType::Event: {
        if (m_state != State::Connected)
            return;
        QJsonArray args = packet.data.toArray();
        // decodePacket has ensured a non-empty array that starts with a string. From ["msg",1]
        // this takes "msg" and leaves [1] as the arguments.
        const QString event = args.takeAt(0).toString();
        SocketIoAck ack;
        if (packet.id) {
            const qint64 ackId = *packet.id;
            const quint64 connection = m_connection;
            QPointer<SocketIoClient> self(this);
            // Shared by all copies of the acknowledgement, so the first handler to answer wins and
            // later answers are dropped.
            auto sent = std::make_shared<bool>(false);
            ack = SocketIoAck([self, connection, ackId, sent](const QJsonArray &reply) {
                // The connection number keeps a late answer from going out on a newer connection,
                // where the same id may belong to another event.
                if (!self || *sent || self->m_connection != connection || !self->connected())
                    return;
                *sent = true;
                Packet answer;
                answer.type = PacketType::Ack;
                answer.id = ackId;
                answer.data = reply;
                self->sendPacket(answer);
            });
        }
        fire(event, args, ack);
        return;
    }
    case PacketType::Ack: {
        if (m_state != State::Connected)
            return;
        // Reading the id untested relies on decodePacket refusing an ack without one.
        const auto it = m_acks.find(*packet.id);
        if (it == m_acks.end())
            return; // unknown or already answered: ignore
        // Taken out of the map before the call, so it runs once and may emit again or delete the
        // client; no member is touched afterwards.
        AckCallback callback = std::move(it->second);
        m_acks.erase(it);
        callback(packet.data.toArray());
        return;
    }
    case PacketType::BinaryEvent:
    case PacketType::BinaryAck:
        return; // binary attachments are not spoken here
    }
}

void SocketIoClient::resetPingTimer()
{
    // Sub-millisecond handshake values can truncate to a window of 0, which starts no timer
    // instead of one that expires immediately.
    if (m_pingWindowMs > 0)
        m_pingTimer.start(m_pingWindowMs);
}

void SocketIoClient::sendFrame(const QString &frame)
{
    if (m_socket)
        m_socket->sendTextMessage(frame);
}

void SocketIoClient::sendPacket(const Packet &packet)
{
    // The two layers are nested: event "msg" with argument 1 and id 7 travels as 427["msg",1],
    // where 4 marks a message and 2 an event.
    sendFrame(encodeEnginePacket(EngineType::Message, encodePacket(packet)));
}

bool SocketIoClient::emitEvent(const QString &event, const QJsonArray &args)
{
    if (m_state != State::Connected || isReservedEvent(event))
        return false;
    QJsonArray data = args;
    data.prepend(event);
    Packet packet;
    packet.data = data;
    sendPacket(packet);
    return true;
}

std::optional<qint64> SocketIoClient::emitWithAck(const QString &event, const QJsonArray &args, AckCallback callback)
{
    if (m_state != State::Connected || isReservedEvent(event))
        return std::nullopt;
    // Ids start at 0, so test the optional and not its value. close does not reset the counter, so
    // an old id cannot cancel a callback of a later connection.
    const qint64 id = m_nextAck++;
    QJsonArray data = args;
    data.prepend(event);
    Packet packet;
    packet.id = id;
    packet.data = data;
    // Without a callback the id is still sent, and the peer's answer is ignored as unknown.
    if (callback)
        m_acks.emplace(id, std::move(callback));
    sendPacket(packet);
    return id;
}

void SocketIoClient::cancelAck(qint64 id)
{
    m_acks.erase(id);
}

void SocketIoClient::onSocketClosed()
{
    if (sender() != m_socket)
        return;
    close(QStringLiteral("transport close"), false);
}

void SocketIoClient::onSocketError()
{
    if (sender() != m_socket)
        return;
    // While connected the reason is the protocol's; before, the socket's own
    // text says why the connection could not be made (TLS, refused, ...).
    const QString text = m_state == State::Connected ? QStringLiteral("transport error") : m_socket->errorString();
    // The fallback matters because close reports nothing when given an empty reason.
    close(text.isEmpty() ? QStringLiteral("transport error") : text, false);
}

void SocketIoClient::close(const QString &reason, bool sendLeave)
{
    const State was = m_state;
    // Makes repeated or nested calls harmless: one connection is reported at most once.
    if (was == State::Closed)
        return;
    // Must come before m_socket is given up below, or sendFrame would drop the packet.
    if (sendLeave && was == State::Connected) {
        Packet leave;
        leave.type = PacketType::Disconnect;
        sendPacket(leave);
    }
    m_state = State::Closed;
    m_connectTimer.stop();
    m_pingTimer.stop();
    m_acks.clear();
    m_sid.clear();
    // Voids acknowledgements that handlers still hold for this connection.
    ++m_connection;
    if (QWebSocket *socket = std::exchange(m_socket, nullptr)) {
        // Comes before closing, so the socket's own disconnected signal does not lead back here.
        socket->disconnect(this);
        // Never deleted here: this may run inside one of its own signals (a
        // handler that closes or deletes the client).
        socket->setParent(nullptr);
        // Pushes out a leave packet still in the buffer.
        socket->flush();
        socket->close();
        socket->deleteLater();
    }
    if (reason.isEmpty())
        return;
    // Reported last, since the handler may reconnect or delete the client.
    if (was == State::Connected)
        fire(QStringLiteral("disconnect"), QJsonArray{reason});
    else
        fire(QStringLiteral("connect_error"), errorArgs(reason));
}

void SocketIoClient::fire(const QString &event, const QJsonArray &args, const SocketIoAck &ack)
{
    if (m_disposed)
        return;
    QPointer<SocketIoClient> self(this);
    // The connection's own reports carry reserved names and so skip the any-event listeners.
    if (!isReservedEvent(event)) {
        // Iterating over a copy lets handlers register and remove freely; a listener added now
        // first sees the next event.
        const auto any = m_anyHandlers;
        for (const auto &[id, handler] : any) {
            // Checked against the live list, so a listener removed by an earlier one is not
            // called.
            const bool registered = std::any_of(m_anyHandlers.cbegin(), m_anyHandlers.cend(),
                [id = id](const auto &entry) { return entry.first == id; });
            if (!registered)
                continue;
            handler(event, args);
            // self is tested first, because m_disposed cannot be read once the client is deleted.
            if (!self || m_disposed)
                return;
        }
    }
    // Copied after the any-event listeners have run, so a handler they register for this event is
    // still called.
    const auto handlers = m_handlers.value(event);
    for (const auto &[id, handler] : handlers) {
        const auto current = m_handlers.value(event);
        const bool registered
            = std::any_of(current.cbegin(), current.cend(), [id = id](const auto &entry) { return entry.first == id; });
        if (!registered)
            continue;
        handler(args, ack);
        if (!self || m_disposed)
            return;
    }
}
