#pragma once

#include <QString>

#include <exception>

// The text a sign-in form shows for an error: "native_auth_" keys are
// translated, the controller's generic fallback texts, the unreadable-answer
// text and every error that is neither a text nor an AppException (transport
// failures, time-outs) become the connection-error text; any other text is
// shown as it is.
QString authErrorText(const QString &text);
QString authErrorText(const std::exception &error);
QString authErrorText(std::exception_ptr error);
