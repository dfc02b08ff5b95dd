#pragma once

#include "chat/model/ChatCallHistoryEntry.h"
#include "chat/state/HomeShellDialogs.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

// The workspace's display rules, each a function of what it shows. Texts
// that come from the translation lookup answer in the current language.
namespace WorkspaceText {

// The rail's badge on "chats": none at 0, the count up to 99, else "99+".
QString navBadgeText(int unreadCount);
// A conversation row's preview: the server's story previews in the member's
// language ("Reacted ❤ to a story", "Replied to a story: …"), else as sent.
QString shownPreview(const QString &subtitle);
// A conversation row's time: "just now" and "N units ago" in the member's
// language, anything else (a clock time, a weekday) as sent.
QString shownTime(const QString &time);
// A filter tab's text: the known labels translated, others unchanged.
QString filterTabText(const QString &label);
// The list's empty state by filter label (none in the contacts section):
// the title and the text, translated.
QStringList emptyListTexts(const QString &filterLabel);
// The recent-calls row's name and time.
QString callRowName(const ChatCallHistoryEntry &entry);
QString callRowTime(const ChatCallHistoryEntry &entry);
// The account card's name: the session's user name, "Unknown user" without one.
QString accountCardName(bool hasSession, const QString &userName);
// The own story tile's avatar name: the member's name, "you" when blank.
QString ownStoryName(const QString &userName);
// A story tile's label: "my_story" for the member's own story.
QString storyTileLabel(bool own, const QString &displayName);
// The search box's shortcut hint.
QString searchShortcutHint(bool macOS);
// A duration as minutes and seconds, each at least two digits; minutes are
// not wrapped at 60 (75 minutes and 3 seconds read 75:03). Below zero: 00:00.
QString formatPlaybackTime(qint64 milliseconds);
// The file dialog's name filters for a kind of file.
QStringList fileNameFilters(ChatFileType type);
// The local paths of the file dialog's URLs (anything not a local file is left out).
QStringList localPaths(const QList<QUrl> &urls);
// A story tile's ring is bright while the member has items of it to see;
// never for the member's own story.
bool storyRingBright(bool own, bool unviewed);
// The report dialog's title: "Report " and the conversation's name.
QString reportDialogTitle(const QString &conversationName);
// The report dialog's reasons, one map per choice: "id", "label",
// "description" (trimmed) and "target", the index of the first choice with
// the same id, which choosing this one selects.
QVariantList reportDialogChoices(const QList<ReportChoice> &choices);
// What the report dialog finished with: {"categoryId", "reason"} from its
// submit button (the reason trimmed); anything else is no answer.
std::optional<ReportChoiceResult> reportDialogAnswer(const QVariant &answer);

} // namespace WorkspaceText

// The sidebar's rules that depend on its size and the strip's state.
namespace SidebarRules {

// The height inside the column's padding.
inline constexpr double columnPadding = 30;
// The story strip shows in the chats section above 520 px inside the padding.
bool showsStoryStrip(bool chats, double columnHeight);
// Tiles: the own tile, then three placeholders while the first load runs,
// else one per story.
int storyTileCount(bool loading, int storyCount);
// The strip's error line shows only while no stories are listed.
bool showsStoryError(const QString &error, int storyCount);

} // namespace SidebarRules

// QML entry (singleton WorkspaceRules). Bindings that show a translated text
// also read I18n.languageCode, so that they follow a language switch.
class WorkspaceRulesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(WorkspaceRules)
    QML_SINGLETON

public:
    static WorkspaceRulesQml *create(QQmlEngine *, QJSEngine *) { return new WorkspaceRulesQml; }

    Q_INVOKABLE QString navBadgeText(int unreadCount) const { return WorkspaceText::navBadgeText(unreadCount); }
    Q_INVOKABLE QString filterTabText(const QString &label) const { return WorkspaceText::filterTabText(label); }
    Q_INVOKABLE QStringList emptyListTexts(const QString &label) const { return WorkspaceText::emptyListTexts(label); }
    Q_INVOKABLE QString callRowName(const ChatCallHistoryEntry &entry) const
    {
        return WorkspaceText::callRowName(entry);
    }
    Q_INVOKABLE QString callRowTime(const ChatCallHistoryEntry &entry) const
    {
        return WorkspaceText::callRowTime(entry);
    }
    Q_INVOKABLE QString accountCardName(bool hasSession, const QString &userName) const
    {
        return WorkspaceText::accountCardName(hasSession, userName);
    }
    Q_INVOKABLE QString ownStoryName(const QString &userName) const { return WorkspaceText::ownStoryName(userName); }
    Q_INVOKABLE QString storyTileLabel(bool own, const QString &displayName) const
    {
        return WorkspaceText::storyTileLabel(own, displayName);
    }
    Q_INVOKABLE QString searchShortcutHint() const;
    Q_INVOKABLE bool storyRingBright(bool own, bool unviewed) const
    {
        return WorkspaceText::storyRingBright(own, unviewed);
    }
    Q_INVOKABLE QString formatPlaybackTime(double milliseconds) const
    {
        return WorkspaceText::formatPlaybackTime(qint64(milliseconds));
    }
    Q_INVOKABLE QStringList localPaths(const QList<QUrl> &urls) const { return WorkspaceText::localPaths(urls); }
    // The current palette's primary, secondary and accent colours (bindings
    // also read Theme.brand, so that they follow a new palette).
    Q_INVOKABLE QColor palettePrimary() const;
    Q_INVOKABLE QColor paletteSecondary() const;
    Q_INVOKABLE QColor paletteAccent() const;
    // The colour at the given opacity.
    Q_INVOKABLE QColor withAlpha(QColor color, double alpha) const
    {
        color.setAlphaF(float(alpha));
        return color;
    }
    Q_INVOKABLE bool showsStoryStrip(bool chats, double columnHeight) const
    {
        return SidebarRules::showsStoryStrip(chats, columnHeight);
    }
    Q_INVOKABLE int storyTileCount(bool loading, int storyCount) const
    {
        return SidebarRules::storyTileCount(loading, storyCount);
    }
    Q_INVOKABLE bool showsStoryError(const QString &error, int storyCount) const
    {
        return SidebarRules::showsStoryError(error, storyCount);
    }
};
