#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The call media settings of the client configuration (its "rtc" object):
//   "testSources"   true: a test tone and a test picture replace the
//                   microphone and the camera (tests, CI, demos)
//   "iceAddresses"  the local addresses media may use (["127.0.0.1"] for a
//                   site on the loopback address); absent: the machine's own
//   "stunServer"    "stun://host:port"; absent: none
//   "turnServer"    "turn(s)://user:password@host:port"; absent: none
//   "signalPath"    the relay's Socket.IO path on the site (default "/rtc-signal")
struct RtcConfig
{
    bool testSources = false;
    QStringList iceAddresses;
    QString stunServer;
    QString turnServer;
    QString signalPath = QStringLiteral("/rtc-signal");

    // Throws ConfigError naming the field (and `source`, the file) when a
    // value has the wrong form.
    static RtcConfig fromJson(const QJsonObject &json, const QString &source = QString());
    // The installed run-time configuration's "rtc" object (defaults when
    // none is installed).
    static RtcConfig fromRuntimeConfig();
};
