#pragma once

#include "core/NoticePresenter.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>

// The workspace's actions behind the settings page's sound, notifications,
// camera and microphone entries: each combines a request, a status check and
// the settings pane, and reports its outcome as one notice. None throws; once
// the workspace is gone an action stops without a notice.
namespace SystemAccessActions {

// What the actions need of the workspace. Copied into each action, so an
// action (and the "open_settings" notice action that runs it again) never
// outlives what it points at unchecked.
struct Workspace
{
    QPointer<QObject> owner; // the workspace state; gone = stop
    NoticePresenter *notices = nullptr; // owned by the workspace
    std::function<QCoro::Task<void>()> loadMediaDevices; // reload of the device lists
    std::function<QString(const QString &key)> translate; // the key itself when empty
};

QCoro::Task<void> openSoundSettings(Workspace workspace);
QCoro::Task<void> enableNotifications(Workspace workspace);
QCoro::Task<void> grantCameraAccess(Workspace workspace);
QCoro::Task<void> grantMicrophoneAccess(Workspace workspace);

} // namespace SystemAccessActions
