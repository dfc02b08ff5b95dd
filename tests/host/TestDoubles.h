#pragma once

#include "core/NoticePresenter.h"
#include "core/SystemSettings.h"

#include <QList>
#include <QMap>
#include <QString>

// A settings launcher that opens nothing: it records the panes asked for and
// answers as scripted (a pane not listed does not open).
class ScriptedSettingsLauncher : public SettingsLauncher
{
public:
    QMap<SettingsPane, bool> opens;
    QList<SettingsPane> asked;

    bool open(SettingsPane pane) override
    {
        asked << pane;
        return opens.value(pane, false);
    }
};

// Installs a scripted launcher for one test and puts the desktop's back after.
struct LauncherScope
{
    std::shared_ptr<ScriptedSettingsLauncher> launcher = std::make_shared<ScriptedSettingsLauncher>();
    LauncherScope() { SettingsLauncher::setInstance(launcher); }
    ~LauncherScope() { SettingsLauncher::setInstance(nullptr); }
};

struct ShownNotice
{
    QString text;
    int durationMs = 0;
    std::optional<NoticeAction> action;
};

class RecordingNotices : public NoticePresenter
{
public:
    QList<ShownNotice> shown;
    void showNotice(const QString &text, int durationMs, std::optional<NoticeAction> action) override
    {
        shown << ShownNotice{text, durationMs, std::move(action)};
    }
};
