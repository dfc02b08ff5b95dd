/*
 * Converts between wire text and the packets of Engine.IO and Socket.IO, keeping no state between
 * calls. Incoming text is taken apart in two layers: decodeEnginePacket splits off the outer type
 * digit, and decodePacket reads the rest from left to right as type, attachment count, namespace,
 * id and JSON payload. payloadError then matches the payload to the type, so users of a decoded
 * packet need not repeat those checks. Encoding writes the fields in the same order but validates
 * nothing. Bad input comes back as an empty optional or an error text.
 */
#include "chat/realtime/socketio/SocketIoPacket.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <limits>

namespace SocketIo {

namespace {

// Ids are JavaScript numbers on the peer: keep them within the exact range.
constexpr qint64 maxPacketId = (qint64(1) << 53) - 1;
// The largest id, 9007199254740991, has 16 digits. Leading zeros count towards the limit.
constexpr int maxIdDigits = 16;

// ASCII digits only, unlike QChar::isDigit, which also accepts digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Any JSON value, not only the object or array QJsonDocument accepts on its
// own: parse it as the one element of an array.
std::optional<QJsonValue> parseJsonValue(QStringView text, QString *error)
{
    // The text "hi" with its quotes becomes ["hi"], which QJsonDocument accepts.
    QByteArray bytes;
    bytes.reserve(text.size() + 2);
    bytes += '[';
    bytes += text.toUtf8();
    bytes += ']';
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    // The size check refuses text such as 1,2, which is valid inside the brackets but holds two
    // values.
    if (parseError.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        *error = QStringLiteral("invalid payload JSON");
        return std::nullopt;
    }
    return doc.array().at(0);
}

// Returns an empty string when the payload suits the type. Undefined means no payload and differs
// from JSON null, which is refused for a connect packet.
QString payloadError(const Packet &packet)
{
    const QJsonValue &data = packet.data;
    switch (packet.type) {
    case PacketType::Connect:
        return data.isUndefined() || data.isObject() ? QString() : QStringLiteral("invalid connect payload");
    case PacketType::Disconnect:
        return data.isUndefined() ? QString() : QStringLiteral("invalid disconnect payload");
    case PacketType::ConnectError:
        return data.isString() || data.isObject() ? QString() : QStringLiteral("invalid connect error payload");
    case PacketType::Event:
    case PacketType::BinaryEvent: {
        if (!data.isArray())
            return QStringLiteral("invalid event payload");
        const QJsonArray array = data.toArray();
        if (array.isEmpty() || !array.at(0).isString())
            return QStringLiteral("event without a name");
        // Without this, a peer's event named "disconnect" would reach the handlers that report the
        // connection itself.
        if (isReservedEvent(array.at(0).toString()))
            return QStringLiteral("reserved event name");
        return QString();
    }
    case PacketType::Ack:
    case PacketType::BinaryAck:
        return data.isArray() ? QString() : QStringLiteral("invalid ack payload");
    }
    return QStringLiteral("unknown packet type");
}

// Leaves the packet unset, which is what callers test for.
DecodeResult failure(const QString &text)
{
    DecodeResult result;
    result.error = text;
    return result;
}

} // namespace

// The comparison is case-sensitive, so "Connect" is an ordinary event name.
bool isReservedEvent(const QString &name)
{
    static const QStringList reserved{QStringLiteral("connect"), QStringLiteral("connect_error"),
        QStringLiteral("disconnect"), QStringLiteral("disconnecting"), QStringLiteral("newListener"),
        QStringLiteral("removeListener")};
    return reserved.contains(name);
}

std::optional<EnginePacket> decodeEnginePacket(const QString &frame)
{
    if (frame.isEmpty())
        return std::nullopt;
    const QChar c = frame.at(0);
    // The range check makes the cast below valid. "2probe" gives the type with value 2 and the
    // data "probe".
    if (c < QLatin1Char('0') || c > QLatin1Char('6'))
        return std::nullopt;
    EnginePacket packet;
    packet.type = static_cast<EngineType>(c.unicode() - '0');
    packet.data = frame.mid(1);
    return packet;
}

QString encodeEnginePacket(EngineType type, const QString &data)
{
    return QString::number(static_cast<int>(type)) + data;
}

std::optional<EngineHandshake> decodeHandshake(const QString &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue sid = object.value(QStringLiteral("sid"));
    const QJsonValue interval = object.value(QStringLiteral("pingInterval"));
    const QJsonValue timeout = object.value(QStringLiteral("pingTimeout"));
    // An empty sid counts as missing, and numbers sent as strings are refused.
    if (!sid.isString() || sid.toString().isEmpty() || !interval.isDouble() || !timeout.isDouble())
        return std::nullopt;
    // Timer intervals are ints: refuse what they cannot hold, or nonsense.
    const double maxMs = std::numeric_limits<int>::max() / 2.0;
    // Half the int range is 1073741823.5, so two truncated values add up to at most 2147483646,
    // and the client can sum them without overflow.
    const double i = interval.toDouble();
    const double t = timeout.toDouble();
    // The interval must be above zero, while a timeout of zero is accepted.
    if (!(i > 0 && i <= maxMs && t >= 0 && t <= maxMs))
        return std::nullopt;
    EngineHandshake handshake;
    handshake.sid = sid.toString();
    handshake.pingIntervalMs = static_cast<int>(i);
    handshake.pingTimeoutMs = static_cast<int>(t);
    // Optional, unlike the other fields: a missing or non-numeric value becomes 0.
    handshake.maxPayload = static_cast<qint64>(object.value(QStringLiteral("maxPayload")).toDouble());
    return handshake;
}

// For example, 2/admin,7["msg",1] is read as type 2, namespace "/admin", id 7 and payload
// ["msg",1].
DecodeResult decodePacket(const QString &text)
{
    if (text.isEmpty())
        return failure(QStringLiteral("empty packet"));
    const QChar typeChar = text.at(0);
    if (typeChar < QLatin1Char('0') || typeChar > QLatin1Char('6'))
        return failure(QStringLiteral("unknown packet type"));
    Packet packet;
    packet.type = static_cast<PacketType>(typeChar.unicode() - '0');
    // Marks the next unread character. Each optional part moves it on only when present, so the
    // order of the blocks below is the order on the wire.
    qsizetype i = 1;
    const qsizetype n = text.size();

    if (packet.type == PacketType::BinaryEvent || packet.type == PacketType::BinaryAck) {
        const qsizetype start = i;
        while (i < n && isDigit(text.at(i)))
            ++i;
        // Demands one to six digits and then a dash, as in 51-; six digits always fit the int
        // below.
        if (i == start || i >= n || text.at(i) != QLatin1Char('-') || i - start > 6)
            return failure(QStringLiteral("invalid attachment count"));
        packet.attachments = text.mid(start, i - start).toInt();
        ++i;
    }

    if (i < n && text.at(i) == QLatin1Char('/')) {
        const qsizetype comma = text.indexOf(QLatin1Char(','), i);
        // With no comma the whole rest is the namespace, leaving neither id nor payload.
        if (comma < 0) {
            packet.nsp = text.mid(i);
            i = n;
        } else {
            packet.nsp = text.mid(i, comma - i);
            i = comma + 1;
        }
    }

    // Digits at this point are taken as the id, so a bare number cannot arrive as a payload.
    if (i < n && isDigit(text.at(i))) {
        const qsizetype start = i;
        while (i < n && isDigit(text.at(i)))
            ++i;
        if (i - start > maxIdDigits)
            return failure(QStringLiteral("invalid packet id"));
        bool ok = false;
        const qint64 id = text.mid(start, i - start).toLongLong(&ok);
        // Sixteen digits fit a qint64 but may still exceed the limit, as 9999999999999999 does.
        if (!ok || id > maxPacketId)
            return failure(QStringLiteral("invalid packet id"));
        packet.id = id;
    }

    if (i < n) {
        QString error;
        const auto value = parseJsonValue(QStringView(text).mid(i), &error);
        if (!value)
            return failure(error);
        packet.data = *value;
    }

    // Runs even when no payload text was left, so a type that needs one is refused without it.
    const QString error = payloadError(packet);
    if (!error.isEmpty())
        return failure(error);
    // The client looks up the waiting callback by this id without testing that it is there.
    if ((packet.type == PacketType::Ack || packet.type == PacketType::BinaryAck) && !packet.id)
        return failure(QStringLiteral("ack without an id"));
    DecodeResult result;
    result.packet = std::move(packet);
    return result;
}

QString encodePacket(const Packet &packet)
{
    QString text = QString::number(static_cast<int>(packet.type));
    if (packet.type == PacketType::BinaryEvent || packet.type == PacketType::BinaryAck)
        text += QString::number(packet.attachments) + QLatin1Char('-');
    // The default namespace is left out. Any other ends with a comma, which is how decodePacket
    // finds where it stops.
    if (!packet.nsp.isEmpty() && packet.nsp != QLatin1String("/"))
        text += packet.nsp + QLatin1Char(',');
    // Written directly before the payload, as in 27["msg",1] for type 2 and id 7.
    if (packet.id)
        text += QString::number(*packet.id);
    if (packet.data.isObject())
        text += QString::fromUtf8(QJsonDocument(packet.data.toObject()).toJson(QJsonDocument::Compact));
    else if (packet.data.isArray())
        text += QString::fromUtf8(QJsonDocument(packet.data.toArray()).toJson(QJsonDocument::Compact));
    else if (!packet.data.isUndefined()) {
        // QJsonDocument writes only objects and arrays, so a lone value is wrapped in an array and
        // the outer brackets are cut off again: ["no"] becomes "no", quotes included.
        const QByteArray wrapped = QJsonDocument(QJsonArray{packet.data}).toJson(QJsonDocument::Compact);
        text += QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
    }
    return text;
}

} // namespace SocketIo
