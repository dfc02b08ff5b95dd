#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The states of one call.
namespace ChatCallEnums {
Q_NAMESPACE
QML_NAMED_ELEMENT(ChatCall)

// Where the call stands on this device.
enum class ChatCallPhase { incomingRinging, outgoingRinging, connecting, active, ended, failed };
Q_ENUM_NS(ChatCallPhase)

// Who placed the call: fixed by the code that reads a payload, never read from it.
enum class ChatCallDirection { incoming, outgoing };
Q_ENUM_NS(ChatCallDirection)

// The server's view of the call. Four groups: still open (pending, ringing,
// and unknown, where nothing was recognised), answered, the five end states
// (declined, missed, canceled, ended, timeout) and failed.
enum class ChatCallSignalStatus {
    pending,
    ringing,
    answered,
    declined,
    missed,
    canceled,
    ended,
    timeout,
    failed,
    unknown
};
Q_ENUM_NS(ChatCallSignalStatus)

} // namespace ChatCallEnums

using ChatCallEnums::ChatCallDirection;
using ChatCallEnums::ChatCallPhase;
using ChatCallEnums::ChatCallSignalStatus;

// The value names, as log lines print them ("incoming", "outgoingRinging").
QString chatCallPhaseName(ChatCallPhase phase);
QString chatCallDirectionName(ChatCallDirection direction);
QString chatCallSignalStatusName(ChatCallSignalStatus status);

// The five states in which the server has finished the call.
bool isChatCallEndStatus(ChatCallSignalStatus status);
