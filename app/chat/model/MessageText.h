#pragma once

#include <QString>

#include <optional>

// Removes every zero-width space, zero-width (non-)joiner and byte order mark,
// then trims; nothing reads as the empty text.
QString cleanMessageText(const std::optional<QString> &text);
QString cleanMessageText(const QString &text);

// The plain text of an HTML snippet (notification bodies): tags become
// spaces, the common entities are replaced, white space runs collapse.
QString stripHtml(const QString &html);

// True when the text holds an http or https link.
bool containsWebLink(const QString &text);
