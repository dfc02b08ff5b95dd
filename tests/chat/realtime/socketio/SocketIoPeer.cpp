/*
 * Starts a Node process as the server side of a test, waits for it to print its port and builds
 * the address to connect to. The constructor blocks until that line is read or the start has
 * failed; a failure leaves the port at 0, so check started() before using url(). The destructor
 * asks the process to end and kills it after three seconds.
 */
#include "SocketIoPeer.h"

#include <QDir>
#include <QStandardPaths>

SocketIoPeer::SocketIoPeer(const Options &options) : m_process(std::make_unique<QProcess>()), m_tls(options.tls)
{
    QStringList args{scriptPath(), QStringLiteral("--ping-interval"), QString::number(options.pingIntervalMs),
        QStringLiteral("--ping-timeout"), QString::number(options.pingTimeoutMs)};
    if (options.tls) {
        m_tlsDir = std::make_unique<QTemporaryDir>();
        args << QStringLiteral("--tls") << m_tlsDir->path();
    }
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        m_error = QStringLiteral("node is not installed");
        return;
    }
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(node, args);
    if (!m_process->waitForStarted(10000)) {
        m_error = m_process->errorString();
        return;
    }
    QByteArray out;
    // Output can come in pieces, so it is gathered until a whole line is in. The 20 seconds limit
    // each wait, not the loop.
    while (!out.contains('\n') && m_process->waitForReadyRead(20000))
        out += m_process->readAllStandardOutput();
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("PORT ")) {
        m_error = QStringLiteral("peer did not start: ") + QString::fromUtf8(out + m_process->readAllStandardError());
        return;
    }
    // "PORT 40123" gives 40123.
    m_port = line.mid(5).toInt();
}

SocketIoPeer::~SocketIoPeer()
{
    // Stopped here because m_tlsDir is destroyed before m_process, which would take the directory
    // from a running peer.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->closeWriteChannel();
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
}

QUrl SocketIoPeer::url() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(m_port));
}

QString SocketIoPeer::caFile() const
{
    return m_tlsDir ? m_tlsDir->path() + QStringLiteral("/tls/ca.pem") : QString();
}

QString SocketIoPeer::sourceDir()
{
    return QStringLiteral(PARLOHAUS_SOURCE_DIR);
}

QString SocketIoPeer::scriptPath()
{
    return sourceDir() + QStringLiteral("/tests/chat/realtime/socketio/peer.mjs");
}
