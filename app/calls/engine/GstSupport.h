#pragma once

// Small helpers over the GStreamer C API for the call engine: owned
// references, element creation with a clear error, and the one-time start.

#include "calls/RtcEngine.h"

#include <QString>
#include <QStringList>

#include <gst/gst.h>

#include <utility>

namespace GstSupport {

// Starts GStreamer once per process; false (with the reason) when it cannot.
bool initialize(QString *error = nullptr);

// An owned reference to a GObject-derived value (unref'd on destruction).
template<typename T>
class Ref
{
public:
    Ref() = default;
    explicit Ref(T *object) : m_object(object) { }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    Ref(Ref &&other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    Ref &operator=(Ref &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_object, nullptr));
        return *this;
    }
    ~Ref() { reset(); }

    T *get() const { return m_object; }
    T *operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    T *release() { return std::exchange(m_object, nullptr); }
    void reset(T *object = nullptr)
    {
        if (m_object)
            g_object_unref(m_object);
        m_object = object;
    }

private:
    T *m_object = nullptr;
};

// A new element of the factory; throws RtcError(notSupported) naming the
// element and the package that brings it when the factory is missing.
GstElement *makeElement(const char *factory, const char *name = nullptr);
// Parses one bin description ("a ! b ! c") with ghost pads for its
// unlinked ends; throws RtcError(mediaFailed) with the parser's text.
GstElement *parseBin(const QString &description, const char *name = nullptr);
// The elements of `factories` that are not installed.
QStringList missingElements(const QStringList &factories);
// The Debian package that brings an element.
QString packageFor(const QString &factory);

// Brings an element to READY and back to NULL: whether a device element
// can open its device (a sound server reachable, a camera present).
bool canOpen(GstElement *element);

// A caps object from its text form (owned by the caller).
GstCaps *caps(const char *text);

} // namespace GstSupport
