/*
 * Reads and writes the chosen media devices and gathers the lists to choose from. Each store
 * operation opens the settings anew and closes them when its pointer goes out of scope. The
 * default call device loader is a process-wide shared pointer behind a mutex; load does not fetch
 * it itself but uses the loader it is handed.
 */
#include "chat/voice/MediaDevicePreferences.h"

#include "core/AppPreferences.h"

#include <QDebug>
#include <QSettings>

#include <mutex>

namespace {

std::mutex &defaultLoaderMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Touch the pointer only with defaultLoaderMutex held. Being a local static, it is built on first
// use, whatever the order of start-up.
std::shared_ptr<CallDeviceLoader> &defaultLoader()
{
    static std::shared_ptr<CallDeviceLoader> loader;
    return loader;
}

} // namespace

void CallDeviceLoader::installDefault(std::shared_ptr<CallDeviceLoader> loader)
{
    std::lock_guard lock(defaultLoaderMutex());
    defaultLoader() = std::move(loader);
}

// The copy shares ownership, so a loader in use outlives its replacement by installDefault.
std::shared_ptr<CallDeviceLoader> CallDeviceLoader::installedDefault()
{
    std::lock_guard lock(defaultLoaderMutex());
    return defaultLoader();
}

MediaDevicePreferenceStore::MediaDevicePreferenceStore(StoreOpener opener) : m_opener(std::move(opener))
{ }

std::unique_ptr<QSettings> MediaDevicePreferenceStore::open() const
{
    return m_opener ? m_opener() : std::make_unique<QSettings>();
}

std::optional<QString> MediaDevicePreferenceStore::storedDeviceId(const QString &key) const
{
    const std::unique_ptr<QSettings> store = open();
    return AppPreferences(store.get()).readText(key);
}

std::optional<QString> MediaDevicePreferenceStore::storeDeviceId(
    const QString &key, const std::optional<QString> &deviceId) const
{
    const std::unique_ptr<QSettings> store = open();
    AppPreferences preferences(store.get());
    // An absent id and one of blanks both end up empty and clear the choice; " mic1 " is stored as
    // "mic1".
    const QString id = deviceId.value_or(QString()).trimmed();
    if (id.isEmpty()) {
        preferences.removeKey(key);
        return std::nullopt;
    }
    preferences.writeValue(key, id);
    return id;
}

// The loader and app id are taken by value, so they live in the coroutine while it waits. The
// recorder is a plain pointer, used before the first co_await; null skips its list.
QCoro::Task<MediaDevicePreferences> MediaDevicePreferenceStore::load(
    VoiceNoteRecorder *recorder, std::shared_ptr<CallDeviceLoader> loader, QString appId) const
{
    MediaDevicePreferences result;
    {
        // The inner block closes the store before the coroutine can suspend.
        const std::unique_ptr<QSettings> store = open();
        const AppPreferences preferences(store.get());
        result.voiceNoteInputDeviceId = preferences.readText(MediaDeviceKeys::voiceNoteInput);
        result.callInputDeviceId = preferences.readText(MediaDeviceKeys::callInput);
        result.callOutputDeviceId = preferences.readText(MediaDeviceKeys::callOutput);
        result.callCameraDeviceId = preferences.readText(MediaDeviceKeys::callCamera);
    }
    if (recorder) {
        try {
            for (const VoiceNoteInputDevice &device : recorder->listInputDevices())
                result.voiceNoteInputDevices.append(MediaDevice{device.id, device.label});
        } catch (const std::exception &error) {
            // The recorder's list is a convenience: without it the default input records.
            qWarning().noquote() << "[CHAT][VOICE] Listing the recorder's inputs failed:" << error.what();
            // The listing may have failed after some entries were added; a partial list is not
            // offered.
            result.voiceNoteInputDevices.clear();
        }
    }
    if (loader) {
        // A failure thrown here leaves load without a result, so the caller does not get the
        // stored ids either.
        const CallDeviceLists calls = co_await loader->listCallDevices(appId);
        result.callRecordingDevices = calls.recording;
        result.callPlaybackDevices = calls.playback;
        result.callVideoDevices = calls.video;
    }
    co_return result;
}
