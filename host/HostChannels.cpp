/*
 * Answers method calls on two channels, one that sets the window title and one that reports or
 * requests camera and microphone access. install registers a handler for each, and a handler picks
 * its action by comparing the method name, with notImplemented for a name it does not know.
 * Permission calls go to a shared backend, whose status numbers are turned into the words sent
 * back. Most replies are sent before the handler returns, but a request whose status is still
 * undetermined is answered later, from the main thread's event loop.
 */
#include "HostChannels.h"

#include "core/DesktopChannels.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QVariantHash>
#include <QVariantMap>

namespace HostChannels {

namespace {

// The "title" entry when the arguments are a text-keyed map holding a text
// under it; nothing otherwise (no arguments, a list, no entry, a number or a
// null value).
std::optional<QString> titleArgument(const QVariant &arguments)
{
    // Stays invalid when the map has no such entry, which the type check below then turns into
    // nothing.
    QVariant title;
    if (arguments.metaType() == QMetaType::fromType<QVariantMap>())
        title = arguments.toMap().value(QStringLiteral("title"));
    else if (arguments.metaType() == QMetaType::fromType<QVariantHash>())
        title = arguments.toHash().value(QStringLiteral("title"));
    else
        return std::nullopt;
    // Compares the exact type because toString() would convert: a title of 5 would otherwise pass
    // as "5".
    if (title.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return title.toString();
}

} // namespace

// The handler can outlive the window, so it holds a QPointer, which becomes null when the window
// is destroyed.
MethodChannel::Handler windowHandler(QPointer<QWindow> window)
{
    return [window](const MethodCall &call, MethodChannel::Reply reply) {
        if (call.method != DesktopChannels::setTitle) {
            reply(MethodResult::notImplemented());
            return;
        }
        const std::optional<QString> title = titleArgument(call.arguments);
        // A title that trims to nothing is refused as well: the error speaks
        // of a non-empty title, and an empty window title helps nobody.
        if (!title || title->trimmed().isEmpty()) {
            reply(MethodResult::error(QString::fromLatin1(badArgsCode), QString::fromLatin1(badArgsMessage)));
            return;
        }
        // The trimmed text is what gets set, so "  Notes " shows as "Notes". With the window gone
        // the title is dropped and the call still succeeds.
        if (window)
            window->setTitle(title->trimmed());
        reply(MethodResult::success());
    };
}

// Takes a plain int, so a value outside the four known ones is possible and falls to the default.
QString statusWord(int status)
{
    switch (status) {
    case AuthorizationStatus::NotDetermined:
        return DesktopChannels::notDetermined;
    case AuthorizationStatus::Restricted:
        return DesktopChannels::restricted;
    case AuthorizationStatus::Denied:
        return DesktopChannels::denied;
    case AuthorizationStatus::Authorized:
        return DesktopChannels::granted;
    default:
        return DesktopChannels::unsupported;
    }
}

void requestPermission(
    const std::shared_ptr<PermissionBackend> &backend, MediaType type, std::function<void(QString)> reply)
{
    const int status = backend->authorizationStatus(type);
    switch (status) {
    case AuthorizationStatus::NotDetermined:
        // The callback holds its own copies of the backend and the reply, since the reference
        // passed in may be gone by the time the user decides. The queued call runs on a later turn
        // of the event loop even if the decision arrives on the main thread.
        backend->requestAccess(type, [backend, type, reply = std::move(reply)](bool granted) {
            // The decision may arrive on any thread; the rest runs on the main thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [backend, type, reply, granted] {
                    // Priming comes before the reply, so whoever hears "granted" can count on it
                    // having been called. A denial skips it.
                    if (granted)
                        backend->primeMediaAccessIfNeeded(type);
                    reply(granted ? QString(DesktopChannels::granted) : QString(DesktopChannels::denied));
                },
                Qt::QueuedConnection);
        });
        return;
    case AuthorizationStatus::Restricted:
        reply(DesktopChannels::restricted);
        return;
    case AuthorizationStatus::Denied:
        reply(DesktopChannels::denied);
        return;
    case AuthorizationStatus::Authorized:
        // Access granted earlier goes through the same priming, because no request callback will
        // run for it.
        backend->primeMediaAccessIfNeeded(type);
        reply(DesktopChannels::granted);
        return;
    default:
        reply(DesktopChannels::unsupported);
        return;
    }
}

MethodChannel::Handler permissionsHandler(std::shared_ptr<PermissionBackend> backend)
{
    return [backend](const MethodCall &call, MethodChannel::Reply reply) {
        // A refusal is also sent as a success carrying the word "denied" from the backend's
        // status; only an unknown method gets a different kind of result.
        const auto answer = [reply](const QString &word) { reply(MethodResult::success(word)); };
        // The two status queries only read the current state and never start a request.
        if (call.method == DesktopChannels::getCameraPermissionStatus)
            answer(statusWord(backend->authorizationStatus(MediaType::Camera)));
        else if (call.method == DesktopChannels::getMicrophonePermissionStatus)
            answer(statusWord(backend->authorizationStatus(MediaType::Microphone)));
        else if (call.method == DesktopChannels::requestCameraPermission)
            requestPermission(backend, MediaType::Camera, answer);
        else if (call.method == DesktopChannels::requestMicrophonePermission)
            requestPermission(backend, MediaType::Microphone, answer);
        else
            reply(MethodResult::notImplemented());
    };
}

void install(const Installer &installer, QWindow *window, std::shared_ptr<PermissionBackend> backend)
{
    installer(DesktopChannels::permissions, permissionsHandler(std::move(backend)));
    // The raw pointer becomes a QPointer here, so a null window is accepted: titles are still
    // checked, but none is set.
    installer(DesktopChannels::window, windowHandler(window));
}

} // namespace HostChannels
