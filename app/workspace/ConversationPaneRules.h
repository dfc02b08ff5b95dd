#pragma once

#include "chat/model/ChatMessage.h"
#include "chat/model/ConversationThread.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

// The conversation pane's rules: what its header, banners, list and menu show
// for the open conversation, each a function of what it shows.
namespace PaneRules {

// The header's controls by its own width (the pane's width less its insets).
struct HeaderLayout
{
    bool avatar = false; // from 340
    int avatarSize = 38; // 44 from 560
    int avatarGap = 9; // 12 from 560
    bool actions = false; // pin, audio and video from 440
    int gap = 6; // before each action and the menu: 8 from 620

    bool operator==(const HeaderLayout &) const = default;
};
HeaderLayout headerLayout(double width);

// A conversation with one person: not a group, and a peer's id.
bool isDirectConversation(const ConversationThread &thread);
// "Group conversation", "Online", the last-seen texts, else "Offline" (not translated).
QString presenceLabel(const ConversationThread &thread);
// Who is typing, else the presence; empty without a thread.
QString statusLine(const std::optional<ConversationThread> &thread);
// The title: the conversation's name, "Select a conversation" without one.
QString headerTitle(const std::optional<ConversationThread> &thread);
// The avatar's name: the conversation's name, the app's name without one.
QString avatarName(const std::optional<ConversationThread> &thread, const QString &appName);
// "Seen by …" under the list; empty when nobody has seen.
QString seenLine(const std::optional<ConversationThread> &thread);
// The editing banner's second line: the text, else the preview of what it holds.
QString editBannerText(const ChatMessage &message);
// The pane without a conversation and not loading: the error's title and
// text, else the "no conversation selected" texts.
QStringList emptyPaneTexts(const QString &errorText);
// The message list without messages: no thread, or an empty conversation.
QStringList emptyListTexts(bool hasThread);
// The list asks for older messages while they exist, none are loading and the
// top is nearer than 240 px.
inline constexpr double olderPageDistance = 240;
bool shouldLoadOlder(bool hasOlder, bool loadingOlder, double distanceFromTop);
// The header's pin button.
bool pinEnabled(const std::optional<ConversationThread> &thread, bool pinning);
// The call buttons (the header's and the contact panel's).
bool callEnabled(const std::optional<ConversationThread> &thread, bool callStarting, bool callsAvailable);
// The server's label for a key, else the translation of the fallback key.
QString labelFor(const QVariantMap &labels, const QString &key, const QString &fallbackKey);

} // namespace PaneRules

// The conversation menu's rules.
namespace MenuRules {

enum class Action { contactInfo, togglePin, toggleArchive, remove, group, pages, stories };

// Which dialogs the workspace offers: the server's gates and a registered panel.
struct Offered
{
    bool group = false;
    bool pages = false;
    bool stories = false;
};

// The button opens the menu with a thread, or without one for the dialogs.
bool canOpen(bool hasThread, const Offered &offered);
// Pin, archive and delete: a thread with a conversation id, nothing running.
bool actionsEnabled(const std::optional<ConversationThread> &thread, bool pinning, bool archiving, bool deleting);
// The entries in order, each a map of "action" (int), "label", "enabled",
// "busy" and "divider" (a divider before it).
QVariantList entries(const std::optional<ConversationThread> &thread, const Offered &offered, const QVariantMap &labels,
    bool pinning, bool archiving, bool deleting);

} // namespace MenuRules

// QML entry (singleton PaneRules). The thread arguments come with the flag of
// whether one is open (the state's openThread is empty without one).
class PaneRulesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PaneRules)
    QML_SINGLETON

public:
    static PaneRulesQml *create(QQmlEngine *, QJSEngine *) { return new PaneRulesQml; }

    // {avatar, avatarSize, avatarGap, actions, gap}
    Q_INVOKABLE QVariantMap headerLayout(double width) const;
    Q_INVOKABLE bool isDirectConversation(const ConversationThread &thread) const
    {
        return PaneRules::isDirectConversation(thread);
    }
    Q_INVOKABLE QString presenceLabel(const ConversationThread &thread) const
    {
        return PaneRules::presenceLabel(thread);
    }
    Q_INVOKABLE QString statusLine(bool hasThread, const ConversationThread &thread) const;
    Q_INVOKABLE QString headerTitle(bool hasThread, const ConversationThread &thread) const;
    Q_INVOKABLE QString avatarName(bool hasThread, const ConversationThread &thread, const QString &appName) const;
    Q_INVOKABLE QString seenLine(bool hasThread, const ConversationThread &thread) const;
    Q_INVOKABLE QString editBannerText(const ChatMessage &message) const { return PaneRules::editBannerText(message); }
    Q_INVOKABLE QStringList emptyPaneTexts(const QString &errorText) const
    {
        return PaneRules::emptyPaneTexts(errorText);
    }
    Q_INVOKABLE QStringList emptyListTexts(bool hasThread) const { return PaneRules::emptyListTexts(hasThread); }
    Q_INVOKABLE bool shouldLoadOlder(bool hasOlder, bool loadingOlder, double distanceFromTop) const
    {
        return PaneRules::shouldLoadOlder(hasOlder, loadingOlder, distanceFromTop);
    }
    Q_INVOKABLE bool pinEnabled(bool hasThread, const ConversationThread &thread, bool pinning) const;
    Q_INVOKABLE bool callEnabled(
        bool hasThread, const ConversationThread &thread, bool callStarting, bool callsAvailable) const;
    Q_INVOKABLE QString labelFor(const QVariantMap &labels, const QString &key, const QString &fallbackKey) const
    {
        return PaneRules::labelFor(labels, key, fallbackKey);
    }
    Q_INVOKABLE bool menuCanOpen(bool hasThread, bool group, bool pages, bool stories) const
    {
        return MenuRules::canOpen(hasThread, {group, pages, stories});
    }
    Q_INVOKABLE bool menuActionsEnabled(
        bool hasThread, const ConversationThread &thread, bool pinning, bool archiving, bool deleting) const;
    Q_INVOKABLE QVariantList menuEntries(bool hasThread, const ConversationThread &thread, bool group, bool pages,
        bool stories, const QVariantMap &labels, bool pinning, bool archiving, bool deleting) const;
};
