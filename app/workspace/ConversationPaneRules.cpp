/*
 * Decides what the conversation pane's header, banners, lists and menu show, as functions that
 * keep no state and work only from their arguments. PaneRules holds the single decisions and
 * MenuRules builds the menu from them. PaneRulesQml passes the same functions to QML, where a flag
 * and a thread stand in for an optional, and threadOf() joins the two. Some texts go through
 * translate() while others are fixed English strings.
 */
#include "workspace/ConversationPaneRules.h"

#include "i18n/AppTranslations.h"

namespace PaneRules {

// Each threshold is tested on its own and includes its bound. A width of 450 shows the avatar at
// 38 with gap 9 and the actions with gap 6; at 600 the avatar grows to 44 with gap 12, while the
// action gap stays 6 until 620.
HeaderLayout headerLayout(double width)
{
    HeaderLayout layout;
    layout.avatar = width >= 340;
    layout.avatarSize = width >= 560 ? 44 : 38;
    layout.avatarGap = width >= 560 ? 12 : 9;
    layout.actions = width >= 440;
    layout.gap = width >= 620 ? 8 : 6;
    return layout;
}

bool isDirectConversation(const ConversationThread &thread)
{
    // An id of only spaces counts as no peer.
    return !thread.multipleRecipients() && !thread.userId().trimmed().isEmpty();
}

QString presenceLabel(const ConversationThread &thread)
{
    // The order is the rule: a group never shows a single peer's presence, and an online peer
    // never shows a last-seen text.
    if (thread.multipleRecipients())
        return QStringLiteral("Group conversation");
    if (thread.userIsOnline())
        return QStringLiteral("Online");
    // The relative text is preferred to the absolute one, and a blank one falls through to the
    // next.
    if (const QString ago = thread.userLastSeenAgo().trimmed(); !ago.isEmpty())
        return ago;
    if (const QString seen = thread.userLastSeen().trimmed(); !seen.isEmpty())
        return seen;
    return QStringLiteral("Offline");
}

QString statusLine(const std::optional<ConversationThread> &thread)
{
    if (!thread)
        return QString();
    // Typing replaces the presence for as long as there are names, in groups too.
    if (!thread->typingNameList().isEmpty())
        return translateWithParams(
            QStringLiteral("desktop_typing"), {{QStringLiteral("names"), thread->typingNameList()}});
    return presenceLabel(*thread);
}

QString headerTitle(const std::optional<ConversationThread> &thread)
{
    return thread ? thread->name() : QStringLiteral("Select a conversation");
}

QString avatarName(const std::optional<ConversationThread> &thread, const QString &appName)
{
    return thread ? thread->name() : appName;
}

QString seenLine(const std::optional<ConversationThread> &thread)
{
    if (!thread || thread->seenNameList().isEmpty())
        return QString();
    return translateWithParams(QStringLiteral("desktop_seen"), {{QStringLiteral("names"), thread->seenNameList()}});
}

QString editBannerText(const ChatMessage &message)
{
    // Trimming is only for the test; text that is not blank is returned with its own spaces.
    return message.text().trimmed().isEmpty() ? message.previewText() : message.text();
}

QStringList emptyPaneTexts(const QString &errorText)
{
    // A blank error counts as none and gives the "no conversation selected" pair. Either way the
    // list has two texts, title first.
    const QString error = errorText.trimmed();
    if (!error.isEmpty())
        return {QStringLiteral("Unable to load workspace"), error};
    return {translate(QStringLiteral("no_conversation_selected")),
        translate(QStringLiteral("workspace_no_conversation_subtitle"))};
}

QStringList emptyListTexts(bool hasThread)
{
    if (!hasThread) {
        return {translate(QStringLiteral("no_active_conversation")),
            translate(QStringLiteral("select_conversation_to_load_messages"))};
    }
    return {translate(QStringLiteral("no_messages_yet")), translate(QStringLiteral("conversation_exists_no_messages"))};
}

bool shouldLoadOlder(bool hasOlder, bool loadingOlder, double distanceFromTop)
{
    // A negative distance counts as 0 and still asks for a page; 239 asks, exactly 240 does not.
    // The loading flag keeps repeated scroll events from asking again while a page is on its way.
    return hasOlder && !loadingOlder && std::max(0.0, distanceFromTop) < olderPageDistance;
}

bool pinEnabled(const std::optional<ConversationThread> &thread, bool pinning)
{
    // The thread is tested first because the id is read through the optional.
    return thread && !thread->conversationId().trimmed().isEmpty() && !pinning;
}

bool callEnabled(const std::optional<ConversationThread> &thread, bool callStarting, bool callsAvailable)
{
    return callsAvailable && thread && !thread->isBlocked() && !callStarting;
}

QString labelFor(const QVariantMap &labels, const QString &key, const QString &fallbackKey)
{
    // Presence of the key decides, not its content, so an empty label from the server is shown as
    // empty and does not fall back.
    if (labels.contains(key))
        return labels.value(key).toString();
    return translate(fallbackKey);
}

} // namespace PaneRules

