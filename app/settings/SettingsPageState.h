#pragma once

#include "chat/state/HomeShellState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The settings page's own state and its view of the workspace. The page
// owns only the section on screen (permissions when it is made); every other
// value is read from the workspace state when it changes, so the page shows
// what the workspace's actions leave behind and copies no list of its own.
// Each group notifies on its own: the section, the language, the devices and
// the blocked list.
class SettingsPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(HomeShellState *shellState READ shellState WRITE setShellState NOTIFY shellStateChanged)
    // The UI locale as the root view has it ("pt_BR", "ar").
    Q_PROPERTY(QString localeName READ localeName WRITE setLocaleName NOTIFY languageChanged)
    Q_PROPERTY(int selectedSection READ selectedSection NOTIFY selectedSectionChanged)
    // The section list: maps with section, titleKey, subtitleKey and icon.
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    // The language the locale resolves to, and the text language of the
    // page's C++ texts (a binding that reads it follows a switch).
    Q_PROPERTY(QString currentLanguageCode READ currentLanguageCode NOTIFY languageChanged)
    Q_PROPERTY(QString currentLanguageName READ currentLanguageName NOTIFY languageChanged)
    Q_PROPERTY(QString textLanguage READ textLanguage NOTIFY languageChanged)
    // Devices: each dropdown's items (maps with value and text) and value,
    // each section's status (SettingsPageState.DeviceStatus).
    Q_PROPERTY(bool devicesLoading READ devicesLoading NOTIFY devicesChanged)
    Q_PROPERTY(QVariantList voiceNoteItems READ voiceNoteItems NOTIFY devicesChanged)
    Q_PROPERTY(QString voiceNoteValue READ voiceNoteValue NOTIFY devicesChanged)
    Q_PROPERTY(QVariantList callInputItems READ callInputItems NOTIFY devicesChanged)
    Q_PROPERTY(QString callInputValue READ callInputValue NOTIFY devicesChanged)
    Q_PROPERTY(QVariantList callOutputItems READ callOutputItems NOTIFY devicesChanged)
    Q_PROPERTY(QString callOutputValue READ callOutputValue NOTIFY devicesChanged)
    Q_PROPERTY(QVariantList callCameraItems READ callCameraItems NOTIFY devicesChanged)
    Q_PROPERTY(QString callCameraValue READ callCameraValue NOTIFY devicesChanged)
    Q_PROPERTY(int voiceNoteStatus READ voiceNoteStatus NOTIFY devicesChanged)
    Q_PROPERTY(int callDeviceStatus READ callDeviceStatus NOTIFY devicesChanged)
    // The blocked list: which case shows (SettingsPageState.BlockedCase),
    // the trimmed error and the count line (empty: hidden).
    Q_PROPERTY(int blockedCase READ blockedCase NOTIFY blockedChanged)
    Q_PROPERTY(QString blockedError READ blockedError NOTIFY blockedChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY blockedChanged)

public:
    enum DeviceStatus { DevicesLoading, DevicesAvailable, NoDevices };
    Q_ENUM(DeviceStatus)
    enum BlockedCase { BlockedLoading, BlockedError, BlockedEmpty, BlockedList };
    Q_ENUM(BlockedCase)

    explicit SettingsPageState(QObject *parent = nullptr);

    HomeShellState *shellState() const { return m_shell; }
    void setShellState(HomeShellState *state);
    const QString &localeName() const { return m_localeName; }
    void setLocaleName(const QString &name);

    int selectedSection() const { return m_selectedSection; }
    // Shows the section; false (and nothing changes) when it is shown
    // already or is not a section.
    Q_INVOKABLE bool selectSection(int section);
    QVariantList sections() const;
    // The body's layout for the width: sideBySide, listWidth, stripHeight,
    // tileWidth and gap.
    Q_INVOKABLE QVariantMap layoutFor(qreal width) const;
    // The translation key of a device dropdown's label (0 voice note, 1 call
    // microphone, 2 call output, 3 call camera).
    Q_INVOKABLE QString dropdownLabelKey(int dropdown) const;
    // A blocked row's second line in the current language; `language` ties
    // the caller's binding to textLanguage.
    Q_INVOKABLE QString rowSubtitle(const QString &username, const QString &language) const;
    // The picture an avatar may load (http and https only).
    Q_INVOKABLE QString avatarPicture(const QString &url) const;

    QString currentLanguageCode() const;
    QString currentLanguageName() const;
    QString textLanguage() const;

    bool devicesLoading() const;
    QVariantList voiceNoteItems() const;
    QString voiceNoteValue() const;
    QVariantList callInputItems() const;
    QString callInputValue() const;
    QVariantList callOutputItems() const;
    QString callOutputValue() const;
    QVariantList callCameraItems() const;
    QString callCameraValue() const;
    int voiceNoteStatus() const;
    int callDeviceStatus() const;

    int blockedCase() const;
    QString blockedError() const;
    QString countLine() const;

signals:
    void shellStateChanged();
    void selectedSectionChanged();
    void languageChanged();
    void devicesChanged();
    void blockedChanged();

private:
    QPointer<HomeShellState> m_shell;
    QString m_localeName;
    int m_selectedSection = 0;
};
