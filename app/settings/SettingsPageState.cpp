/*
 * Turns the state of a HomeShellState into plain values for a settings page: variant lists and
 * maps, strings and ints. The object keeps the shell, a locale name and the selected section,
 * while its getters work out their answers on each call, largely through the rules in
 * SettingsViewRules. Signals tell readers when to ask again: devicesChanged and blockedChanged for
 * data from the shell, languageChanged for texts and the locale. setShellState() moves the
 * connections from one shell to the next, and without a shell the getters fall back to empty data.
 */
#include "settings/SettingsPageState.h"

#include "chat/state/HomeShellState.h"
#include "i18n/AppTranslations.h"
#include "i18n/I18n.h"
#include "settings/SettingsViewRules.h"

using namespace SettingsViewRules;

// The status getters return the rules' enum cast to int, so both enums must agree number by
// number. Reordering one of them stops the build here instead of showing the wrong state.
static_assert(int(SettingsPageState::DevicesLoading) == int(DeviceStatus::loading)
    && int(SettingsPageState::DevicesAvailable) == int(DeviceStatus::available)
    && int(SettingsPageState::NoDevices) == int(DeviceStatus::none));
// The same tie for the numbers blockedCase() returns.
static_assert(int(SettingsPageState::BlockedLoading) == int(BlockedListCase::loading)
    && int(SettingsPageState::BlockedError) == int(BlockedListCase::error)
    && int(SettingsPageState::BlockedEmpty) == int(BlockedListCase::empty)
    && int(SettingsPageState::BlockedList) == int(BlockedListCase::list));

namespace {

QVariantList itemList(const QList<DeviceItem> &items)
{
    QVariantList list;
    list.reserve(items.size());
    for (const DeviceItem &item : items)
        list.append(QVariantMap{{QStringLiteral("value"), item.value}, {QStringLiteral("text"), item.text}});
    return list;
}

// Static because devicesOf() passes the reference on; a local object would be gone by the time a
// getter reads it.
const MediaDevicePreferences &noDevices()
{
    static const MediaDevicePreferences none;
    return none;
}

} // namespace

// With `this` as the context object the connection ends together with this object, so the lambda
// cannot run after it is gone.
SettingsPageState::SettingsPageState(QObject *parent) : QObject(parent)
{
    // The C++ texts (device items, count line, row subtitles) follow a switch.
    connect(I18n::instance(), &I18n::languageChanged, this, [this] {
        emit languageChanged();
        emit devicesChanged();
        emit blockedChanged();
    });
}

void SettingsPageState::setShellState(HomeShellState *state)
{
    // Setting the same shell again must stop here, or each signal would be connected twice.
    if (state == m_shell)
        return;
    // This has to run before m_shell changes, because the old device state and blocked-user model
    // are reached through it. The null signal and slot drop every connection from that sender to
    // this object, the lambda on destroyed included.
    if (m_shell) {
        disconnect(m_shell, nullptr, this, nullptr);
        disconnect(m_shell->mediaDevices(), nullptr, this, nullptr);
        disconnect(m_shell->blockedUsersModel(), nullptr, this, nullptr);
    }
    m_shell = state;
    if (state) {
        connect(state, &HomeShellState::safetyChanged, this, &SettingsPageState::blockedChanged);
        connect(
            state->blockedUsersModel(), &BlockedUserListModel::countChanged, this, &SettingsPageState::blockedChanged);
        connect(state->mediaDevices(), &MediaDeviceState::changed, this, &SettingsPageState::devicesChanged);
        connect(state, &QObject::destroyed, this, [this] {
            emit devicesChanged();
            emit blockedChanged();
        });
    }
    // Emitted last, so a slot that reads a getter at once already sees the new shell, or the
    // fallback values after a null one.
    emit shellStateChanged();
    emit devicesChanged();
    emit blockedChanged();
}

void SettingsPageState::setLocaleName(const QString &name)
{
    if (name == m_localeName)
        return;
    m_localeName = name;
    emit languageChanged();
}

bool SettingsPageState::selectSection(int section)
{
    // True means the selection really moved: a number without a section and the section already
    // selected both give false and no signal.
    if (!sectionAt(section) || section == m_selectedSection)
        return false;
    m_selectedSection = section;
    emit selectedSectionChanged();
    return true;
}

QVariantList SettingsPageState::sections() const
{
    QVariantList list;
    for (const SectionEntry &entry : sectionEntries()) {
        // Titles and subtitles go out as keys, unlike the device items, which carry finished text.
        list.append(
            QVariantMap{{QStringLiteral("section"), int(entry.section)}, {QStringLiteral("titleKey"), entry.titleKey},
                {QStringLiteral("subtitleKey"), entry.subtitleKey}, {QStringLiteral("icon"), entry.icon}});
    }
    return list;
}

QVariantMap SettingsPageState::layoutFor(qreal width) const
{
    // The namespace must be spelled out: inside the class the plain name finds this member first
    // and hides the function brought in by the using directive. The same holds for avatarPicture()
    // and callDeviceStatus().
    const Layout layout = SettingsViewRules::layoutFor(width);
    return {{QStringLiteral("sideBySide"), layout.sideBySide}, {QStringLiteral("listWidth"), layout.listWidth},
        {QStringLiteral("stripHeight"), layout.stripHeight}, {QStringLiteral("tileWidth"), layout.tileWidth},
        {QStringLiteral("gap"), layout.gap}};
}

