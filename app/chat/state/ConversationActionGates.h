#pragma once

#include "chat/model/AppCapabilities.h"
#include "chat/model/ConversationThread.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Which of the conversation pane's actions the server offers: an action that
// is not offered has no control at all. Only the capability's boolean true
// counts (AppCapabilities::isEnabled).
class ConversationActionGates
{
    Q_GADGET
    QML_VALUE_TYPE(conversationActionGates)
    Q_PROPERTY(bool reply MEMBER reply CONSTANT)
    Q_PROPERTY(bool pin MEMBER pin CONSTANT)
    Q_PROPERTY(bool unpin MEMBER unpin CONSTANT)
    Q_PROPERTY(bool groupMembers MEMBER groupMembers CONSTANT)
    Q_PROPERTY(bool pagesInbox MEMBER pagesInbox CONSTANT)
    Q_PROPERTY(bool storyManager MEMBER storyManager CONSTANT)

public:
    bool reply = false; // "native"
    bool pin = false; // "native"
    bool unpin = false; // "native"
    bool groupMembers = false; // "native", with an open group conversation
    bool pagesInbox = false; // "pages"
    bool storyManager = false; // "story_archive" or "story_highlights"

    static ConversationActionGates of(
        const AppCapabilities &capabilities, const std::optional<ConversationThread> &thread)
    {
        const bool native = capabilities.isEnabled(QStringLiteral("native"));
        ConversationActionGates gates;
        gates.reply = native;
        gates.pin = native;
        gates.unpin = native;
        gates.groupMembers = native && thread && thread->multipleRecipients();
        gates.pagesInbox = capabilities.isEnabled(QStringLiteral("pages"));
        gates.storyManager = capabilities.isEnabled(QStringLiteral("story_archive"))
            || capabilities.isEnabled(QStringLiteral("story_highlights"));
        return gates;
    }

    bool operator==(const ConversationActionGates &) const = default;
};
