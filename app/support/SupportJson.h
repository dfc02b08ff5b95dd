#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>

// The tolerant reading forms of every support value. A key that is missing
// or holds null is absent.

bool isSupportAbsent(const QJsonValue &value);

// The value's text form, trimmed; absent when empty or the text "null" in
// any letter case (a number 12 reads "12").
std::optional<QString> readSupportText(const QJsonValue &value);
// An integer as it is, a real number rounded (halves away from zero), any
// other value's text form parsed as a decimal integer; 0 when absent,
// unparsable or out of range.
int readSupportInt(const QJsonValue &value);
// A JSON boolean as it is; absent, empty or "null" give the default; the
// texts "1", "true", "yes" and "on" (trimmed, any case) give true; any other
// value false.
bool readSupportFlag(const QJsonValue &value, bool defaultValue = false);
// An object, or an empty one for anything else.
QJsonObject readSupportMap(const QJsonValue &value);
// The entries of an array that are objects, in order; empty for anything else.
QList<QJsonObject> readSupportMapList(const QJsonValue &value);
// readSupportInt, absent below 1.
std::optional<int> readSupportPositiveInt(const QJsonValue &value);

// readSupportText of the first key that gives a text.
std::optional<QString> firstReadable(const QJsonObject &json, std::initializer_list<QStringView> keys);
// The raw value of the first key that is not absent (undefined when all are).
QJsonValue firstPresent(const QJsonObject &json, std::initializer_list<QStringView> keys);
