/*
 * Wraps GStreamer start-up, element creation and probing so that failures surface as Qt strings or
 * RtcError. GStreamer has to be initialized before the other helpers touch its registry. The two
 * builders throw instead of returning null, while the probes report through their return value.
 */
#include "calls/engine/GstSupport.h"

#include <mutex>

namespace GstSupport {

bool initialize(QString *error)
{
    // The first call decides the outcome for the whole process: concurrent callers wait for it,
    // and later ones get the stored result and reason without a retry.
    static std::once_flag once;
    static bool ok = false;
    static QString reason;
    std::call_once(once, [] {
        GError *failure = nullptr;
        ok = gst_init_check(nullptr, nullptr, &failure);
        if (!ok) {
            reason = QString::fromUtf8(failure ? failure->message : "unknown error");
            g_clear_error(&failure);
        }
    });
    if (!ok && error)
        *error = reason;
    return ok;
}

QString packageFor(const QString &factory)
{
    static const std::pair<const char *, const char *> packages[] = {
        {"webrtcbin", "gstreamer1.0-plugins-bad"},
        {"nicesrc", "gstreamer1.0-nice"},
        {"nicesink", "gstreamer1.0-nice"},
        {"dtlssrtpenc", "gstreamer1.0-plugins-bad"},
        {"srtpenc", "gstreamer1.0-plugins-bad"},
        {"vp8enc", "gstreamer1.0-plugins-good"},
        {"vp8dec", "gstreamer1.0-plugins-good"},
        {"rtpvp8pay", "gstreamer1.0-plugins-good"},
        {"rtpopuspay", "gstreamer1.0-plugins-good"},
        {"pulsesrc", "gstreamer1.0-plugins-good"},
        {"pulsesink", "gstreamer1.0-plugins-good"},
        {"v4l2src", "gstreamer1.0-plugins-good"},
        {"ximagesrc", "gstreamer1.0-plugins-good"},
        {"level", "gstreamer1.0-plugins-good"},
        {"rtpbin", "gstreamer1.0-plugins-good"},
    };
    // Exact match on the factory name: "nicesrc" gives "gstreamer1.0-nice", while an unlisted
    // "videoconvert" falls through to the base package.
    for (const auto &[element, package] : packages) {
        if (factory == QLatin1String(element))
            return QString::fromLatin1(package);
    }
    return QStringLiteral("gstreamer1.0-plugins-base");
}

GstElement *makeElement(const char *factory, const char *name)
{
    // The new element carries a floating reference, which a bin takes over when the element is
    // added. A null name lets GStreamer generate a unique one.
    GstElement *element = gst_element_factory_make(factory, name);
    if (!element) {
        throw RtcError(RtcErrorCode::notSupported,
            QStringLiteral("The media element \"%1\" is missing (package %2).")
                .arg(QString::fromLatin1(factory), packageFor(QString::fromLatin1(factory))));
    }
    return element;
}

GstElement *parseBin(const QString &description, const char *name)
{
    GError *failure = nullptr;
    // TRUE exposes unlinked pads as ghost pads, so the bin can be linked like a single element.
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &failure);
    // The parser can return a partial bin together with an error, so both are checked and that bin
    // is released before throwing.
    if (!bin || failure) {
        const QString text = QString::fromUtf8(failure ? failure->message : "unknown error");
        g_clear_error(&failure);
        if (bin)
            gst_object_unref(bin);
        throw RtcError(RtcErrorCode::mediaFailed,
            QStringLiteral("A media branch could not be built: %1 (%2)").arg(text, description));
    }
    if (name)
        gst_object_set_name(GST_OBJECT(bin), name);
    return bin;
}

QStringList missingElements(const QStringList &factories)
{
    QStringList missing;
    for (const QString &factory : factories) {
        // Looks in the registry without creating an element; a found factory comes with a
        // reference to drop.
        GstElementFactory *found = gst_element_factory_find(factory.toLatin1().constData());
        if (found)
            gst_object_unref(found);
        else
            missing.append(factory);
    }
    return missing;
}

bool canOpen(GstElement *element)
{
    // Going to READY makes an element open its device; going back to NULL releases it, even after
    // a failure.
    const GstStateChangeReturn result = gst_element_set_state(element, GST_STATE_READY);
    gst_element_set_state(element, GST_STATE_NULL);
    return result != GST_STATE_CHANGE_FAILURE;
}

GstCaps *caps(const char *text)
{
    // The caller owns the returned caps, which are null if the text does not parse.
    return gst_caps_from_string(text);
}

} // namespace GstSupport
