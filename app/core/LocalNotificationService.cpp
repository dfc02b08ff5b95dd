/*
 * Sends new-message notifications over D-Bus and turns clicks on them back into calls of the
 * stored handler. Two maps join the sides: one leads from a hashed key to the server's id, so a
 * later message with the same key replaces the earlier one, and one from the server's id to the
 * payload a click needs. Both are filled when the Notify reply arrives and trimmed by the close
 * signal. Showing does nothing until initialize() has subscribed to both signals, and
 * setConnection() requires it to be called again.
 */
#include "core/LocalNotificationService.h"

#include "core/SystemSettings.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <QCoroSignal>

#include <chrono>

namespace {

// The action key the desktop specification ties to activating the notification itself; sending and
// click filtering must use the same text.
const QString defaultAction = QStringLiteral("default");

// 32-bit FNV-1a over the UTF-8 text: stable across runs and builds.
quint32 fnv1a(const QByteArray &bytes)
{
    quint32 hash = 2166136261u;
    for (const char byte : bytes) {
        // The cast matters where char is signed: byte 0xC3 would otherwise extend to 0xFFFFFFC3
        // and change the upper hash bits too.
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

// Both parameters are taken by value so that they live in the coroutine frame across the
// suspension. Errors come back as a message, so callers must check its type.
QCoro::Task<QDBusMessage> callService(QDBusConnection bus, QDBusMessage message)
{
    QDBusPendingCall pending = bus.asyncCall(message);
    if (!pending.isFinished()) {
        QDBusPendingCallWatcher watcher(pending);
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    co_return pending.reply();
}

QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(LocalNotificationService::serviceName, LocalNotificationService::objectPath,
        LocalNotificationService::interfaceName, method);
}

} // namespace

LocalNotificationService &LocalNotificationService::instance()
{
    static LocalNotificationService *service = new LocalNotificationService;
    return *service;
}

QDBusConnection &LocalNotificationService::bus()
{
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    return *m_bus;
}

void LocalNotificationService::setConnection(const QDBusConnection &connection)
{
    // Without this check, bus() would open the session bus merely to disconnect from it.
    if (m_bus)
        unsubscribe();
    m_bus = connection;
    m_initialized = false;
    // Makes a showNewMessage() still waiting on the old bus drop its reply, whose id would mean
    // nothing on the new one.
    ++m_generation;
    m_serverIds.clear();
    m_payloads.clear();
}

void LocalNotificationService::unsubscribe()
{
    bus().disconnect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString)));
    bus().disconnect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
        SLOT(onNotificationClosed(uint, uint)));
}

void LocalNotificationService::initialize(const QString &, OpenConversationHandler handler)
{
    m_onOpenConversation = std::move(handler);
    if (m_initialized || !bus().isConnected())
        return;
    // Naming the service makes the bus deliver only the signals that its
    // current owner sends, never another client's look-alikes.
    const bool clicks = bus().connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString)));
    const bool closes = bus().connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"),
        this, SLOT(onNotificationClosed(uint, uint)));
    m_initialized = clicks && closes;
    // Drops a half-made subscription, so the next attempt does not connect the same signal twice.
    if (!m_initialized)
        unsubscribe();
}

int LocalNotificationService::notificationIdFor(const QString &key)
{
    QString source = key.trimmed();
    if (source.isEmpty()) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        source = QString::number(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    }
    // Clearing the top bit keeps the int non-negative: " a " is trimmed to "a", hashes to
    // 0xE40C292C and gives 0x640C292C.
    return int(fnv1a(source.toUtf8()) & 0x7fffffffu);
}

QCoro::Task<void> LocalNotificationService::showNewMessage(
    QString title, QString body, QString conversationId, QString key)
{
    if (!m_initialized)
        co_return;
    title = title.trimmed();
    if (title.isEmpty())
        title = QStringLiteral("New message");
    body = body.trimmed();
    if (body.isEmpty())
        body = QStringLiteral("You have a new message");
    const int id = notificationIdFor(key);
    const QString payload = payloadPrefix + conversationId;
    // Zero asks the server for a new notification; server ids themselves are never zero.
    const uint replaces = m_serverIds.value(id, 0);

    QDBusMessage message = serviceCall(QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("category"), QStringLiteral("im.received")}};
    // Servers may render markup in the body: a member's text is sent escaped
    // so it shows as written.
    message << QCoreApplication::applicationName() << replaces << QString() << title << body.toHtmlEscaped()
            << QStringList{defaultAction, QStringLiteral("Open")} << hints << qint32(-1);
    const quint64 generation = m_generation;
    const QDBusMessage reply = co_await callService(bus(), message);
    if (generation != m_generation)
        co_return;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return; // the service is missing or refused: nothing to show, nothing to fail
    const uint serverId = reply.arguments().constFirst().toUInt();
    if (serverId == 0)
        co_return;
    // The server may answer with a new id: if 7 was to be replaced and 9 comes back, the payload
    // of 7 goes, and a late close signal for 7 then finds nothing to remove.
    if (replaces != 0 && replaces != serverId)
        m_payloads.remove(replaces);
    m_serverIds.insert(id, serverId);
    m_payloads.insert(serverId, payload);
}

void LocalNotificationService::handleResponse(const QString &payload)
{
    if (!payload.startsWith(payloadPrefix))
        return;
    // This copy also keeps the id valid if the handler changes the map that the payload reference
    // points into.
    const QString conversationId = payload.mid(payloadPrefix.size()).trimmed();
    if (conversationId.isEmpty() || !m_onOpenConversation)
        return;
    // A copy: the handler may install another handler while it runs.
    const OpenConversationHandler handler = m_onOpenConversation;
    handler(conversationId);
}

void LocalNotificationService::onActionInvoked(uint serverId, const QString &actionKey)
{
    if (actionKey != defaultAction)
        return;
    const auto it = m_payloads.constFind(serverId);
    if (it == m_payloads.constEnd())
        return; // another application's notification, or one already closed
    handleResponse(*it);
}

void LocalNotificationService::onNotificationClosed(uint serverId, uint)
{
    if (!m_payloads.remove(serverId))
        return;
    // The map runs from key hash to server id, so the entry is found by value. Once it is gone,
    // the next message with that key starts a new notification.
    for (auto it = m_serverIds.begin(); it != m_serverIds.end();) {
        if (it.value() == serverId)
            it = m_serverIds.erase(it);
        else
            ++it;
    }
}

QCoro::Task<std::optional<bool>> LocalNotificationService::areNotificationsEnabled()
{
    if (!bus().isConnected())
        co_return std::nullopt;
    // Only the kind of reply counts, not its contents, so the result is true or empty, never
    // false.
    const QDBusMessage reply = co_await callService(bus(), serviceCall(QStringLiteral("GetServerInformation")));
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    co_return true;
}

QCoro::Task<std::optional<bool>> LocalNotificationService::requestPermission()
{
    co_return co_await areNotificationsEnabled();
}

QCoro::Task<void> LocalNotificationService::openNotificationSettings()
{
    co_await SystemSettings::openNotificationSettings();
}
