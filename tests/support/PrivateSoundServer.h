#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A sound server (pulseaudio) of the test's own, so audio tests never touch
// the machine's: a silent output "vn_sink" and two microphones, "vn_mic"
// (the default) and "vn_mic2", that hear what plays into "vn_sink". Once
// started, this process and the children given environment() talk to it.
class PrivateSoundServer
{
public:
    PrivateSoundServer() = default;
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // Starts the server and points PULSE_SERVER at it. False, with the
    // missing piece in skipReason(), when it cannot run here.
    bool start();
    const QString &skipReason() const { return m_skipReason; }
    // The environment for child processes (pacat, pactl).
    const QProcessEnvironment &environment() const { return m_environment; }

private:
    QTemporaryDir m_runtime;
    QProcess m_server;
    QProcessEnvironment m_environment;
    QString m_skipReason;
};
