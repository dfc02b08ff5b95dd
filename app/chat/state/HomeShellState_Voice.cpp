// Voice notes: the microphone button starts a recording and, pressed again,
// stops it, uploads the file and sends it with the composer's text. A note
// goes to the session and conversation it was started in; after a session
// change it is dropped.
#include "chat/api/ChatApiClient.h"
#include "chat/state/HomeShellState.h"
#include "chat/voice/VoiceNoteCaptureRecorder.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"
#include "core/SystemAccessActions.h"
#include "i18n/AppTranslations.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

// The QPointer is copied into the coroutine frame, so a state already destroyed when the task
// starts makes this a no-op instead of a call on a dead object.
QCoro::Task<void> reloadMediaDevices(QPointer<HomeShellState> self)
{
    if (self)
        co_await self->loadMediaDevices();
}

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Packs what the system access actions need into one value. This state serves as both owner and
// notice target, while the device reload goes through a QPointer because the callback may be kept
// after the state is gone.
SystemAccessActions::Workspace HomeShellState::systemAccessWorkspace()
{
    SystemAccessActions::Workspace workspace;
    workspace.owner = this;
    workspace.notices = this;
    workspace.loadMediaDevices = [self = QPointer<HomeShellState>(this)] { return reloadMediaDevices(self); };
    workspace.translate = [](const QString &key) { return translate(key); };
    return workspace;
}

// Like the three actions below, this builds a fresh workspace for each call and runs detached, so
// the caller does not wait for it. An unmounted state starts nothing.
void HomeShellState::grantMicrophoneAccess()
{
    if (isMounted())
        startDetached(SystemAccessActions::grantMicrophoneAccess(systemAccessWorkspace()),
            QStringLiteral("grantMicrophoneAccess"));
}

void HomeShellState::grantCameraAccess()
{
    if (isMounted())
        startDetached(
            SystemAccessActions::grantCameraAccess(systemAccessWorkspace()), QStringLiteral("grantCameraAccess"));
}

void HomeShellState::enableNotifications()
{
    if (isMounted())
        startDetached(
            SystemAccessActions::enableNotifications(systemAccessWorkspace()), QStringLiteral("enableNotifications"));
}

void HomeShellState::openSoundSettings()
{
    if (isMounted())
        startDetached(
            SystemAccessActions::openSoundSettings(systemAccessWorkspace()), QStringLiteral("openSoundSettings"));
}

// A recorder held in m_voiceRecorder wins. Otherwise one is created on first use and then kept,
// because stop() must reach the same object that start() ran on.
VoiceNoteRecorder *HomeShellState::voiceNoteRecorder()
{
    if (m_voiceRecorder)
        return m_voiceRecorder;
    if (!m_desktopRecorder)
        m_desktopRecorder = std::make_unique<VoiceNoteCaptureRecorder>();
    return m_desktopRecorder.get();
}

void HomeShellState::composerMicPressed()
{
    // With no open thread a default one stands in, and the log shows empty ids.
    const ConversationThread thread = m_openThread.value_or(ConversationThread());
    // Printed whatever the API logger's switch says.
    qDebug().noquote() << QStringLiteral(
        "[CHAT][VOICE] Mic button pressed: conversationId=%1, userId=%2, isSending=%3, isUploading=%4, isRecording=%5")
                              .arg(m_openThread ? thread.conversationId() : QString(),
                                  m_openThread ? thread.userId() : QString(), flagText(m_sending),
                                  flagText(m_uploading), flagText(m_recording));
    start(toggleVoiceRecording(), "toggleVoiceRecording");
}

void HomeShellState::voiceTick()
{
    if (!isMounted() || !m_recording)
        return;
    // A tick counts as 1000 ms whatever interval the ticker was started with, so three ticks give
    // 3000. The duration is a tick count, not a clock reading.
    m_recordingDurationMs += 1000;
    rebuild();
}

