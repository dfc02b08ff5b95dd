#pragma once

#include "chat/voice/MediaDevicePreferences.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The workspace's media devices: the four stored choices (voice-note
// microphone; call microphone, output and camera) and the device lists of
// the last successful load, for the settings page; the voice-note choice
// also picks the recorder's input, and the call choices go into every
// call's join. Part of the workspace state, which it asks whether it is
// still mounted and where failures are shown.
class MediaDeviceState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the workspace state.")

    Q_PROPERTY(bool devicesLoading READ devicesLoading NOTIFY changed)
    Q_PROPERTY(QString voiceNoteInputDeviceId READ voiceNoteInputDeviceIdValue NOTIFY changed)
    Q_PROPERTY(QString callInputDeviceId READ callInputDeviceIdValue NOTIFY changed)
    Q_PROPERTY(QString callOutputDeviceId READ callOutputDeviceIdValue NOTIFY changed)
    Q_PROPERTY(QString callCameraDeviceId READ callCameraDeviceIdValue NOTIFY changed)
    // Lists of {id, label} maps.
    Q_PROPERTY(QVariantList voiceNoteInputDevices READ voiceNoteInputDeviceList NOTIFY changed)
    Q_PROPERTY(QVariantList callRecordingDevices READ callRecordingDeviceList NOTIFY changed)
    Q_PROPERTY(QVariantList callPlaybackDevices READ callPlaybackDeviceList NOTIFY changed)
    Q_PROPERTY(QVariantList callVideoDevices READ callVideoDeviceList NOTIFY changed)

public:
    // What the state needs of the workspace that holds it.
    struct Workspace
    {
        std::function<bool()> mounted; // false: results are dropped
        std::function<void(const QString &text)> showError; // the workspace's error text
        std::function<VoiceNoteRecorder *()> recorder; // lists the voice-note inputs
        std::function<QString()> appId; // the site's call app id
    };

    explicit MediaDeviceState(Workspace workspace, QObject *parent = nullptr);

    // Configuration: the store (the program's by default) and the call
    // device loader (the installed default unless set; nullptr lists none).
    void setStore(MediaDevicePreferenceStore store) { m_store = std::move(store); }
    void setCallDeviceLoader(std::shared_ptr<CallDeviceLoader> loader);

    // Reads the stored choices and the device lists. Never throws: a failure
    // while mounted becomes the workspace's error text. A second load while
    // one runs does nothing.
    QCoro::Task<void> load();
    // All four device lists are empty (entering the settings section then loads them).
    bool listsEmpty() const;
    // The settings page's refresh action.
    Q_INVOKABLE void refresh();

    // The settings page's choices; an empty or blank id means the default.
    Q_INVOKABLE void selectVoiceNoteInputDevice(const QString &deviceId);
    Q_INVOKABLE void selectCallInputDevice(const QString &deviceId);
    Q_INVOKABLE void selectCallOutputDevice(const QString &deviceId);
    Q_INVOKABLE void selectCallCamera(const QString &deviceId);

    bool devicesLoading() const { return m_loading; }
    const MediaDevicePreferences &current() const { return m_current; }
    // The voice-note choice (held only after a load or a selection).
    void setVoiceNoteInputDeviceId(std::optional<QString> id);

    QString voiceNoteInputDeviceIdValue() const { return m_current.voiceNoteInputDeviceId.value_or(QString()); }
    QString callInputDeviceIdValue() const { return m_current.callInputDeviceId.value_or(QString()); }
    QString callOutputDeviceIdValue() const { return m_current.callOutputDeviceId.value_or(QString()); }
    QString callCameraDeviceIdValue() const { return m_current.callCameraDeviceId.value_or(QString()); }
    QVariantList voiceNoteInputDeviceList() const { return toList(m_current.voiceNoteInputDevices); }
    QVariantList callRecordingDeviceList() const { return toList(m_current.callRecordingDevices); }
    QVariantList callPlaybackDeviceList() const { return toList(m_current.callPlaybackDevices); }
    QVariantList callVideoDeviceList() const { return toList(m_current.callVideoDevices); }

signals:
    void changed();

private:
    static QVariantList toList(const QList<MediaDevice> &devices);
    bool mounted() const { return !m_workspace.mounted || m_workspace.mounted(); }
    void select(const QString &key, const QString &deviceId, std::optional<QString> MediaDevicePreferences::*field);

    Workspace m_workspace;
    MediaDevicePreferenceStore m_store;
    std::shared_ptr<CallDeviceLoader> m_loader;
    bool m_loaderSet = false;
    bool m_loading = false;
    MediaDevicePreferences m_current;
};
