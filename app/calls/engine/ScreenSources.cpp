/*
 * Lists what can be shared on an X11 desktop: screens come from Qt, windows from the window
 * manager's properties read over XCB, both with scaled thumbnails. It also turns a listed screen
 * number into a pixel region and asks the X server whether a window is still there. The last part
 * is a process-wide Xlib error handler, switched by a count of living WindowCaptureGuard objects.
 * That count is shared between threads and guarded by a mutex.
 */
#include "calls/engine/ScreenSources.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <QDebug>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// The program's own X11 connection when it runs on X11; else one of our
// own to the display in DISPLAY, closed when done.
class XConnection
{
public:
    // May end without a connection, so callers test get() before using root(), atom() or
    // property(), which do not check it themselves.
    XConnection()
    {
        if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
            m_connection = x11->connection();
        if (!m_connection && ScreenSources::available()) {
            // xcb_connect() returns an object even when it fails; the failure shows in
            // xcb_connection_has_error(), and the object still has to be released with
            // xcb_disconnect().
            m_owned = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(m_owned)) {
                xcb_disconnect(m_owned);
                m_owned = nullptr;
            }
            m_connection = m_owned;
        }
    }
    ~XConnection()
    {
        // Qt's connection is borrowed and must stay open, so just the one opened here is closed.
        if (m_owned)
            xcb_disconnect(m_owned);
    }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    xcb_connection_t *get() const { return m_connection; }

    xcb_window_t root() const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        // Takes the root of the first screen in the server's setup data, or none when the setup
        // lists no screen.
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        return screens.rem ? screens.data->root : XCB_WINDOW_NONE;
    }

    xcb_atom_t atom(const char *name) const
    {
        // The 1 asks for an existing atom only. A name unknown to the server gives XCB_ATOM_NONE,
        // which property() answers with empty bytes. Each call waits for a round trip to the
        // server.
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 1, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return atom;
    }

    // A property's bytes (at most 64 KiB), empty when missing.
    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        if (property == XCB_ATOM_NONE)
            return QByteArray();
        // The length is counted in four-byte units: 16384 of them make 65536 bytes. A longer
        // property is cut there.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 16384), nullptr);
        QByteArray bytes;
        if (reply && reply->type != XCB_ATOM_NONE) {
            bytes = QByteArray(
                static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        }
        free(reply);
        return bytes;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_connection_t *m_owned = nullptr;
};

RtcThumbnail thumbnailOf(const QPixmap &picture, RtcSize box)
{
    if (picture.isNull() || box.width <= 0 || box.height <= 0)
        return RtcThumbnail();
    // Fits the picture into the box with its proportions kept: 1920 by 1080 in a 320 by 320 box
    // becomes 320 by 180, or 230400 bytes of RGBA. A picture smaller than the box is enlarged.
    const QImage image = picture.toImage()
                             .scaled(box.width, box.height, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGBA8888);
    RtcThumbnail thumbnail;
    thumbnail.width = image.width();
    thumbnail.height = image.height();
    thumbnail.rgba.reserve(image.width() * image.height() * 4);
    // Copies row by row, width times four bytes each, so the result is tightly packed whatever the
    // image's line stride is.
    for (int y = 0; y < image.height(); ++y)
        thumbnail.rgba.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4);
    return thumbnail;
}

QList<RtcScreenSource> windowSources(RtcSize thumbnailBox)
{
    QList<RtcScreenSource> sources;
    XConnection x;
    if (!x.get())
        return sources;
    const xcb_window_t root = x.root();
    const QByteArray clients = x.property(root, x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    const xcb_atom_t netName = x.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    QScreen *screen = QGuiApplication::primaryScreen();
    // Qt can grab a foreign X11 window only when it runs on X11 itself. On another platform with
    // DISPLAY set, the windows are still listed, but without thumbnails.
    const bool grabbable = qGuiApp->nativeInterface<QNativeInterface::QX11Application>() != nullptr;
    // The property is an array of 32-bit window ids, so 12 bytes hold three windows. A missing
    // property gives zero rounds of the loop.
    const auto *ids = reinterpret_cast<const xcb_window_t *>(clients.constData());
    for (qsizetype i = 0; i < clients.size() / qsizetype(sizeof(xcb_window_t)); ++i) {
        const xcb_window_t window = ids[i];
        RtcScreenSource source;
        source.type = RtcScreenSourceType::window;
        source.sourceId = qint64(window);
        // The UTF-8 title is preferred; the older WM_NAME serves windows that do not set it.
        QByteArray title = x.property(window, netName, utf8);
        if (title.isEmpty())
            title = x.property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        source.sourceTitle = QString::fromUtf8(title).trimmed();
        // WM_CLASS holds the instance and the class name, each ending in a zero byte.
        const QList<QByteArray> classes = x.property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
        // "term", zero, "Term", zero splits into "term", "Term" and an empty part, and the second
        // is the class name. With a single part that one is used, and it is empty when the
        // property is missing.
        source.sourceName = QString::fromUtf8(classes.size() > 1 ? classes.at(1) : classes.value(0)).trimmed();
        if (grabbable && screen)
            source.thumbnail = thumbnailOf(screen->grabWindow(WId(window)), thumbnailBox);
        sources.append(source);
    }
    return sources;
}

// How many window captures run, the program's own X display, and the X
// error handler that was there before ours.
struct CaptureErrors
{
    // Guards the fields below, because the error handler runs on the capture's thread while guards
    // come and go on others.
    std::mutex mutex;
    int captures = 0;
    Display *programDisplay = nullptr;
    XErrorHandler previous = nullptr;
};

CaptureErrors &captureErrors()
{
    static CaptureErrors errors;
    return errors;
}

// Runs on whichever thread made the failing X request (the capture's).
int onXError(Display *display, XErrorEvent *event)
{
    CaptureErrors &errors = captureErrors();
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(errors.mutex);
        // The capture has its own display connection: while a window capture
        // runs (or stops), its errors mean the window has gone.
        if (errors.captures > 0 && display != errors.programDisplay) {
            qDebug().noquote() << QStringLiteral("[CALL][GST] The shared window is gone (X error %1 on 0x%2).")
                                      .arg(int(event->error_code))
                                      .arg(event->resourceid, 0, 16);
            return 0;
        }
        // Copied under the lock and called after its release, so the earlier handler does not run
        // while the mutex is held.
        previous = errors.previous;
    }
    return previous ? previous(display, event) : 0;
}

} // namespace

