/*
 * Loads the media device choices and lists through the preference store and keeps the last good
 * result in one value that the settings page reads. A load first marks itself as running, awaits
 * the store, and then checks that both the object and its workspace are still there before
 * publishing. A selection goes to the store first and reaches the held value only if storing
 * worked. Changes are announced through the single changed() signal, so bound readers refresh
 * together.
 */
#include "chat/state/MediaDeviceState.h"

#include "core/AppException.h"
#include "core/DetachedTask.h"

#include <QPointer>
#include <QVariantMap>

MediaDeviceState::MediaDeviceState(Workspace workspace, QObject *parent)
    : QObject(parent), m_workspace(std::move(workspace))
{ }

void MediaDeviceState::setCallDeviceLoader(std::shared_ptr<CallDeviceLoader> loader)
{
    m_loader = std::move(loader);
    // Records that a loader was set, even a null one. Without the flag, null could not be told
    // from "never set", and load() would fall back to the installed default.
    m_loaderSet = true;
}

QCoro::Task<void> MediaDeviceState::load()
{
    if (m_loading)
        co_return;
    QPointer<MediaDeviceState> self(this);
    // Set before the await, so a second call made while the store is working returns at the check
    // above.
    m_loading = true;
    emit changed();
    VoiceNoteRecorder *recorder = m_workspace.recorder ? m_workspace.recorder() : nullptr;
    const std::shared_ptr<CallDeviceLoader> loader = m_loaderSet ? m_loader : CallDeviceLoader::installedDefault();
    const QString appId = m_workspace.appId ? m_workspace.appId() : QString();
    std::optional<MediaDevicePreferences> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await m_store.load(recorder, loader, appId);
    } catch (...) {
        failure = std::current_exception();
    }
    // The object may be destroyed during the await, so no member may be touched before this check.
    if (!self)
        co_return;
    // The flag is cleared even when the workspace went away meanwhile, so a
    // later load is not shut out.
    m_loading = false;
    if (!mounted())
        co_return;
    // After a failure the previous choices and lists stay in place; changed() is still emitted
    // because the loading flag has gone back to false.
    if (loaded)
        m_current = *loaded;
    emit changed();
    if (failure && m_workspace.showError)
        m_workspace.showError(errorText(failure));
}

bool MediaDeviceState::listsEmpty() const
{
    return m_current.voiceNoteInputDevices.isEmpty() && m_current.callRecordingDevices.isEmpty()
        && m_current.callPlaybackDevices.isEmpty() && m_current.callVideoDevices.isEmpty();
}

void MediaDeviceState::refresh()
{
    startDetached(load(), QStringLiteral("loadMediaDevices"));
}

void MediaDeviceState::setVoiceNoteInputDeviceId(std::optional<QString> id)
{
    m_current.voiceNoteInputDeviceId = std::move(id);
    emit changed();
}

// Shared by the four selections: the key says where the store keeps the choice, and the member
// pointer says which field mirrors it.
void MediaDeviceState::select(
    const QString &key, const QString &deviceId, std::optional<QString> MediaDevicePreferences::*field)
{
    std::optional<QString> stored;
    try {
        stored = m_store.storeDeviceId(key, deviceId);
    } catch (const std::exception &error) {
        if (mounted() && m_workspace.showError)
            m_workspace.showError(errorText(error));
        return;
    }
    if (!mounted())
        return;
    // Takes the value the store returned rather than the id passed in, so the field matches what
    // was stored.
    m_current.*field = stored;
    emit changed();
}

void MediaDeviceState::selectVoiceNoteInputDevice(const QString &deviceId)
{
    select(MediaDeviceKeys::voiceNoteInput, deviceId, &MediaDevicePreferences::voiceNoteInputDeviceId);
}

void MediaDeviceState::selectCallInputDevice(const QString &deviceId)
{
    select(MediaDeviceKeys::callInput, deviceId, &MediaDevicePreferences::callInputDeviceId);
}

void MediaDeviceState::selectCallOutputDevice(const QString &deviceId)
{
    select(MediaDeviceKeys::callOutput, deviceId, &MediaDevicePreferences::callOutputDeviceId);
}

void MediaDeviceState::selectCallCamera(const QString &deviceId)
{
    select(MediaDeviceKeys::callCamera, deviceId, &MediaDevicePreferences::callCameraDeviceId);
}

QVariantList MediaDeviceState::toList(const QList<MediaDevice> &devices)
{
    QVariantList list;
    list.reserve(devices.size());
    for (const MediaDevice &device : devices)
        list.append(QVariantMap{{QStringLiteral("id"), device.id}, {QStringLiteral("label"), device.label}});
    return list;
}
