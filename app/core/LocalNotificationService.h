#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// The app's one wrapper around the desktop's notifications (the freedesktop
// Notifications service on the session bus): shows new-message
// notifications whose payload names the conversation, replaces an earlier
// one shown for the same key, and turns a click into a call of the
// workspace's open-conversation handler. One per process, created on first
// use and never disposed.
class LocalNotificationService : public QObject
{
    Q_OBJECT

public:
    using OpenConversationHandler = std::function<void(const QString &conversationId)>;

    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString payloadPrefix = QStringLiteral("conversation:");

    static LocalNotificationService &instance();

    // Stores the handler (every call; the last one given is the one clicks
    // reach) and, once, subscribes to the service's click and close signals.
    // A failure leaves the service uninitialised; the next call tries again.
    // The app name is accepted and not used.
    void initialize(const QString &appName, OpenConversationHandler handler);
    bool isInitialized() const { return m_initialized; }

    // Shows one notification; nothing before initialisation. Blank texts
    // become "New message" and "You have a new message". Never fails.
    QCoro::Task<void> showNewMessage(QString title, QString body, QString conversationId, QString key);

    // The key trimmed, hashed to a non-negative 31-bit id; an empty key hashes
    // the current time in microseconds instead.
    static int notificationIdFor(const QString &key);

    // A click: a payload "conversation:<id>" opens that conversation (id
    // trimmed, not empty); anything else is ignored.
    void handleResponse(const QString &payload);

    // True when the desktop's notification service answers; nothing when it
    // is unavailable or fails. The desktop asks no per-application consent,
    // so the request is the same check.
    QCoro::Task<std::optional<bool>> areNotificationsEnabled();
    QCoro::Task<std::optional<bool>> requestPermission();

    // Opens the desktop's notification settings; throws SettingsOpenError
    // ("Unable to open notification settings automatically.") when neither
    // choice opens.
    QCoro::Task<void> openNotificationSettings();

    // Points the service at another bus (tests use a private one) and forgets
    // the initialisation and the shown notifications.
    void setConnection(const QDBusConnection &connection);

private slots:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    LocalNotificationService() = default;
    void unsubscribe();
    // The bus given, else the session bus (reached only when first needed).
    QDBusConnection &bus();

    std::optional<QDBusConnection> m_bus;
    bool m_initialized = false;
    quint64 m_generation = 0;
    OpenConversationHandler m_onOpenConversation;
    QHash<int, uint> m_serverIds; // notification id -> the server's id
    QHash<uint, QString> m_payloads; // the server's id -> payload
};
