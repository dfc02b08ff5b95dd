/*
 * Takes an engine through the steps of joining a call, one awaited step at a time. The engine is
 * held weakly and checked again after each wait that another engine call follows, so an engine
 * deleted meanwhile ends the sequence with a notReady error.
 */
#include "calls/RtcCallJoin.h"

#include <QPointer>

namespace {

std::optional<QString> chosen(const std::optional<QString> &id)
{
    // A blank id counts as no choice: "  " gives nothing, " mic1 " gives "mic1".
    const QString trimmed = id.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

void requireEngine(const QPointer<RtcEngine> &engine)
{
    if (!engine)
        throw RtcError(RtcErrorCode::notReady, QStringLiteral("The call engine has gone."));
}

} // namespace

RtcMediaOptions RtcCallJoinRequest::mediaOptions() const
{
    RtcMediaOptions options;
    options.publishCameraTrack = video;
    options.publishScreenTrack = false;
    options.autoSubscribeVideo = video;
    return options;
}

// The request is taken by value, so the coroutine owns its strings across the waits.
QCoro::Task<void> joinRtcCall(RtcEngine *engineAtStart, RtcEventHandler *handler, RtcCallJoinRequest request)
{
    const QPointer<RtcEngine> engine(engineAtStart);
    requireEngine(engine);
    co_await engine->initialize(RtcEngineContext{request.appId, RtcChannelProfile::communication});
    requireEngine(engine);
    if (const auto input = chosen(request.inputDeviceId)) {
        co_await engine->setRecordingDevice(*input);
        requireEngine(engine);
    }
    if (const auto output = chosen(request.outputDeviceId)) {
        co_await engine->setPlaybackDevice(*output);
        requireEngine(engine);
    }
    if (const auto camera = chosen(request.cameraDeviceId)) {
        co_await engine->setVideoDevice(*camera);
        requireEngine(engine);
    }
    // Registered before the join so the handler is in place for the events the join brings. A
    // failure in an earlier step leaves it unregistered.
    engine->registerEventHandler(handler);
    co_await engine->setClientRole(RtcClientRole::broadcaster);
    requireEngine(engine);
    if (request.video) {
        co_await engine->enableVideo();
        requireEngine(engine);
        co_await engine->startPreview(RtcVideoSourceType::cameraPrimary);
    } else {
        co_await engine->disableVideo();
    }
    requireEngine(engine);
    const RtcMediaOptions options = request.mediaOptions();
    // The engine is not used after this wait, so no further check follows.
    co_await engine->joinChannel(request.token, request.channel, request.uid, options);
}
