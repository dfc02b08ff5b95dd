#pragma once

#include <QJsonObject>
#include <QString>

// What the program sets up for calls when it starts.
namespace CallsSetup {

// Checks the configuration's "rtc" object; throws ConfigError naming the
// file (`source`) and the field.
void checkConfiguration(const QJsonObject &rtc, const QString &source);
// The settings page lists the machine's call devices.
void installDeviceLoader();

} // namespace CallsSetup
