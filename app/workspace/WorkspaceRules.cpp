/*
 * Turns raw workspace values into what the window shows: translated previews and times, dialog
 * rows and answers, file filters, labels and sidebar visibility. The functions hold no changing
 * state of their own; translations and palette colours are looked up on each call. Text that
 * matches no known phrase is handed back as it came, so new wording still shows, untranslated. The
 * QML class at the end forwards to these rules and to the current palette.
 */
#include "workspace/WorkspaceRules.h"

#include "core/AppPalette.h"
#include "i18n/AppTranslations.h"

#include <QHash>
#include <QRegularExpression>

namespace WorkspaceText {

// Zero and negative counts give an empty text; 99 stays "99" and 100 becomes "99+".
QString navBadgeText(int unreadCount)
{
    if (unreadCount <= 0)
        return QString();
    return unreadCount < 100 ? QString::number(unreadCount) : QStringLiteral("99+");
}

QString shownPreview(const QString &subtitle)
{
    // The patterns are built once and anchored at both ends, so a preview that merely contains
    // such a phrase is left alone. The dot stops at line breaks, so a reply with a break inside
    // its message does not match either.
    static const QRegularExpression reacted(
        QStringLiteral("^Reacted\\s+(.+?)\\s+to a story$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression replied(
        QStringLiteral("^Replied to a story:\\s*(.+)$"), QRegularExpression::CaseInsensitiveOption);
    const QString text = subtitle.trimmed();
    if (const QRegularExpressionMatch m = reacted.match(text); m.hasMatch()) {
        return translateWithParams(
            QStringLiteral("reacted_to_story_preview"), {{QStringLiteral("reaction"), m.captured(1).trimmed()}});
    }
    if (const QRegularExpressionMatch m = replied.match(text); m.hasMatch()) {
        return translateWithParams(QStringLiteral("replied_to_story_with_message_preview"),
            {{QStringLiteral("message"), m.captured(1).trimmed()}});
    }
    // Reached for the bare phrase only: with a colon but no message the text matches neither the
    // pattern above nor this comparison, and is shown unchanged.
    if (text.compare(QLatin1String("replied to a story"), Qt::CaseInsensitive) == 0)
        return translate(QStringLiteral("replied_to_story_preview"));
    if (text.compare(QLatin1String("no messages yet"), Qt::CaseInsensitive) == 0)
        return translate(QStringLiteral("no_messages_yet"));
    return subtitle;
}

QString shownTime(const QString &time)
{
    static const QRegularExpression ago(QStringLiteral("^(\\d+)\\s+(second|seconds|minute|minutes|hour|hours|day|days|"
                                                       "week|weeks|month|months|year|years)\\s+ago$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = time.trimmed();
    if (trimmed.isEmpty())
        return time;
    const QString lower = trimmed.toLower();
    if (lower == QLatin1String("just now") || lower == QLatin1String("now") || lower == QLatin1String("seconds ago"))
        return translate(QStringLiteral("time_just_now"));
    const QRegularExpressionMatch m = ago.match(trimmed);
    if (!m.hasMatch())
        return time;
    // The unit becomes part of the key, so it must be lower case: "3 Hours ago" gives
    // time_hours_ago with count 3, while "1 hour ago" gives time_hour_ago.
    QString unit = m.captured(2).toLower();
    // Seconds have one key for both forms.
    if (unit == QLatin1String("second"))
        unit = QStringLiteral("seconds");
    return translateWithParams(QStringLiteral("time_%1_ago").arg(unit), {{QStringLiteral("count"), m.captured(1)}});
}

QString formatPlaybackTime(qint64 milliseconds)
{
    // Negative positions count as zero and part seconds are dropped: 61500 ms gives "01:01".
    // Minutes do not roll over into hours, so one hour reads "60:00".
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QStringList fileNameFilters(ChatFileType type)
{
    switch (type) {
    case ChatFileType::image:
        return {QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic)")};
    case ChatFileType::video:
        return {QStringLiteral("Videos (*.mp4 *.mov *.m4v *.webm *.mkv *.avi)")};
    case ChatFileType::gif:
        return {QStringLiteral("GIF images (*.gif)")};
    // Leaves the switch for the unrestricted filter below, which also catches a value outside the
    // enum.
    case ChatFileType::any:
        break;
    }
    return {QStringLiteral("All files (*)")};
}

QString reportDialogTitle(const QString &conversationName)
{
    return QStringLiteral("Report ") + conversationName;
}

// Rows keep the order of the choices. Each row's target is the index of the first choice with the
// same category id: ids 5, 7, 5 give targets 0, 1, 0.
QVariantList reportDialogChoices(const QList<ReportChoice> &choices)
{
    QVariantList items;
    QHash<qint64, int> firstById;
    for (int i = 0; i < choices.size(); ++i) {
        const ReportCategory &category = choices.at(i).category;
        const int target = firstById.value(category.id(), i);
        // For a repeated id this writes the same index back, so the first occurrence stays the
        // target.
        firstById.insert(category.id(), target);
        items.append(QVariantMap{{QStringLiteral("id"), category.id()}, {QStringLiteral("label"), choices.at(i).label},
            {QStringLiteral("description"), category.description().trimmed()}, {QStringLiteral("target"), target}});
    }
    return items;
}

std::optional<ReportChoiceResult> reportDialogAnswer(const QVariant &answer)
{
    // An invalid answer, as from a dismissed dialog, converts to an empty map; the missing id then
    // fails to convert and the result is no report. An id below 1 is refused the same way, whereas
    // an empty reason is accepted.
    const QVariantMap map = answer.toMap();
    bool ok = false;
    const qint64 categoryId = map.value(QStringLiteral("categoryId")).toLongLong(&ok);
    if (!ok || categoryId < 1)
        return std::nullopt;
    return ReportChoiceResult{categoryId, map.value(QStringLiteral("reason")).toString().trimmed()};
}

QStringList localPaths(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        // Remote URLs are skipped, so the result can be shorter than the input, or empty.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

QString filterTabText(const QString &label)
{
    // The trimmed lower-case label is used only for matching; "archived" shares the translation of
    // "archive".
    const QString key = label.trimmed().toLower();
    if (key == QLatin1String("all") || key == QLatin1String("unread") || key == QLatin1String("pinned"))
        return translate(key);
    if (key == QLatin1String("archive") || key == QLatin1String("archived"))
        return translate(QStringLiteral("archive"));
    return label;
}

QStringList emptyListTexts(const QString &filterLabel)
{
    const QString key = filterLabel.trimmed().toLower();
    // The returned list has a fixed order, the title first and the explanation second.
    const auto pair = [](const char *title, const char *text) {
        return QStringList{translate(QString::fromLatin1(title)), translate(QString::fromLatin1(text))};
    };
    if (key == QLatin1String("unread"))
        return pair("no_unread_conversations", "unread_conversations_empty");
    if (key == QLatin1String("pinned"))
        return pair("no_pinned_conversations", "pinned_conversations_empty");
    if (key == QLatin1String("archive"))
        return pair("no_archived_conversations", "archived_conversations_empty");
    return pair("no_conversations_yet", "conversations_empty");
}

QString callRowName(const ChatCallHistoryEntry &entry)
{
    return entry.counterparty().displayName();
}

QString callRowTime(const ChatCallHistoryEntry &entry)
{
    // The relative time wins; the plain time is used only when it is empty.
    return entry.timeAgo().isEmpty() ? entry.time() : entry.timeAgo();
}

QString accountCardName(bool hasSession, const QString &userName)
{
    return hasSession ? userName : QStringLiteral("Unknown user");
}

QString ownStoryName(const QString &userName)
{
    // A name of spaces counts as missing, but a real name is returned untrimmed.
    return userName.trimmed().isEmpty() ? translate(QStringLiteral("you")) : userName;
}

QString storyTileLabel(bool own, const QString &displayName)
{
    return own ? translate(QStringLiteral("my_story")) : displayName;
}

QString searchShortcutHint(bool macOS)
{
    return macOS ? QStringLiteral("⌘ K") : QStringLiteral("Ctrl K");
}

bool storyRingBright(bool own, bool unviewed)
{
    // The member's own story never gets the bright ring, even when unviewed.
    return unviewed && !own;
}

} // namespace WorkspaceText

namespace SidebarRules {

bool showsStoryStrip(bool chats, double columnHeight)
{
    // The comparison is strict: exactly 520 left after the padding hides the strip.
    return chats && columnHeight - columnPadding > 520;
}

int storyTileCount(bool loading, int storyCount)
{
    // Three extra tiles stand in only while the first stories load, giving 4 in all. A reload with
    // 5 stories present keeps 6, so the strip does not shrink.
    return 1 + (loading && storyCount == 0 ? 3 : storyCount);
}

bool showsStoryError(const QString &error, int storyCount)
{
    // A failed reload stays silent while earlier stories can still be shown.
    return !error.isEmpty() && storyCount == 0;
}

} // namespace SidebarRules

// The platform is settled when the program is built, not at run time.
QString WorkspaceRulesQml::searchShortcutHint() const
{
#ifdef Q_OS_MACOS
    return WorkspaceText::searchShortcutHint(true);
#else
    return WorkspaceText::searchShortcutHint(false);
#endif
}

QColor WorkspaceRulesQml::palettePrimary() const
{
    return AppPalette::current().primary;
}

QColor WorkspaceRulesQml::paletteSecondary() const
{
    return AppPalette::current().secondary;
}

QColor WorkspaceRulesQml::paletteAccent() const
{
    return AppPalette::current().accent;
}
