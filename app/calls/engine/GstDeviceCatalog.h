#pragma once

#include "calls/RtcEngine.h"
#include "chat/voice/MediaDevicePreferences.h"

#include <QList>
#include <QString>

#include <functional>

typedef struct _GstElement GstElement;
typedef struct _GstDevice GstDevice;
typedef struct _GstDeviceMonitor GstDeviceMonitor;

// The machine's capture and playback devices, as the media framework's
// device monitor sees them ("Audio/Source", "Audio/Sink", "Video/Source").
// A device's id is stable across runs: the sound server's name for audio
// devices, the device node for cameras.
namespace GstDeviceCatalog {

enum class Kind { microphone, speaker, camera };

QList<RtcDeviceInfo> list(Kind kind);
// The id a device is chosen by.
QString deviceId(GstDevice *device);
// An element for the device with `id` (owned by the caller, floating), or
// nullptr when no such device is present.
GstElement *createElement(Kind kind, const QString &id, const char *name = nullptr);

} // namespace GstDeviceCatalog

// The call device lists of the settings page, from the device monitor.
class GstCallDeviceLoader : public CallDeviceLoader
{
public:
    QCoro::Task<CallDeviceLists> listCallDevices(QString appId) override;
};

// Reports cameras that come and go while it lives, on the event loop.
class GstDeviceWatch
{
public:
    using Callback = std::function<void(const QString &deviceId, bool present)>;

    explicit GstDeviceWatch(Callback callback);
    ~GstDeviceWatch();
    GstDeviceWatch(const GstDeviceWatch &) = delete;
    GstDeviceWatch &operator=(const GstDeviceWatch &) = delete;

private:
    Callback m_callback;
    GstDeviceMonitor *m_monitor = nullptr;
    bool m_watching = false;
};
