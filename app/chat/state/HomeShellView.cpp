// The view side of the workspace state: the section switch, the readers the
// window binds to (selected entry, action labels) and the stories strip.
#include "chat/state/HomeShellState.h"

// Switches the section first and loads second. The new section is stored and published even when
// unmounted; only the settings lists wait for a mounted state.
void HomeShellState::selectSection(int index)
{
    // The range is checked before the cast, so an index from the window outside chats to
    // helpSupport changes nothing.
    if (index < int(WorkspaceSection::chats) || index > int(WorkspaceSection::helpSupport))
        return;
    const auto section = WorkspaceSection(index);
    m_section = index;
    if (section == WorkspaceSection::chats || section == WorkspaceSection::contacts) {
        // The member and the model each hold the filter, so both are reset together; otherwise the
        // shown filter and the listed rows would disagree.
        m_conversationFilter = 0;
        m_filteredModel->setFilter(0);
        m_listRequested = true;
    } else {
        m_listRequested = false;
    }
    rebuild();
    if (section != WorkspaceSection::settings || !isMounted())
        return;
    // Both loads run only when nothing is held and none is running. Coming back to settings with
    // one device already listed therefore starts no new device load.
    if (!m_mediaDevices->devicesLoading() && mediaDeviceListsEmpty())
        start(loadMediaDevices(), "loadMediaDevices");
    if (!m_neighbours.blockedUsersLoading && blockedUsersEmpty())
        start(loadBlockedUsers(false, false), "loadBlockedUsers");
}

// The conversation id wins over the user id, and the prefix keeps equal ids of the two kinds
// apart: "42" and "7" give "c:42", an empty conversation id and "7" give "u:7", and two empty ids
// give an empty key.
QString HomeShellState::selectedEntryKeyFor(const QString &conversationId, const QString &userId)
{
    if (!conversationId.isEmpty())
        return QStringLiteral("c:") + conversationId;
    if (!userId.isEmpty())
        return QStringLiteral("u:") + userId;
    return QString();
}

QVariantMap HomeShellState::actionLabelsFor(const AppCapabilities &capabilities)
{
    QVariantMap labels;
    for (const char *key : {"pages", "group", "archive", "reply", "pin", "unpin"}) {
        // The same key names the entry in the result and builds the second argument: "pin" is
        // asked for together with "desktop_pin".
        const QString name = QString::fromLatin1(key);
        labels.insert(name, capabilities.label(name, QStringLiteral("desktop_") + name));
    }
    return labels;
}

// ---- calls ------------------------------------------------------------------------

void HomeShellState::setUserSafetyActions(UserSafetyActions actions)
{
    m_safetyActions = std::move(actions);
    emit hooksChanged();
}

void HomeShellState::requestOpenProfile()
{
    // The hooks are optional. Calling an empty std::function throws, so each request tests its
    // hook first.
    if (isMounted() && m_safetyActions.openProfile)
        m_safetyActions.openProfile();
}

void HomeShellState::requestReport()
{
    if (isMounted() && m_safetyActions.report)
        m_safetyActions.report();
}

void HomeShellState::requestToggleBlock()
{
    // Ignored while a block change is in progress, so a double click cannot toggle twice.
    if (isMounted() && !m_neighbours.blocking && m_safetyActions.toggleBlock)
        m_safetyActions.toggleBlock();
}

void HomeShellState::setCallStarter(CallStarter starter)
{
    m_callStarter = std::move(starter);
    emit hooksChanged();
}

void HomeShellState::setCallStarting(bool starting)
{
    if (m_disposed)
        return;
    m_neighbours.callStarting = starting;
    // Only the start of a call clears the status text. An error set through setErrorText() thus
    // survives the setCallStarting(false) that ends the attempt.
    if (starting)
        m_statusText.reset();
    rebuild();
}

void HomeShellState::setCallScreenShown(bool shown)
{
    if (m_disposed)
        return;
    m_neighbours.callScreenShown = shown;
    rebuild();
}

void HomeShellState::setErrorText(const QString &text)
{
    if (m_disposed)
        return;
    m_statusText = text;
    rebuild();
}

namespace {

// A blank user id leaves the callee to the calls subsystem (the open peer).
std::optional<QString> calleeOf(const QString &userId)
{
    // " 42 " becomes "42", and a string of spaces becomes no id.
    const QString id = userId.trimmed();
    return id.isEmpty() ? std::nullopt : std::optional(id);
}

} // namespace

void HomeShellState::startAudioCall(const QString &userId)
{
    // The second argument is the only difference between the two kinds of call: false for audio,
    // true for video.
    if (isMounted() && m_callStarter)
        m_callStarter(calleeOf(userId), false);
}

void HomeShellState::startVideoCall(const QString &userId)
{
    if (isMounted() && m_callStarter)
        m_callStarter(calleeOf(userId), true);
}

// ---- stories --------------------------------------------------------------------

void HomeShellState::setStoryStrip(StoryStripSource *strip)
{
    // Setting the same strip again must not connect it twice, or each change would be announced
    // twice.
    if (strip == m_storyStrip)
        return;
    // Drops every connection from the old strip to this state, so its later changes no longer
    // reach the window.
    if (m_storyStrip)
        disconnect(m_storyStrip, nullptr, this, nullptr);
    m_storyStrip = strip;
    if (strip) {
        connect(strip, &StoryStripSource::changed, this, &HomeShellState::storiesChanged);
        // Destruction is announced like a change, which makes bound readers ask again.
        connect(strip, &QObject::destroyed, this, &HomeShellState::storiesChanged);
    }
    emit storiesChanged();
}

QAbstractItemModel *HomeShellState::storyModel() const
{
    QAbstractItemModel *model = m_storyStrip ? m_storyStrip->model() : nullptr;
    return model ? model : m_noStories;
}

std::optional<QString> HomeShellState::storiesError() const
{
    return m_storyStrip ? m_storyStrip->error() : std::nullopt;
}

void HomeShellState::openStories()
{
    if (isMounted() && m_storyStrip)
        m_storyStrip->openStories();
}

void HomeShellState::openStoryComposer()
{
    if (isMounted() && m_storyStrip)
        m_storyStrip->openComposer();
}

void HomeShellState::openStoryViewer(int row)
{
    if (isMounted() && m_storyStrip)
        m_storyStrip->openViewer(row);
}

// ---- the settings section's lists -------------------------------------------------

bool HomeShellState::mediaDeviceListsEmpty() const
{
    return m_mediaDevices->listsEmpty();
}

bool HomeShellState::blockedUsersEmpty() const
{
    return m_blockedUsersModel->count() == 0;
}
