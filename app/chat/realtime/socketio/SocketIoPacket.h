#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// The two wire layers of a Socket.IO connection over a WebSocket:
// Engine.IO 4 packets (one per text frame: a type digit and its data) and the
// Socket.IO 5 packets carried inside Engine.IO "message" packets.
namespace SocketIo {

enum class EngineType { Open = 0, Close = 1, Ping = 2, Pong = 3, Message = 4, Upgrade = 5, Noop = 6 };

struct EnginePacket
{
    EngineType type = EngineType::Noop;
    QString data;
};

// Reads one text frame. Empty frames and unknown type digits give nothing.
std::optional<EnginePacket> decodeEnginePacket(const QString &frame);
QString encodeEnginePacket(EngineType type, const QString &data = QString());

// The Engine.IO handshake ("0{...}"); nothing when a required field is missing
// or not of its type.
struct EngineHandshake
{
    QString sid;
    int pingIntervalMs = 0;
    int pingTimeoutMs = 0;
    qint64 maxPayload = 0;
};
std::optional<EngineHandshake> decodeHandshake(const QString &data);

enum class PacketType {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6,
};

struct Packet
{
    PacketType type = PacketType::Event;
    QString nsp = QStringLiteral("/");
    std::optional<qint64> id;
    int attachments = 0; // binary packets only
    QJsonValue data = QJsonValue::Undefined; // Undefined when the packet carries none
};

struct DecodeResult
{
    std::optional<Packet> packet; // set on success
    QString error; // set on failure: why the packet was refused
};

// Decodes one Socket.IO packet (the data of an Engine.IO message). Refuses
// unknown types, bad ids or namespaces, JSON that does not parse, and payloads
// that do not fit the type (an event must be a non-empty array whose first
// element names a non-reserved event; an ack an array; a connect an object).
DecodeResult decodePacket(const QString &text);
QString encodePacket(const Packet &packet);

// Names the client reports itself and a peer may never send as events.
bool isReservedEvent(const QString &name);

} // namespace SocketIo
