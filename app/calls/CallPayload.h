#pragma once

#include "calls/ChatCallEnums.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The tolerant readers of the server's call payloads. The site describes a
// call in several shapes (the answers of a start, an answer, a state query
// and the incoming-call check), with fields at the top level or one level
// down and several names for each field; every call answer is read through
// these. They never fail: texts fall back to empty, booleans to their
// default, integers to none, the status to the fallback or unknown.

// A copy of the map with the objects under "data", "call", "session",
// "payload", "result", "call_data", "rtc" (looked up in the given map, in
// this order) merged over it, then those under "connection", "provider",
// "config" (looked up in the merged map). Later merges win.
QJsonObject flattenCallPayload(const QJsonObject &map);

// The first object among "counterparty", "remote_user", "remoteUser",
// "recipient", "user", "caller", "callee", "target_user"; empty when none.
QJsonObject findCallCounterparty(const QJsonObject &map);

// The first key whose value's text, trimmed, is neither empty nor "null" in
// any case; that trimmed text, or the empty text.
QString readCallString(const QJsonObject &map, const QStringList &keys);

// The first present key that reads as a boolean: a JSON boolean, or a text
// (any case, trimmed) among "1", "true", "yes" / "0", "false", "no"; other
// values move on to the next key. The default when none does.
bool readCallBool(const QJsonObject &map, const QStringList &keys, bool defaultValue = false);

// The first key whose value's text is a decimal integer (12.5 is not).
std::optional<qint64> readCallInt(const QJsonObject &map, const QStringList &keys);

// The server's status. The text under "status", "call_status", "state" or
// "response" is looked up exactly (lower-cased, trimmed):
//   pending, waiting -> pending          ringing -> ringing
//   answered -> answered                 declined, rejected -> declined
//   canceled, cancelled -> canceled      missed, no_answer, unanswered -> missed
//   ended, finished, call_ended -> ended timeout, time_out -> timeout
//   failed, error -> failed
// Any other text falls through to the flags "answered", "declined",
// "is_missed_call"/"missed", then to the fallback, else unknown.
ChatCallSignalStatus parseChatCallSignalStatus(
    const QJsonObject &map, std::optional<ChatCallSignalStatus> fallback = std::nullopt);

// Whether an incoming-call answer (not flattened) describes a call: an id,
// room, channel or token with a value, or a "call", "session",
// "counterparty" or "caller" object.
bool isChatCallPayload(const QJsonObject &map);
