/*
 * Prints start-up milestones to standard error. An event filter reports the first exposure and
 * then removes itself, while a queued frameSwapped handler reports the frames.
 */
#include "core/StartupReport.h"

#include <QEvent>
#include <QQuickWindow>

#include <cstdio>

namespace {

void say(const char *what)
{
    std::fprintf(stderr, "startup %s\n", what);
    std::fflush(stderr);
}

class ExposeWatch : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Expose events also arrive when a window gets hidden, so the state is checked too.
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            say("mapped");
            watched->removeEventFilter(this);
            // Deferred, because this object's own handler is still running.
            deleteLater();
        }
        return false;
    }
};

} // namespace

void installStartupReport(QQuickWindow *window, std::function<bool()> showsContent)
{
    if (!qEnvironmentVariableIsSet("PARLOHAUS_STARTUP_REPORT"))
        return;
    window->installEventFilter(new ExposeWatch(window));
    // Shared, as the lambda's own captures are const.
    auto contentShown = std::make_shared<bool>(false);
    // Frames may end on the render thread; the report is made on the window's.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [showsContent = std::move(showsContent), contentShown] {
            // Once content has shown, showsContent is not called again.
            if (!*contentShown && showsContent()) {
                *contentShown = true;
                say("content");
            }
            say("frame");
        },
        Qt::QueuedConnection);
}
