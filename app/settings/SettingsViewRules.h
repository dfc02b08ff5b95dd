#pragma once

#include "chat/voice/MediaDevicePreferences.h"

#include <QList>
#include <QString>

#include <optional>

// What the settings page shows when: its sections, its layout by width, the
// items of its device dropdowns, the device and blocked-list states and the
// blocked list's texts. The views only display these.
namespace SettingsViewRules {

// The sections, in the order of the section list.
enum class Section { permissions, language, blockedUsers, voiceNotes, callDevices };

// One entry of the section list: translation keys and the icon's name.
struct SectionEntry
{
    Section section;
    QString titleKey;
    QString subtitleKey;
    QString icon;
};
// The five entries in section order.
const QList<SectionEntry> &sectionEntries();
// The section of an index of the list; none outside it.
std::optional<Section> sectionAt(int index);

// The page's body by the width available to it: from sideBySideMinWidth on,
// the section list beside the content; narrower, a strip of tiles above it.
struct Layout
{
    bool sideBySide = true;
    qreal listWidth = 0; // the side list (side by side)
    qreal stripHeight = 0; // the strip (stacked)
    qreal tileWidth = 0; // one tile of the strip (stacked)
    qreal gap = 0; // between the list or strip and the content
};
inline constexpr qreal sideBySideMinWidth = 760;
Layout layoutFor(qreal width);

// The chosen id, trimmed, when it is one of the offered devices' ids;
// otherwise the empty text (the system default).
QString validDeviceId(const std::optional<QString> &chosenId, const QList<MediaDevice> &devices);

// The four device dropdowns.
enum class Dropdown { voiceNoteMicrophone, callMicrophone, callOutput, callCamera };
struct DropdownKeys
{
    QString labelKey;
    QString defaultKey; // the system-default item's text
    QString unnamedKey; // a device without a name; empty: its label as it is
};
DropdownKeys dropdownKeys(Dropdown dropdown);

// One item of a device dropdown: the value passed on a choice and its text.
struct DeviceItem
{
    QString value;
    QString text;
    bool operator==(const DeviceItem &) const = default;
};
// The system-default item (the empty value), then one item per device in
// list order. A device without an id is left out: its item would share the
// default's empty value. Texts are translated for the current language.
QList<DeviceItem> deviceItems(Dropdown dropdown, const QList<MediaDevice> &devices);

// The device bar's state for a section.
enum class DeviceStatus { loading, available, none };
DeviceStatus voiceNoteDeviceStatus(bool loading, const QList<MediaDevice> &inputs);
// The call devices count as available when any of the three lists has one.
DeviceStatus callDeviceStatus(bool loading, const MediaDevicePreferences &devices);

// Which of the blocked list's four views shows.
enum class BlockedListCase { loading, error, empty, list };
BlockedListCase blockedListCase(bool loading, const QString &error, int count);
// A row's second line: "@" and the user name, else the translated
// "blocked_users".
QString blockedUserSubtitle(const QString &username);
// "23 blocked users" in the current language; empty (not shown) while more
// pages exist and for an empty list.
QString blockedCountLine(int count, bool hasMore);

// The picture an avatar may load: the address when it is http or https,
// else the empty text (the initials show).
QString avatarPicture(const QString &url);

} // namespace SettingsViewRules
