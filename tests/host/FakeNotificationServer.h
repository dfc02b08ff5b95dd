#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// A private session bus for one test: its own dbus-daemon, ended with the
// object. Nothing of the machine's own session is touched.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // A new named connection to this bus (disconnected by the destructor).
    QDBusConnection connect(const QString &name);

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// One Notify call as the server received it.
struct ReceivedNotification
{
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
    uint assignedId = 0;
};

// A scripted org.freedesktop.Notifications server: records what it is asked
// to show, hands out ids (reusing replaces_id for a notification it still
// shows) and sends clicks and closes when the test says so.
class FakeNotificationServer : public QDBusVirtualObject
{
    Q_OBJECT

public:
    // Registers the service name and object on the connection.
    explicit FakeNotificationServer(QDBusConnection connection);
    ~FakeNotificationServer() override;

    bool isRegistered() const { return m_registered; }
    const QList<ReceivedNotification> &received() const { return m_received; }

    // Sends ActionInvoked(id, action) from the service's owner.
    void click(uint id, const QString &action = QStringLiteral("default"));
    // Sends NotificationClosed(id, reason) and forgets the id.
    void close(uint id, uint reason = 2);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

signals:
    void notified();

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    uint m_nextId = 1;
    QList<uint> m_shown;
    QList<ReceivedNotification> m_received;
};
