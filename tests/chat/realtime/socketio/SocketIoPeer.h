#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// Runs tests/chat/realtime/socketio/peer.mjs (a Node socket.io 4 server) for one test and
// stops it afterwards.
class SocketIoPeer
{
public:
    struct Options
    {
        bool tls = false;
        int pingIntervalMs = 25000;
        int pingTimeoutMs = 20000;
    };

    explicit SocketIoPeer(const Options &options);
    SocketIoPeer() : SocketIoPeer(Options{}) { }
    ~SocketIoPeer();

    bool started() const { return m_port > 0; }
    QString error() const { return m_error; }
    int port() const { return m_port; }
    QUrl url() const;
    QString caFile() const; // the test CA when started with TLS

    static QString sourceDir();
    static QString scriptPath();

private:
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTemporaryDir> m_tlsDir;
    bool m_tls = false;
    int m_port = 0;
    QString m_error;
};
