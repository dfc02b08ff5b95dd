#pragma once

#include "calls/RtcEngine.h"

#include <QString>

#include <QCoroTask>

#include <optional>

// Everything one call's join needs: the site's connection data and the
// member's stored device choices.
struct RtcCallJoinRequest
{
    QString appId;
    QString token;
    QString channel;
    quint32 uid = 0;
    bool video = false;
    // The stored choices; absent or blank: the system default (not set on the engine).
    std::optional<QString> inputDeviceId;
    std::optional<QString> outputDeviceId;
    std::optional<QString> cameraDeviceId;

    // What is published: the microphone always, the camera for video
    // calls; the peer's video is received for video calls.
    RtcMediaOptions mediaOptions() const;
};

// Brings an engine into a call, in this order: initialise with the app id
// (communication profile); the recording device, then the playback device,
// then the camera, each only when chosen; register the handler; take the
// broadcaster role; for a video call enable video and start the preview,
// for an audio call disable video; join the channel. The first failure
// ends the sequence and goes to the caller (the engine is left as it is for
// the caller to release).
QCoro::Task<void> joinRtcCall(RtcEngine *engine, RtcEventHandler *handler, RtcCallJoinRequest request);
