#pragma once

#include "chat/voice/VoiceNoteRecorder.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

// One device the settings page offers: an id to store and a label to show.
struct MediaDevice
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)

public:
    QString id;
    QString label;

    bool operator==(const MediaDevice &) const = default;
};
Q_DECLARE_METATYPE(MediaDevice)

// The devices a call can use: microphones, outputs and cameras.
struct CallDeviceLists
{
    QList<MediaDevice> recording;
    QList<MediaDevice> playback;
    QList<MediaDevice> video;

    bool operator==(const CallDeviceLists &) const = default;
};

// Lists the call devices. The calls subsystem implements it with the
// machine's media framework and installs it; without one the lists are
// empty (the stored choices still apply when a call joins).
class CallDeviceLoader
{
public:
    virtual ~CallDeviceLoader() = default;
    // `appId` is the site's call app id (from the app settings). Throws
    // AppException when the machine cannot be asked.
    virtual QCoro::Task<CallDeviceLists> listCallDevices(QString appId) = 0;

    // The loader every workspace uses unless it is given its own.
    static void installDefault(std::shared_ptr<CallDeviceLoader> loader);
    static std::shared_ptr<CallDeviceLoader> installedDefault();
};

// The stored device choices and the device lists the settings page offers.
// Ids are as stored (absent: the system default).
struct MediaDevicePreferences
{
    std::optional<QString> voiceNoteInputDeviceId;
    std::optional<QString> callInputDeviceId;
    std::optional<QString> callOutputDeviceId;
    std::optional<QString> callCameraDeviceId;
    QList<MediaDevice> voiceNoteInputDevices;
    QList<MediaDevice> callRecordingDevices;
    QList<MediaDevice> callPlaybackDevices;
    QList<MediaDevice> callVideoDevices;

    bool operator==(const MediaDevicePreferences &) const = default;
};

namespace MediaDeviceKeys {
inline const QString voiceNoteInput = QStringLiteral("voice_note_input_device_id");
inline const QString callInput = QStringLiteral("call_input_device_id");
inline const QString callOutput = QStringLiteral("call_output_device_id");
inline const QString callCamera = QStringLiteral("call_camera_device_id");
} // namespace MediaDeviceKeys

// The device choices in the key-value store. The store is opened for each
// step (the program's store by default), so every reader sees the last write.
class MediaDevicePreferenceStore
{
public:
    using StoreOpener = std::function<std::unique_ptr<QSettings>()>;

    // An empty opener opens the program's key-value store.
    explicit MediaDevicePreferenceStore(StoreOpener opener = {});

    // The four stored ids, the recorder's inputs (empty when the recorder
    // cannot list them) and the call devices (the loader's failure goes on
    // to the caller; no loader gives empty lists).
    QCoro::Task<MediaDevicePreferences> load(
        VoiceNoteRecorder *recorder, std::shared_ptr<CallDeviceLoader> loader, QString appId) const;
    // Trims the id; a non-empty id is written under the key and returned,
    // an empty or absent one removes the key and gives absent. Throws
    // StateError when the store refuses the write.
    std::optional<QString> storeDeviceId(const QString &key, const std::optional<QString> &deviceId) const;
    std::optional<QString> storedDeviceId(const QString &key) const;

private:
    std::unique_ptr<QSettings> open() const;

    StoreOpener m_opener;
};
