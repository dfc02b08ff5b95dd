#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// Which addresses may leave the app.
enum class ExternalUrlScope {
    web, // http and https: the browser
    webAndMail, // also mailto: the mail client (links in message and ticket bodies)
};

// The address that openExternalUrl would hand over: the text, trimmed, when
// it parses as an absolute http or https URL with a host (or, in the mail
// scope, a mailto address); otherwise an empty URL.
QUrl externalUrlFor(const QString &text, ExternalUrlScope scope);

// Opens a link or file address from the server or another member in the
// application the desktop registers for it. Anything outside the scope, and
// any text that does not parse, is ignored silently. Returns whether the
// address was handed over.
bool openExternalUrl(const QString &text, ExternalUrlScope scope = ExternalUrlScope::web);

// What hands an address to the desktop (QDesktopServices by default). Tests
// replace it to see what would open; returns the opener it replaces. An empty
// opener restores the desktop's.
using ExternalUrlOpener = std::function<bool(const QUrl &)>;
ExternalUrlOpener setExternalUrlOpener(ExternalUrlOpener opener);

// QML entry (singleton ExternalUrls):
//     onLinkActivated: link => ExternalUrls.openLink(link)   // a link in a body
//     onClicked: ExternalUrls.open(fileUrl)                 // any other address
class ExternalUrls : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ExternalUrls *create(QQmlEngine *, QJSEngine *) { return new ExternalUrls; }

    Q_INVOKABLE bool open(const QString &url) const { return openExternalUrl(url, ExternalUrlScope::web); }
    Q_INVOKABLE bool openLink(const QString &url) const { return openExternalUrl(url, ExternalUrlScope::webAndMail); }
};
