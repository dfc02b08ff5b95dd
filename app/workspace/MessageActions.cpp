/*
 * Links the message menu to the workspace. setWorkspace() or setTargets() chooses the state that
 * carries out the actions and the place for notices, and both go through follow(), which turns
 * that state's changes into the single changed signal. The getters read the followed state afresh
 * and return empty values without one. choose() tests its conditions again when the choice
 * arrives, whatever the menu offered when it opened.
 */
#include "workspace/MessageActions.h"

#include "chat/state/HomeShellState.h"
#include "i18n/AppTranslations.h"
#include "workspace/MessageBubbleRules.h"
#include "workspace/WorkspaceController.h"

MessageActions::MessageActions(QObject *parent) : QObject(parent)
{ }

void MessageActions::setWorkspace(WorkspaceController *workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    m_notices = workspace;
    follow(workspace ? workspace->state() : nullptr);
}

void MessageActions::setTargets(HomeShellState *state, NoticePresenter *notices)
{
    m_notices = notices;
    follow(state);
}

void MessageActions::follow(HomeShellState *state)
{
    // The old state is dropped first, otherwise its changes would still arrive, and following the
    // same state again would report each change twice.
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (state) {
        for (const auto signal : {&HomeShellState::reactionTypesChanged, &HomeShellState::capabilitiesChanged,
                 &HomeShellState::userChanged}) {
            connect(state, signal, this, &MessageActions::changed);
        }
    }
    // Also sent when the state is gone, so the bindings fall back to empty values.
    emit changed();
}

QVariantList MessageActions::reactionTypes() const
{
    QVariantList list;
    if (m_state) {
        for (const ReactionType &type : m_state->reactionTypes())
            list.append(QVariant::fromValue(type));
    }
    return list;
}

QVariantMap MessageActions::labels() const
{
    return m_state ? m_state->actionLabels() : QVariantMap();
}

bool MessageActions::canReplyOrPin() const
{
    return m_state && m_state->capabilities().isEnabled(QStringLiteral("native"));
}

QString MessageActions::currentUserId() const
{
    return m_state ? m_state->currentUserId() : QString();
}

bool MessageActions::isOwn(const ChatMessage &message) const
{
    const QString me = currentUserId();
    // Without a known user no message counts as own, not even one whose user id is empty too.
    return !me.isEmpty() && message.userId() == me;
}

void MessageActions::choose(const ChatMessage &message, int action, const QString &reactionKey)
{
    // Applies to every action, copying included, though that one doesn't use the state.
    if (!m_state)
        return;
    switch (action) {
    case React:
        // An empty key is refused even if the lookup returns a type for it.
        if (const auto type = BubbleRules::reactionTypeFor(reactionKey, m_state->reactionTypes());
            type && !reactionKey.isEmpty()) {
            m_state->startToggleReaction(message, *type);
        }
        break;
    case Reply:
        if (canReplyOrPin())
            m_state->chooseReply(message);
        break;
    case Pin:
        if (canReplyOrPin())
            m_state->startPinMessage(message);
        break;
    case Copy:
        // The notice depends on the copy's result, so it doesn't appear when nothing was copied.
        if (BubbleRules::copyToClipboard(message) && m_notices)
            m_notices->showNotice(translate(QStringLiteral("message_copied")), NoticeDurations::standardMs, {});
        break;
    case Edit:
        if (BubbleRules::canEdit(message, isOwn(message)))
            m_state->startEditing(message);
        break;
    case Delete:
        if (BubbleRules::canDelete(isOwn(message)))
            m_state->startDeleteMessage(message);
        break;
    default:
        break;
    }
}