NoticeAction HomeShellState::accessSettingsAction(QCoro::Task<void> (*grant)(SystemAccessActions::Workspace workspace))
{
    const SystemAccessActions::Workspace workspace = systemAccessWorkspace();
    // The workspace and the function pointer are captured by value, since the notice's button runs
    // the action long after this call has returned.
    return NoticeAction{translate(QStringLiteral("open_settings")),
        [workspace, grant] { startDetached(grant(workspace), QStringLiteral("settings:open_settings")); }};
}

NoticeAction HomeShellState::cameraSettingsAction()
{
    return accessSettingsAction(&SystemAccessActions::grantCameraAccess);
}

// One button, two directions: while recording it hands over to stopAndSendVoiceNote(), otherwise
// it asks the system for access, asks the recorder, and starts. The recording flags are set only
// once start() has succeeded, so an early return has nothing to undo.
QCoro::Task<void> HomeShellState::toggleVoiceRecording()
{
    if (sessionToken().isEmpty() || m_sending || m_uploading)
        co_return;
    if (m_recording) {
        co_await stopAndSendVoiceNote();
        co_return;
    }
    if (!hasSendTarget()) {
        showNotice(QStringLiteral("Select a conversation first."));
        co_return;
    }
    // Target and guard are taken before the first await. The user may open another conversation
    // while the permission prompt is up, and the note must still go where the button was pressed.
    const SendTarget target = sendTarget();
    const Guard g = guard();
    // The notices' "Open Settings" runs the workspace's microphone access action.
    const auto openSettings = [this] { return accessSettingsAction(&SystemAccessActions::grantMicrophoneAccess); };

    std::exception_ptr failure;
    try {
        DesktopMicrophonePermissionStatus access;
        // A request function that has been set replaces the platform's own permission request.
        if (m_microphoneAccessRequest)
            access = co_await m_microphoneAccessRequest();
        else
            access = co_await DesktopPermissions::requestMicrophone();
        if (g.stale())
            co_return;
        // Only these two answers end the attempt here. With any other status the recorder's own
        // hasPermission() decides.
        if (access == DesktopMicrophonePermissionStatus::Denied
            || access == DesktopMicrophonePermissionStatus::Restricted) {
            showNotice(QStringLiteral("Microphone access is blocked by the system. Open Settings and allow "
                                      "microphone access for this app."),
                NoticeDurations::errorWithActionMs, openSettings());
            co_return;
        }
        VoiceNoteRecorder *recorder = voiceNoteRecorder();
        const bool permitted = co_await recorder->hasPermission();
        if (g.stale())
            co_return;
        if (!permitted) {
            showNotice(QStringLiteral("Microphone permission is required to record voice notes."),
                NoticeDurations::errorWithActionMs, openSettings());
            co_return;
        }
        // A second press while the first was asking for access does nothing more.
        if (m_recording || m_sending || m_uploading)
            co_return;

        const QString path = VoiceNoteFiles::newRecordingPath();
        VoiceNoteRecordingConfig config;
        // A missing or blank choice leaves config.deviceId untouched, and the device list is then
        // not read at all.
        const QString wanted = voiceNoteInputDeviceId().value_or(QString()).trimmed();
        if (!wanted.isEmpty()) {
            // A device that is gone records from the default one.
            for (const VoiceNoteInputDevice &device : recorder->listInputDevices()) {
                if (device.id == wanted) {
                    config.deviceId = device.id;
                    break;
                }
            }
        }
        co_await recorder->start(config, path);
        // gone() is tested before stale() because the recorder may belong to this state and must
        // not be touched once the state is destroyed. If only the session has changed, the
        // recorder has just started for nobody and is disposed.
        if (g.gone())
            co_return;
        if (g.stale()) {
            recorder->dispose();
            co_return;
        }
        m_voiceTicker.stop();
        // This line runs for every recording. Without the unique connection the second recording
        // would get two voiceTick() calls per timeout and count 2000 ms for each second.
        connect(&m_voiceTicker, &QTimer::timeout, this, &HomeShellState::voiceTick, Qt::UniqueConnection);
        m_voiceTicker.start(m_durations.voiceTickMs);
        if (m_dialogs)
            m_dialogs->clearFocus();
        // Kept for stopAndSendVoiceNote(), which runs on a later press, when another conversation
        // may be open.
        m_voiceTarget = target;
        m_recording = true;
        m_recordingDurationMs = 0;
        m_statusText.reset();
        rebuild();
    } catch (...) {
        failure = std::current_exception();
    }
    // Puts the recording state back to idle after a failure in any step above. The early returns
    // leave failure null and skip this block.
    if (failure && !g.gone()) {
        m_voiceTicker.stop();
        m_recording = false;
        m_recordingDurationMs = 0;
        rebuild();
        showNotice(QStringLiteral("Unable to start voice recording: ") + errorText(failure));
    }
}

