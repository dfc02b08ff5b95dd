/*
 * Turns failures into texts a person can read. An exception pointer is rethrown to learn its type,
 * an AppException hands its message on to the text rule, and the other types end in the
 * certificate or the connection text. unexpectedFailureText() stands apart, as its caller chooses
 * the fallback.
 */
#include "auth/AuthErrorText.h"

#include "core/AppException.h"
#include "i18n/AppTranslations.h"

namespace {

QString connectionErrorText()
{
    return translate(QStringLiteral("native_auth_connection_error"));
}

} // namespace

QString certificateErrorText()
{
    return QStringLiteral("This site's security certificate could not be verified, so the app did not connect. "
                          "Check the site's address or ask its administrator.");
}

QString unexpectedFailureText(std::exception_ptr error, const QString &fallback)
{
    try {
        // An empty pointer throws nothing and ends at the fallback. An AppException ends there
        // too, its message unread, so callers that want that message catch it first.
        if (error)
            std::rethrow_exception(error);
    } catch (const NetworkError &network) {
        if (network.isTls())
            return certificateErrorText();
    } catch (...) { }
    return fallback;
}

QString authErrorText(const QString &text)
{
    if (text.startsWith(QLatin1String("native_auth_")))
        return translate(text);
    // Compared whole and case-sensitively: a text reworded where it is made, but not here, would
    // be shown as it is.
    static const QStringList generic{
        QStringLiteral("Unable to complete sign in right now."),
        QStringLiteral("Unable to create your account right now."),
        QStringLiteral("Unable to verify the two-factor code."),
        QStringLiteral("The server returned an invalid response."),
    };
    if (generic.contains(text))
        return connectionErrorText();
    return text;
}

QString authErrorText(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppException *>(&error))
        return authErrorText(app->message());
    if (const auto *network = dynamic_cast<const NetworkError *>(&error); network && network->isTls())
        return certificateErrorText();
    return connectionErrorText();
}

QString authErrorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return authErrorText(e);
    } catch (...) { }
    return connectionErrorText();
}
