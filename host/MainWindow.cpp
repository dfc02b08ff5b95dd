/*
 * Keeps the main window's frame and maximised state in a settings store between runs. setUp reads
 * both back: the frame is applied at once, while the maximised state waits in a flag for
 * showWithSavedState. A close event on a visible window writes them again, so setUp has to come
 * before the window is shown.
 */
#include "MainWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

namespace {

const QString frameKey = QStringLiteral("host/windowFrame");
const QString maximizedKey = QStringLiteral("host/windowMaximized");

std::unique_ptr<QSettings> openSettings(const QString &file)
{
    // QSettings without arguments takes its location from the organisation and application names,
    // so both must be set first.
    if (file.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

} // namespace

MainWindow::MainWindow(QString settingsFile) : m_settingsFile(std::move(settingsFile))
{
    setTitle(QGuiApplication::applicationDisplayName());
    setMinimumSize(minimumFrameSize);
    resize(initialSize);
}

void MainWindow::setUp(const HostChannels::Installer &installer, std::shared_ptr<PermissionBackend> backend)
{
    restoreFrame();
    HostChannels::install(installer, this, std::move(backend));
}

std::optional<QRect> MainWindow::savedFrame() const
{
    const auto settings = openSettings(m_settingsFile);
    const QRect frame = settings->value(frameKey).toRect();
    // An absent or unreadable value turns into an invalid rectangle and ends here, as does a frame
    // smaller than 960 by 640.
    if (!frame.isValid() || frame.width() < minimumFrameSize.width() || frame.height() < minimumFrameSize.height())
        return std::nullopt;
    // A frame on a screen that is gone (an unplugged monitor) is not restored.
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (screen->availableVirtualGeometry().intersects(frame))
            return frame;
    }
    return std::nullopt;
}

void MainWindow::restoreFrame()
{
    if (const auto frame = savedFrame()) {
        resize(frame->size());
        setFramePosition(frame->topLeft());
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect centred(QPoint(), initialSize);
        // With an available area of 1920 by 1080 starting at 0,0 the top left comes out at
        // 320,140.
        centred.moveCenter(screen->availableGeometry().center());
        resize(initialSize);
        setFramePosition(centred.topLeft());
    }
    m_restoreMaximized = openSettings(m_settingsFile)->value(maximizedKey, false).toBool();
}

void MainWindow::showWithSavedState()
{
    if (m_restoreMaximized)
        showMaximized();
    else
        show();
}

void MainWindow::saveFrame()
{
    const auto settings = openSettings(m_settingsFile);
    // Full screen counts as maximised, so a window closed in full screen comes back maximised.
    const bool maximized = windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    settings->setValue(maximizedKey, maximized);
    // A maximised window keeps the normal frame it had before.
    if (!maximized)
        settings->setValue(frameKey, QRect(framePosition(), size()));
    settings->sync();
}

bool MainWindow::event(QEvent *event)
{
    // The state is read before the base class handles the close, while the window is still up.
    if (event->type() == QEvent::Close && isVisible())
        saveFrame();
    return QQuickView::event(event);
}