namespace ScreenSources {

WindowCaptureGuard::WindowCaptureGuard()
{
    // The handler is installed with the first guard and stays installed; later guards just change
    // the count.
    static std::once_flag installed;
    std::call_once(installed, [] {
        // When Qt does not run on X11 there is no program display, and errors on any display then
        // count as the capture's while a guard lives.
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        XErrorHandler previous = XSetErrorHandler(onXError);
        std::lock_guard lock(captureErrors().mutex);
        captureErrors().previous = previous;
        captureErrors().programDisplay = x11 ? x11->display() : nullptr;
    });
    // The lock inside the lambda has been released by now; std::mutex is not recursive, so the two
    // must not overlap.
    std::lock_guard lock(captureErrors().mutex);
    ++captureErrors().captures;
}

WindowCaptureGuard::~WindowCaptureGuard()
{
    // At zero the handler passes errors on to the earlier one again.
    std::lock_guard lock(captureErrors().mutex);
    --captureErrors().captures;
}

bool available()
{
    // Looks at the variable alone and opens no connection; an empty value counts as unset.
    const char *display = std::getenv("DISPLAY");
    return display && *display;
}

QList<RtcScreenSource> list(RtcSize thumbnail, RtcSize icon, bool includeScreen)
{
    Q_UNUSED(icon); // the window manager's icons are not read
    QList<RtcScreenSource> sources;
    if (!available() || !qGuiApp)
        return sources;
    if (includeScreen) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (qsizetype i = 0; i < screens.size(); ++i) {
            QScreen *screen = screens.at(i);
            RtcScreenSource source;
            source.type = RtcScreenSourceType::screen;
            // The id is the position in Qt's list plus one, the same numbering screenRect() reads.
            // It holds only as long as the set and order of screens stay unchanged.
            source.sourceId = i + 1;
            source.sourceName = screen->name();
            source.sourceTitle = screen->model().trimmed();
            source.primaryMonitor = screen == QGuiApplication::primaryScreen();
            source.thumbnail = thumbnailOf(screen->grabWindow(0), thumbnail);
            sources.append(source);
        }
    }
    sources.append(windowSources(thumbnail));
    return sources;
}

std::optional<QRect> screenRect(qint64 displayId)
{
    const QList<QScreen *> screens = qGuiApp ? QGuiApplication::screens() : QList<QScreen *>();
    // The list is read afresh, so the number of a screen that has been unplugged can fall outside
    // it; the caller then gets no region.
    if (displayId < 1 || displayId > screens.size())
        return std::nullopt;
    QScreen *screen = screens.at(displayId - 1);
    // Qt reports sizes in device-independent pixels, while the region is wanted in display pixels:
    // 1280 by 720 at a ratio of 1.5 becomes 1920 by 1080.
    const qreal ratio = screen->devicePixelRatio();
    const QRect geometry = screen->geometry();
    return QRect(QPoint(qRound(geometry.x() * ratio), qRound(geometry.y() * ratio)),
        QSize(qRound(geometry.width() * ratio), qRound(geometry.height() * ratio)));
}

bool windowExists(qint64 windowId)
{
    // Window ids have 32 bits. Without the range check, 4294967301 would be narrowed to 5 and the
    // question would be about another window.
    if (windowId <= 0 || windowId > qint64(std::numeric_limits<xcb_window_t>::max()))
        return false;
    XConnection x;
    if (!x.get())
        return false;
    // For a window that has gone, the server sends an error instead of a reply. Both pointers are
    // the caller's to free, and free() accepts the null one.
    xcb_generic_error_t *error = nullptr;
    xcb_get_window_attributes_reply_t *reply
        = xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), xcb_window_t(windowId)), &error);
    const bool exists = reply && !error;
    free(reply);
    free(error);
    return exists;
}

} // namespace ScreenSources
