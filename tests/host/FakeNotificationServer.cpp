/*
 * Starts a private dbus-daemon and plays a notification server on it. PrivateSessionBus reads the
 * daemon's address once, opens named connections to it and closes them by name at the end.
 * FakeNotificationServer puts one object and the service name on the connection it is given;
 * method calls then arrive in handleMessage, which records Notify calls and keeps the ids still
 * shown. click and close send their signals over that same connection, so to a client they come
 * from the owner of the service name.
 */
#include "FakeNotificationServer.h"

#include <QDBusArgument>
#include <QDBusMessage>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    // Without forking the daemon stays this QProcess's own child, so the destructor can end it;
    // the address comes on its standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(5000))
        return;
    QByteArray line;
    // The address may come in pieces, so reading goes on to the line's end. Five seconds of
    // silence or the daemon's exit ends the loop as well; with nothing read the address stays
    // empty and isRunning() is false.
    while (!line.contains('\n') && m_daemon.waitForReadyRead(5000))
        line += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(line).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
}

QDBusConnection PrivateSessionBus::connect(const QString &name)
{
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

FakeNotificationServer::FakeNotificationServer(QDBusConnection connection) : m_connection(std::move(connection))
{
    // The object goes first, so whoever sees the service name appear finds the object behind it.
    // If it can't be registered, the name isn't asked for.
    m_registered = m_connection.registerVirtualObject(path, this, QDBusConnection::SingleNode)
        && m_connection.registerService(service);
}

FakeNotificationServer::~FakeNotificationServer()
{
    if (!m_connection.isConnected())
        return;
    m_connection.unregisterService(service);
    m_connection.unregisterObject(path);
}

void FakeNotificationServer::click(uint id, const QString &action)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"));
    signal << id << action;
    m_connection.send(signal);
}

void FakeNotificationServer::close(uint id, uint reason)
{
    // Once the id is forgotten, a later Notify that names it in replaces_id gets a new id.
    m_shown.removeAll(id);
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    m_connection.send(signal);
}

QString FakeNotificationServer::introspect(const QString &) const
{
    return {};
}

bool FakeNotificationServer::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.interface() != interface)
        return false;
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (member == QLatin1String("Notify") && args.size() == 8) {
        ReceivedNotification received;
        received.appName = args.at(0).toString();
        received.replacesId = args.at(1).toUInt();
        received.icon = args.at(2).toString();
        received.summary = args.at(3).toString();
        received.body = args.at(4).toString();
        received.actions = args.at(5).toStringList();
        // Qt D-Bus delivers the hints map still marshalled, so it has to be read out of a
        // QDBusArgument.
        const QDBusArgument hints = args.at(6).value<QDBusArgument>();
        hints >> received.hints;
        received.timeout = args.at(7).toInt();
        // For example, the first Notify gets id 1; a second with replaces_id 1 gets 1 again; after
        // close(1) the same request gets 2.
        if (received.replacesId != 0 && m_shown.contains(received.replacesId)) {
            received.assignedId = received.replacesId;
        } else {
            received.assignedId = m_nextId++;
            m_shown.append(received.assignedId);
        }
        // Recorded before the reply goes out, so a test whose call has returned finds it in
        // received().
        m_received.append(received);
        connection.send(message.createReply(QVariant::fromValue(received.assignedId)));
        emit notified();
        return true;
    }
    if (member == QLatin1String("GetServerInformation")) {
        // A variant list becomes four separate reply arguments, while the string list below goes
        // out as one array argument.
        connection.send(message.createReply(QVariantList{
            QStringLiteral("fake"), QStringLiteral("parlohaus-tests"), QStringLiteral("1.0"), QStringLiteral("1.2")}));
        return true;
    }
    if (member == QLatin1String("GetCapabilities")) {
        connection.send(message.createReply(QStringList{QStringLiteral("actions"), QStringLiteral("body")}));
        return true;
    }
    if (member == QLatin1String("CloseNotification") && args.size() == 1) {
        close(args.at(0).toUInt(), 3);
        connection.send(message.createReply());
        return true;
    }
    // Reached also by Notify or CloseNotification with the wrong number of arguments.
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
    return true;
}
