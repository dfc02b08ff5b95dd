/*
 * Works out what the settings page shows from the arguments it gets; the only thing kept between
 * calls is the section table. The empty string is the shared sign for the system default device:
 * validDeviceId falls back to it, and deviceItems puts an item with that value first, so the
 * fallback always has an item to select. Texts are translated on each call, so after a language
 * switch the callers must ask again.
 */
#include "settings/SettingsViewRules.h"

#include "core/ImageCache.h"
#include "i18n/AppTranslations.h"

#include <QUrl>

#include <algorithm>

namespace SettingsViewRules {

const QList<SectionEntry> &sectionEntries()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. An entry's position is the index sectionAt takes, so moving an entry changes what an
    // index selects.
    static const QList<SectionEntry> entries{
        {Section::permissions, QStringLiteral("permissions"), QStringLiteral("system_access"),
            QStringLiteral("shield")},
        {Section::language, QStringLiteral("language"), QStringLiteral("app_language"), QStringLiteral("translate")},
        {Section::blockedUsers, QStringLiteral("blocked_users"), QStringLiteral("privacy_list"),
            QStringLiteral("block")},
        {Section::voiceNotes, QStringLiteral("voice_notes"), QStringLiteral("recording_mic"), QStringLiteral("mic")},
        {Section::callDevices, QStringLiteral("call_devices"), QStringLiteral("mic_speaker_camera"),
            QStringLiteral("videocam")},
    };
    return entries;
}

std::optional<Section> sectionAt(int index)
{
    // With five entries, 0 to 4 pass; -1 and 5 give no section.
    if (index < 0 || index >= sectionEntries().size())
        return std::nullopt;
    return sectionEntries().at(index).section;
}

Layout layoutFor(qreal width)
{
    // A width of exactly 760 is side by side, 759.5 is stacked. The values follow Layout's field
    // order; sizes that belong to the other form stay 0.
    if (width >= sideBySideMinWidth)
        return Layout{true, 270, 0, 0, 18};
    return Layout{false, 0, 88, 220, 14};
}

QString validDeviceId(const std::optional<QString> &chosenId, const QList<MediaDevice> &devices)
{
    const QString id = chosenId.value_or(QString()).trimmed();
    if (id.isEmpty())
        return QString();
    const bool offered = std::any_of(devices.begin(), devices.end(), [&](const MediaDevice &d) { return d.id == id; });
    return offered ? id : QString();
}

DropdownKeys dropdownKeys(Dropdown dropdown)
{
    switch (dropdown) {
    case Dropdown::voiceNoteMicrophone:
        return {QStringLiteral("voice_note_microphone"), QStringLiteral("system_default_microphone"), QString()};
    case Dropdown::callMicrophone:
        return {QStringLiteral("call_microphone"), QStringLiteral("system_default_microphone"),
            QStringLiteral("unnamed_microphone")};
    case Dropdown::callOutput:
        return {QStringLiteral("call_speaker_output"), QStringLiteral("system_default_speaker"),
            QStringLiteral("unnamed_output_device")};
    case Dropdown::callCamera:
        return {
            QStringLiteral("call_camera"), QStringLiteral("system_default_camera"), QStringLiteral("unnamed_camera")};
    }
    return {};
}

QList<DeviceItem> deviceItems(Dropdown dropdown, const QList<MediaDevice> &devices)
{
    const DropdownKeys keys = dropdownKeys(dropdown);
    QList<DeviceItem> items{{QString(), translate(keys.defaultKey)}};
    for (const MediaDevice &device : devices) {
        if (device.id.trimmed().isEmpty())
            continue;
        // A call microphone with a blank label gets the unnamed text; a voice-note microphone
        // keeps its blank label, because its unnamedKey is empty.
        const bool unnamed = !keys.unnamedKey.isEmpty() && device.label.trimmed().isEmpty();
        items.append({device.id, unnamed ? translate(keys.unnamedKey) : device.label});
    }
    return items;
}

DeviceStatus voiceNoteDeviceStatus(bool loading, const QList<MediaDevice> &inputs)
{
    if (loading)
        return DeviceStatus::loading;
    return inputs.isEmpty() ? DeviceStatus::none : DeviceStatus::available;
}

DeviceStatus callDeviceStatus(bool loading, const MediaDevicePreferences &devices)
{
    if (loading)
        return DeviceStatus::loading;
    const bool any = !devices.callRecordingDevices.isEmpty() || !devices.callPlaybackDevices.isEmpty()
        || !devices.callVideoDevices.isEmpty();
    return any ? DeviceStatus::available : DeviceStatus::none;
}

BlockedListCase blockedListCase(bool loading, const QString &error, int count)
{
    // Rows come first: 12 loaded users stay visible while loading is on or an error is set.
    // Loading comes before the error, so a retry on an empty list hides the old error.
    if (count > 0)
        return BlockedListCase::list;
    if (loading)
        return BlockedListCase::loading;
    if (!error.trimmed().isEmpty())
        return BlockedListCase::error;
    return BlockedListCase::empty;
}

QString blockedUserSubtitle(const QString &username)
{
    const QString name = username.trimmed();
    return name.isEmpty() ? translate(QStringLiteral("blocked_users")) : QStringLiteral("@") + name;
}

QString blockedCountLine(int count, bool hasMore)
{
    if (hasMore || count <= 0)
        return QString();
    const QString userLabel
        = translate(count == 1 ? QStringLiteral("blocked_user_singular") : QStringLiteral("blocked_user_plural"));
    return translateWithParams(QStringLiteral("blocked_users_count"),
        {{QStringLiteral("count"), QString::number(count)}, {QStringLiteral("userLabel"), userLabel}});
}

QString avatarPicture(const QString &url)
{
    const QString trimmed = url.trimmed();
    // StrictMode makes a malformed address invalid instead of letting QUrl repair it.
    return ImageCache::isLoadableUrl(QUrl(trimmed, QUrl::StrictMode)) ? trimmed : QString();
}

} // namespace SettingsViewRules
