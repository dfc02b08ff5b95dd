/*
 * Turns the call enums' values into their declared names through Qt's meta-object data, and sorts
 * the server's statuses into finished and not finished.
 */
#include "calls/ChatCallEnums.h"

#include <QMetaEnum>

namespace {

template<typename Enum>
QString valueName(Enum value)
{
    // A number that matches no declared value has no key, so the result is an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

} // namespace

QString chatCallPhaseName(ChatCallPhase phase)
{
    return valueName(phase);
}

QString chatCallDirectionName(ChatCallDirection direction)
{
    return valueName(direction);
}

QString chatCallSignalStatusName(ChatCallSignalStatus status)
{
    return valueName(status);
}

bool isChatCallEndStatus(ChatCallSignalStatus status)
{
    switch (status) {
    case ChatCallSignalStatus::declined:
    case ChatCallSignalStatus::missed:
    case ChatCallSignalStatus::canceled:
    case ChatCallSignalStatus::ended:
    case ChatCallSignalStatus::timeout:
        return true;
    // A failed status lands here too, so callers have to test for it separately.
    default:
        return false;
    }
}
