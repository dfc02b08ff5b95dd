/*
 * Decides whether a text is an address that may leave the app and passes it to a replaceable
 * opener. The check comes first, so an opener receives just what externalUrlFor accepts.
 */
#include "core/ExternalUrl.h"

#include <QDesktopServices>

namespace {

ExternalUrlOpener desktopOpener()
{
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

ExternalUrlOpener &currentOpener()
{
    static ExternalUrlOpener opener = desktopOpener();
    return opener;
}

} // namespace

QUrl externalUrlFor(const QString &text, ExternalUrlScope scope)
{
    // Strict mode rejects malformed text that the tolerant parser would repair.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return QUrl();
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    if (scope == ExternalUrlScope::webAndMail && scheme == QLatin1String("mailto") && !url.path().trimmed().isEmpty())
        return url;
    return QUrl();
}

bool openExternalUrl(const QString &text, ExternalUrlScope scope)
{
    const QUrl url = externalUrlFor(text, scope);
    if (url.isEmpty())
        return false;
    return currentOpener()(url);
}

ExternalUrlOpener setExternalUrlOpener(ExternalUrlOpener opener)
{
    // The old opener is moved out and the slot refilled at once, so it does not stay empty.
    ExternalUrlOpener previous = std::move(currentOpener());
    currentOpener() = opener ? std::move(opener) : desktopOpener();
    return previous;
}
