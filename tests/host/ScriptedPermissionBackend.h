#pragma once

#include "PermissionBackend.h"

#include <QStringList>
#include <QThread>

#include <functional>

// A permission backend the test scripts: a status per media type, and a
// prompt that stays open until the test answers it.
class ScriptedPermissionBackend : public PermissionBackend
{
public:
    int cameraStatus = AuthorizationStatus::Authorized;
    int microphoneStatus = AuthorizationStatus::Authorized;
    QStringList events; // "prompt:camera", "prime:camera", ...
    QThread *primeThread = nullptr;
    std::function<void(bool)> openPrompt;

    static QString name(MediaType type) { return type == MediaType::Camera ? "camera" : "microphone"; }

    int authorizationStatus(MediaType type) override
    {
        return type == MediaType::Camera ? cameraStatus : microphoneStatus;
    }
    void requestAccess(MediaType type, std::function<void(bool)> completion) override
    {
        events << "prompt:" + name(type);
        openPrompt = std::move(completion);
    }
    void primeMediaAccessIfNeeded(MediaType type) override
    {
        events << "prime:" + name(type);
        primeThread = QThread::currentThread();
    }

    // The user's answer, given on a thread of the system's choosing.
    void answerPrompt(bool granted)
    {
        auto completion = std::move(openPrompt);
        openPrompt = nullptr;
        QThread *thread = QThread::create([completion, granted] { completion(granted); });
        thread->start();
        thread->wait();
        delete thread;
    }
};
