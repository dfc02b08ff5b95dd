#pragma once

#include "HostChannels.h"

#include <QQuickView>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

// The host's one main window. It shows the UI program's view, keeps its frame
// between runs and answers the two method channels. Closing it ends the
// application (the last window closed).
class MainWindow : public QQuickView
{
    Q_OBJECT

public:
    static constexpr QSize initialSize{1280, 800};
    static constexpr QSize minimumFrameSize{960, 640};

    // `settingsFile` names the store of the window frame; empty means the
    // application's own settings.
    explicit MainWindow(QString settingsFile = {});

    // The window's set-up: put the saved frame back, then install the
    // permissions handler and the window handler.
    void setUp(const HostChannels::Installer &installer, std::shared_ptr<PermissionBackend> backend);

    // Shows the window, maximised when it was maximised at its last close.
    void showWithSavedState();

    // The frame kept from the last run, when it still lies on a screen.
    std::optional<QRect> savedFrame() const;
    void saveFrame();

protected:
    bool event(QEvent *event) override;

private:
    void restoreFrame();
    QString m_settingsFile;
    bool m_restoreMaximized = false;
};