QString SettingsPageState::dropdownLabelKey(int dropdown) const
{
    // The number is tested before the cast. The test relies on voiceNoteMicrophone being the first
    // enumerator and callCamera the last, so a new dropdown belongs between them or the bounds
    // must move. Outside the range the key is empty.
    if (dropdown < int(Dropdown::voiceNoteMicrophone) || dropdown > int(Dropdown::callCamera))
        return QString();
    return dropdownKeys(Dropdown(dropdown)).labelKey;
}

// The unnamed second argument has no effect on the result.
QString SettingsPageState::rowSubtitle(const QString &username, const QString &) const
{
    return blockedUserSubtitle(username);
}

QString SettingsPageState::avatarPicture(const QString &url) const
{
    return SettingsViewRules::avatarPicture(url);
}

QString SettingsPageState::currentLanguageCode() const
{
    return AppTranslations::languageForLocale(AppLocale::fromName(m_localeName)).code;
}

QString SettingsPageState::currentLanguageName() const
{
    return AppTranslations::languageForLocale(AppLocale::fromName(m_localeName)).nativeName;
}

// Asks for the language the texts are in now, while the two getters above go by m_localeName, so
// the answers can differ.
QString SettingsPageState::textLanguage() const
{
    return AppTranslations::currentUiLanguage().code;
}

// ---- devices ---------------------------------------------------------------------

bool SettingsPageState::devicesLoading() const
{
    // Without a shell this is false, so a missing shell does not count as loading.
    return m_shell && m_shell->mediaDevices()->devicesLoading();
}

namespace {

// Lets the getters below read device lists without testing for a shell; a null one gives the
// shared empty preferences.
const MediaDevicePreferences &devicesOf(const HomeShellState *shell)
{
    return shell ? shell->mediaDevices()->current() : noDevices();
}

} // namespace

QVariantList SettingsPageState::voiceNoteItems() const
{
    return itemList(deviceItems(Dropdown::voiceNoteMicrophone, devicesOf(m_shell).voiceNoteInputDevices));
}

// The id is tested against the same list that voiceNoteItems() offers. Each value getter below is
// paired with its item list in this way, so a change of list must be made in both.
QString SettingsPageState::voiceNoteValue() const
{
    const MediaDevicePreferences &d = devicesOf(m_shell);
    return validDeviceId(d.voiceNoteInputDeviceId, d.voiceNoteInputDevices);
}

// Calls have their own microphone list and id, apart from those for voice notes.
QVariantList SettingsPageState::callInputItems() const
{
    return itemList(deviceItems(Dropdown::callMicrophone, devicesOf(m_shell).callRecordingDevices));
}

QString SettingsPageState::callInputValue() const
{
    const MediaDevicePreferences &d = devicesOf(m_shell);
    return validDeviceId(d.callInputDeviceId, d.callRecordingDevices);
}

QVariantList SettingsPageState::callOutputItems() const
{
    return itemList(deviceItems(Dropdown::callOutput, devicesOf(m_shell).callPlaybackDevices));
}

QString SettingsPageState::callOutputValue() const
{
    const MediaDevicePreferences &d = devicesOf(m_shell);
    return validDeviceId(d.callOutputDeviceId, d.callPlaybackDevices);
}

QVariantList SettingsPageState::callCameraItems() const
{
    return itemList(deviceItems(Dropdown::callCamera, devicesOf(m_shell).callVideoDevices));
}

QString SettingsPageState::callCameraValue() const
{
    const MediaDevicePreferences &d = devicesOf(m_shell);
    return validDeviceId(d.callCameraDeviceId, d.callVideoDevices);
}

int SettingsPageState::voiceNoteStatus() const
{
    return int(SettingsViewRules::voiceNoteDeviceStatus(devicesLoading(), devicesOf(m_shell).voiceNoteInputDevices));
}

int SettingsPageState::callDeviceStatus() const
{
    return int(SettingsViewRules::callDeviceStatus(devicesLoading(), devicesOf(m_shell)));
}

// ---- blocked list ----------------------------------------------------------------

int SettingsPageState::blockedCase() const
{
    // No shell reads as an empty list, not as loading or an error.
    if (!m_shell)
        return int(BlockedListCase::empty);
    return int(blockedListCase(
        m_shell->blockedUsersLoading(), m_shell->blockedUsersErrorText(), m_shell->blockedUsersModel()->count()));
}

QString SettingsPageState::blockedError() const
{
    // Trimming turns an error text of nothing but spaces into an empty string.
    return m_shell ? m_shell->blockedUsersErrorText().trimmed() : QString();
}

QString SettingsPageState::countLine() const
{
    if (!m_shell)
        return QString();
    // The count covers the rows now in the model; the second argument lets the line take account
    // of users not loaded yet.
    return blockedCountLine(m_shell->blockedUsersModel()->count(), m_shell->blockedUsersHasMore());
}