QCoro::Task<void> HomeShellState::stopAndSendVoiceNote()
{
    m_voiceTicker.stop();
    // The target saved at the start is used, and the current one only if none was saved. It is
    // cleared at once so that it cannot leak into the next recording.
    const SendTarget target = m_voiceTarget.value_or(sendTarget());
    m_voiceTarget.reset();
    // Built from the target's token rather than the current one, which ties the guard to the
    // session the recording began in.
    const Guard g{QPointer<HomeShellState>(this), target.token};
    std::exception_ptr failure;
    std::optional<QString> path;
    try {
        path = co_await voiceNoteRecorder()->stop();
        if (g.gone())
            co_return;
        if (g.stale()) {
            // Recorded for a session that has ended: never sent.
            if (path)
                QFile::remove(*path);
            co_return;
        }
        // Both flags change with no await between them, so a press of the button cannot find the
        // state idle between recording and uploading.
        m_recording = false;
        m_uploading = true;
        rebuild();
        if (!path || path->trimmed().isEmpty() || !QFileInfo::exists(*path)) {
            // Tells the two notices apart: no path or a blank one means an empty recording, while
            // a path that names no existing file means the file was not found.
            const bool empty = !path || path->trimmed().isEmpty();
            m_uploading = false;
            m_recordingDurationMs = 0;
            rebuild();
            showNotice(empty ? QStringLiteral("Voice recording was empty. Please try again.")
                             : QStringLiteral("Recorded audio file was not found."));
            co_return;
        }
        const UploadResult upload = co_await m_chatApi->uploadVoiceNote(*path, target.token);
        if (g.gone())
            co_return;
        // Uploaded: the local copy is not kept.
        QFile::remove(*path);
        // Checked after the removal, so the local file is also deleted when the session ended
        // during the upload. The message itself is then not sent.
        if (g.stale())
            co_return;
        OutgoingMessage message;
        message.voiceNote = upload.source();
        // The text is read after the upload, not when recording stopped.
        message.text = composerTextFor(target);
        const QString toConversation = target.conversationId.value_or(QString());
        const QString toUser = target.userId.value_or(QString());
        const SendMessageResult result = co_await m_chatApi->sendMessage(toConversation, toUser, target.token, message);
        // On success this method does not clear m_uploading itself; it hands afterSend() a pointer
        // to that member, along with the text that was sent.
        const AfterSend options{&HomeShellState::m_uploading, true, false, true, message.text};
        co_await afterSend(result, target, options);
    } catch (...) {
        failure = std::current_exception();
    }
    // Uses stale() where the start path uses gone(): a failure that arrives after a session change
    // is dropped without a notice.
    if (failure && !g.stale()) {
        m_recording = false;
        m_uploading = false;
        m_recordingDurationMs = 0;
        rebuild();
        showNotice(QStringLiteral("Unable to send voice note: ") + errorText(failure));
    }
}
