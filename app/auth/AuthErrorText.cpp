#include "auth/AuthErrorText.h"

#include "core/AppException.h"
#include "i18n/AppTranslations.h"

namespace {

QString connectionErrorText()
{
    return translate(QStringLiteral("native_auth_connection_error"));
}

} // namespace

QString authErrorText(const QString &text)
{
    if (text.startsWith(QLatin1String("native_auth_")))
        return translate(text);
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
