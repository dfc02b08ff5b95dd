#pragma once

#include <QString>

#include <exception>

// The text a sign-in form shows for an error: "native_auth_" keys are
// translated, the controller's generic fallback texts, the unreadable-answer
// text and every error that is neither a text nor an AppException (transport
// failures, time-outs) become the connection-error text; any other text is
// shown as it is.
QString authErrorText(const QString &text);
// A refused site certificate is not a lost connection: it has its own text.
QString certificateErrorText();
// The text a session operation stores for a failure that is not the site's
// answer: the certificate text for a refused certificate, else `fallback`.
QString unexpectedFailureText(std::exception_ptr error, const QString &fallback);
QString authErrorText(const std::exception &error);
QString authErrorText(std::exception_ptr error);
