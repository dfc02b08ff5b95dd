#include "calls/CallsSetup.h"

#include "calls/RtcConfig.h"
#include "calls/engine/GstDeviceCatalog.h"

namespace CallsSetup {

void checkConfiguration(const QJsonObject &rtc)
{
    RtcConfig::fromJson(rtc);
}

void installDeviceLoader()
{
    CallDeviceLoader::installDefault(std::make_shared<GstCallDeviceLoader>());
}

} // namespace CallsSetup
