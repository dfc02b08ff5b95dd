/*
 * Finds the machine's microphones, speakers and cameras through GStreamer's device monitor, names
 * them by an id, and turns a chosen id back into an element. Listing and element creation both
 * take a fresh probe and derive ids with the same function, so an id given out by the list can be
 * matched later by comparing text. The settings loader wraps those lists for the call device page.
 * The camera watch keeps its own monitor running and reports ids built the same way, so they
 * compare equal to listed ones.
 */
#include "calls/engine/GstDeviceCatalog.h"

#include "calls/engine/GstSupport.h"
#include "core/AppException.h"

#include <gst/gst.h>

namespace {

const char *classesOf(GstDeviceCatalog::Kind kind)
{
    switch (kind) {
    case GstDeviceCatalog::Kind::microphone:
        return "Audio/Source";
    case GstDeviceCatalog::Kind::speaker:
        return "Audio/Sink";
    case GstDeviceCatalog::Kind::camera:
        break;
    }
    return "Video/Source";
}

// Asks the class for the property first, because g_object_get on an unknown name logs a warning.
// The string from g_object_get is a copy, so it is freed here; a null value becomes an empty text.
QString propertyText(GObject *object, const char *property)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(object), property))
        return QString();
    gchar *value = nullptr;
    g_object_get(object, property, &value, nullptr);
    const QString text = QString::fromUtf8(value ? value : "");
    g_free(value);
    return text;
}

// The devices of one kind, owned by the caller (g_list_free_full with gst_object_unref).
GList *devicesOf(GstDeviceCatalog::Kind kind)
{
    if (!GstSupport::initialize())
        return nullptr;
    // A monitor that has not been started probes the devices once when asked for them. The list
    // holds its own references, so the monitor can be released before the list is used. Null
    // stands both for no devices and for a framework that did not start.
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, classesOf(kind), nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    gst_object_unref(monitor);
    return devices;
}

} // namespace

namespace GstDeviceCatalog {

// Takes the first source that gives a text: object properties, then the device's property
// structure, then the display name. A camera without "internal-name" but with "device-path" set to
// /dev/video0 gets the id /dev/video0. Changing this order changes the ids that stored choices are
// compared with.
QString deviceId(GstDevice *device)
{
    // The sound server's name of an audio device; the node of a camera.
    for (const char *property : {"internal-name", "device-path"}) {
        const QString text = propertyText(G_OBJECT(device), property);
        if (!text.isEmpty())
            return text;
    }
    if (GstStructure *props = gst_device_get_properties(device)) {
        QString text;
        for (const char *field : {"device.path", "api.v4l2.path", "object.path", "node.name"}) {
            if (const gchar *value = gst_structure_get_string(props, field)) {
                // The string belongs to the structure, so it is copied before the structure is
                // freed.
                text = QString::fromUtf8(value);
                break;
            }
        }
        gst_structure_free(props);
        if (!text.isEmpty())
            return text;
    }
    gchar *name = gst_device_get_display_name(device);
    const QString text = QString::fromUtf8(name ? name : "");
    g_free(name);
    return text;
}

QList<RtcDeviceInfo> list(Kind kind)
{
    QList<RtcDeviceInfo> result;
    GList *devices = devicesOf(kind);
    for (GList *item = devices; item; item = item->next) {
        GstDevice *device = GST_DEVICE(item->data);
        const QString id = deviceId(device);
        // A device without an id could not be chosen later, and of several devices with one id the
        // first is kept, so ids in the result are unique.
        if (id.isEmpty() || std::any_of(result.begin(), result.end(), [&](const auto &d) { return d.id == id; }))
            continue;
        gchar *name = gst_device_get_display_name(device);
        const QString label = QString::fromUtf8(name ? name : "").trimmed();
        g_free(name);
        result.append(RtcDeviceInfo{id, label.isEmpty() ? id : label});
    }
    g_list_free_full(devices, gst_object_unref);
    return result;
}

GstElement *createElement(Kind kind, const QString &id, const char *name)
{
    if (id.trimmed().isEmpty())
        return nullptr;
    GstElement *element = nullptr;
    GList *devices = devicesOf(kind);
    // The loop ends at the first match that yields an element; a match whose element cannot be
    // created lets the search go on.
    for (GList *item = devices; item && !element; item = item->next) {
        GstDevice *device = GST_DEVICE(item->data);
        if (deviceId(device) == id.trimmed())
            element = gst_device_create_element(device, name);
    }
    g_list_free_full(devices, gst_object_unref);
    return element;
}

} // namespace GstDeviceCatalog

QCoro::Task<CallDeviceLists> GstCallDeviceLoader::listCallDevices(QString)
{
    QString reason;
    // Checked here because the lists come back empty when the framework does not start, which
    // would look like a machine without devices.
    if (!GstSupport::initialize(&reason))
        throw AppException(QStringLiteral("The media devices cannot be listed: %1").arg(reason));
    const auto convert = [](const QList<RtcDeviceInfo> &devices) {
        QList<MediaDevice> result;
        for (const RtcDeviceInfo &device : devices)
            result.append(MediaDevice{device.id, device.name});
        return result;
    };
    CallDeviceLists lists;
    lists.recording = convert(GstDeviceCatalog::list(GstDeviceCatalog::Kind::microphone));
    lists.playback = convert(GstDeviceCatalog::list(GstDeviceCatalog::Kind::speaker));
    lists.video = convert(GstDeviceCatalog::list(GstDeviceCatalog::Kind::camera));
    co_return lists;
}

GstDeviceWatch::GstDeviceWatch(Callback callback) : m_callback(std::move(callback))
{
    if (!GstSupport::initialize())
        return;
    m_monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(m_monitor, classesOf(GstDeviceCatalog::Kind::camera), nullptr);
    GstBus *bus = gst_device_monitor_get_bus(m_monitor);
    // The watch runs on the default GLib context, which is the event loop's.
    gst_bus_add_watch(
        bus,
        [](GstBus *, GstMessage *message, gpointer data) -> gboolean {
            auto *watch = static_cast<GstDeviceWatch *>(data);
            GstDevice *device = nullptr;
            bool present = false;
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED) {
                gst_message_parse_device_added(message, &device);
                present = true;
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
                gst_message_parse_device_removed(message, &device);
            }
            // Messages of other types leave the device null and are passed over. Parsing hands
            // over a reference, which is released once the id has been read.
            if (device) {
                const QString id = GstDeviceCatalog::deviceId(device);
                gst_object_unref(device);
                if (watch->m_callback)
                    watch->m_callback(id, present);
            }
            // Returning FALSE would remove the watch after its first message.
            return TRUE;
        },
        this);
    gst_object_unref(bus);
    m_watching = gst_device_monitor_start(m_monitor);
}

GstDeviceWatch::~GstDeviceWatch()
{
    if (!m_monitor)
        return;
    if (m_watching)
        gst_device_monitor_stop(m_monitor);
    // The watch holds a plain pointer to this object, so it must be removed before the object is
    // gone. Fetching the bus adds a reference, which is released again.
    GstBus *bus = gst_device_monitor_get_bus(m_monitor);
    gst_bus_remove_watch(bus);
    gst_object_unref(bus);
    gst_object_unref(m_monitor);
}