namespace MenuRules {

bool canOpen(bool hasThread, const Offered &offered)
{
    // The group dialog is not counted here: with only that offered, the menu needs a thread to
    // open.
    return hasThread || offered.pages || offered.stories;
}

bool actionsEnabled(const std::optional<ConversationThread> &thread, bool pinning, bool archiving, bool deleting)
{
    // One running action disables all three, so pin, archive and delete cannot be started over
    // each other.
    return thread && !thread->conversationId().trimmed().isEmpty() && !pinning && !archiving && !deleting;
}

// The offered dialogs come first, then four entries that are present in every case. With only the
// group offered the order is group, contact info, pin, archive, delete: five entries.
QVariantList entries(const std::optional<ConversationThread> &thread, const Offered &offered, const QVariantMap &labels,
    bool pinning, bool archiving, bool deleting)
{
    // The action travels as the enum's int, which follows the declaration order and not the menu
    // order: contactInfo is 0 and group is 4. Reordering the enum changes the numbers QML
    // receives.
    const auto entry = [](Action action, const QString &label, bool enabled, bool busy, const char *icon,
                           const char *tone, bool divider = false) {
        return QVariantMap{{QStringLiteral("action"), int(action)}, {QStringLiteral("label"), label},
            {QStringLiteral("enabled"), enabled}, {QStringLiteral("busy"), busy},
            {QStringLiteral("icon"), QString::fromLatin1(icon)}, {QStringLiteral("tone"), QString::fromLatin1(tone)},
            {QStringLiteral("divider"), divider}};
    };
    // Shared by the last three entries, while busy is set for each alone. During pinning all three
    // are disabled, but only the pin entry is busy.
    const bool enabled = actionsEnabled(thread, pinning, archiving, deleting);
    // Without a thread both flags are false, so the entries read as pin and archive, disabled.
    const bool pinned = thread && thread->isPinned();
    const bool archived = thread && thread->isArchived();
    QVariantList out;
    if (offered.group) {
        out.append(entry(Action::group,
            PaneRules::labelFor(labels, QStringLiteral("group"), QStringLiteral("desktop_group_members")), true, false,
            "", "plain"));
    }
    if (offered.pages) {
        out.append(entry(Action::pages,
            PaneRules::labelFor(labels, QStringLiteral("pages"), QStringLiteral("desktop_pages_inbox")), true, false,
            "", "plain"));
    }
    if (offered.stories) {
        // The label key "archive" belongs to the story archive, not to the archive conversation
        // entry below.
        out.append(entry(Action::stories,
            PaneRules::labelFor(labels, QStringLiteral("archive"), QStringLiteral("desktop_story_archive")), true,
            false, "", "plain"));
    }
    out.append(entry(Action::contactInfo, translate(QStringLiteral("contact_info")), true, false, "info", "muted"));
    out.append(entry(Action::togglePin,
        translate(pinned ? QStringLiteral("unpin_conversation") : QStringLiteral("pin_conversation")), enabled, pinning,
        "pin", "brand"));
    out.append(entry(Action::toggleArchive,
        archived ? QStringLiteral("Unarchive conversation") : QStringLiteral("Archive conversation"), enabled,
        archiving, "archive", "brand"));
    // The last argument puts a divider before delete, setting it apart from the entries above.
    out.append(entry(Action::remove, translate(QStringLiteral("delete")), enabled, deleting, "delete", "error", true));
    return out;
}

} // namespace MenuRules

namespace {

// When the flag is false the thread's content is ignored, so an empty placeholder thread is never
// taken for an open one.
std::optional<ConversationThread> threadOf(bool hasThread, const ConversationThread &thread)
{
    return hasThread ? std::optional<ConversationThread>(thread) : std::nullopt;
}

} // namespace

// QML reads the layout by these key names, so renaming one breaks its readers without a compile
// error.
QVariantMap PaneRulesQml::headerLayout(double width) const
{
    const PaneRules::HeaderLayout l = PaneRules::headerLayout(width);
    return {{QStringLiteral("avatar"), l.avatar}, {QStringLiteral("avatarSize"), l.avatarSize},
        {QStringLiteral("avatarGap"), l.avatarGap}, {QStringLiteral("actions"), l.actions},
        {QStringLiteral("gap"), l.gap}};
}

QString PaneRulesQml::statusLine(bool hasThread, const ConversationThread &thread) const
{
    return PaneRules::statusLine(threadOf(hasThread, thread));
}

QString PaneRulesQml::headerTitle(bool hasThread, const ConversationThread &thread) const
{
    return PaneRules::headerTitle(threadOf(hasThread, thread));
}

QString PaneRulesQml::avatarName(bool hasThread, const ConversationThread &thread, const QString &appName) const
{
    return PaneRules::avatarName(threadOf(hasThread, thread), appName);
}

QString PaneRulesQml::seenLine(bool hasThread, const ConversationThread &thread) const
{
    return PaneRules::seenLine(threadOf(hasThread, thread));
}

bool PaneRulesQml::pinEnabled(bool hasThread, const ConversationThread &thread, bool pinning) const
{
    return PaneRules::pinEnabled(threadOf(hasThread, thread), pinning);
}

bool PaneRulesQml::callEnabled(
    bool hasThread, const ConversationThread &thread, bool callStarting, bool callsAvailable) const
{
    return PaneRules::callEnabled(threadOf(hasThread, thread), callStarting, callsAvailable);
}

bool PaneRulesQml::menuActionsEnabled(
    bool hasThread, const ConversationThread &thread, bool pinning, bool archiving, bool deleting) const
{
    return MenuRules::actionsEnabled(threadOf(hasThread, thread), pinning, archiving, deleting);
}

QVariantList PaneRulesQml::menuEntries(bool hasThread, const ConversationThread &thread, bool group, bool pages,
    bool stories, const QVariantMap &labels, bool pinning, bool archiving, bool deleting) const
{
    // The braces fill Offered by position, so their order has to match its fields: group, pages,
    // stories.
    return MenuRules::entries(
        threadOf(hasThread, thread), {group, pages, stories}, labels, pinning, archiving, deleting);
}
