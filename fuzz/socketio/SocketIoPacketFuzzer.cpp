// Feeds one WebSocket text frame through every decoding step the client runs
// on frames from the peer: Engine.IO packet, handshake, Socket.IO packet, and
// the encoder on whatever decoded.
#include "chat/realtime/socketio/SocketIoPacket.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString frame = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto engine = SocketIo::decodeEnginePacket(frame);
    if (!engine)
        return 0;
    if (engine->type == SocketIo::EngineType::Open)
        (void)SocketIo::decodeHandshake(engine->data);
    if (engine->type != SocketIo::EngineType::Message)
        return 0;
    const SocketIo::DecodeResult result = SocketIo::decodePacket(engine->data);
    if (result.packet) {
        // What decoded must encode and decode again to the same kind.
        const auto again = SocketIo::decodePacket(SocketIo::encodePacket(*result.packet));
        if (!again.packet || again.packet->type != result.packet->type || again.packet->id != result.packet->id
            || again.packet->nsp != result.packet->nsp)
            __builtin_trap();
    } else if (result.error.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
