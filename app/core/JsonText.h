#pragma once

#include <QJsonValue>
#include <QString>

// The text form of a JSON number: whole numbers without a fraction or an
// exponent ("42", not "42.0"), other numbers in their shortest exact form.
// Safe for every double, however large.
QString jsonNumberText(double number);

// The text form of any JSON value: a text as it is, numbers as above,
// "true"/"false", objects and lists as compact JSON, and the empty text for
// null or a missing value.
QString jsonValueText(const QJsonValue &value);
