#pragma once

#include <QJsonObject>

// What the program sets up for calls when it starts.
namespace CallsSetup {

// Checks the configuration's "rtc" object; throws ConfigError naming the field.
void checkConfiguration(const QJsonObject &rtc);
// The settings page lists the machine's call devices.
void installDeviceLoader();

} // namespace CallsSetup
