#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QStringView>

// The two tolerant readers every stories value uses, on top of the chat
// model's reading forms (chat/model/JsonRead.h).
//
// A flag: a boolean is itself; a number is true when it is not zero; a text,
// trimmed and in lower case, is true for "1", "true", "yes" and "on" (so the
// text "2" is false); anything else, absent included, is false.
bool readStoryFlag(const QJsonValue &value);

// A whole number: a whole JSON number is itself; another number is truncated
// toward zero (12.9 gives 12, -3.7 gives -3); anything else is its text
// parsed as a decimal integer ("12" gives 12), else the fallback (the texts
// "12.9" and "abc", absent, null, true).
qint64 readStoryInt(const QJsonValue &value, qint64 fallback = 0);

// The value under the key, else (when that is absent or null) the value
// under the other key.
QJsonValue readEither(const QJsonObject &json, QStringView key, QStringView otherwise);
