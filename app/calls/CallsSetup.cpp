/*
 * Connects program start to the call code: the configuration check and the default device loader.
 */
#include "calls/CallsSetup.h"

#include "calls/RtcConfig.h"
#include "calls/engine/GstDeviceCatalog.h"

namespace CallsSetup {

void checkConfiguration(const QJsonObject &rtc, const QString &source)
{
    // The parsed result is dropped.
    RtcConfig::fromJson(rtc, source);
}

void installDeviceLoader()
{
    CallDeviceLoader::installDefault(std::make_shared<GstCallDeviceLoader>());
}

} // namespace CallsSetup
