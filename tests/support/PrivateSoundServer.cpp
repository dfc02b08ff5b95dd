/*
 * Runs a pulseaudio process whose socket, script and home directory all lie in one temporary
 * directory, apart from the user's own sound setup. start() writes the script, launches the
 * server, waits for its socket and only then publishes the address; the destructor ends the
 * process.
 */
#include "support/PrivateSoundServer.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

PrivateSoundServer::~PrivateSoundServer()
{
    // Ended here, before the members go: m_runtime's destructor removes the directory that holds
    // the server's socket.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
}

bool PrivateSoundServer::start()
{
    const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (pulse.isEmpty()) {
        m_skipReason = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    if (!m_runtime.isValid()) {
        m_skipReason = QStringLiteral("no temporary directory for the sound server");
        return false;
    }
    const QString socket = m_runtime.filePath(QStringLiteral("native"));
    const QString script = m_runtime.filePath(QStringLiteral("server.pa"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) {
        m_skipReason = QStringLiteral("the sound server's script cannot be written");
        return false;
    }
    file.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                              "load-module module-null-sink sink_name=vn_sink\n"
                              "load-module module-remap-source master=vn_sink.monitor source_name=vn_mic\n"
                              "load-module module-remap-source master=vn_sink.monitor source_name=vn_mic2\n"
                              "set-default-sink vn_sink\n"
                              "set-default-source vn_mic\n")
                   .arg(socket)
                   .toUtf8());
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("HOME"), m_runtime.path());
    // An inherited value would name some other server.
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // With -n and -F the server loads this script instead of the default one; an idle time of -1
    // keeps it up while no client is connected.
    m_server.start(pulse,
        {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
            QStringLiteral("-F"), script, QStringLiteral("--use-pid-file=no"), QStringLiteral("--disallow-exit"),
            QStringLiteral("--log-target=stderr")});
    // A launched process can still fail in its script, so the socket's appearance is awaited too.
    // Standard error is merged into the output, which puts the server's log into the skip reason.
    if (!m_server.waitForStarted(5000) || !QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000)) {
        m_skipReason = QStringLiteral("pulseaudio could not start: ") + QString::fromLocal8Bit(m_server.readAll());
        m_server.kill();
        m_server.waitForFinished(2000);
        return false;
    }
    // Set only now, so a failed start leaves this process's PULSE_SERVER as it was and
    // environment() empty.
    qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
    m_environment = env;
    m_environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    return true;
}
