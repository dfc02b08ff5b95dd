/*
 * Opens the group members dialog as a modal of the workspace and answers the dialog's own
 * questions through further modals. The returned opener starts a coroutine that creates the panel
 * state, starts its first load, waits for the modal to end and then closes the state. The
 * coroutine's frame owns the prompts and the state only borrows them, so the state must be closed
 * before the frame ends.
 */
#include "workspace/GroupMembersOpener.h"

#include "workspace/GroupMembersPanelState.h"

#include <QQmlEngine>

#include <memory>

namespace {

const QUrl kPanel(QStringLiteral("qrc:/qt/qml/Parlohaus/Workspace/GroupMembersPanel.qml"));
const QUrl kChooser(QStringLiteral("qrc:/qt/qml/Parlohaus/Workspace/OptionChooserDialog.qml"));

// The dialog's questions as modal views over it. Nothing here is touched
// after a wait: the dialog may have closed and taken this object with it.
class WindowPrompts : public GroupMembersPrompts
{
public:
    explicit WindowPrompts(QPointer<WorkspaceController> workspace) : m_workspace(std::move(workspace)) { }

    QCoro::Task<bool> confirmRemoval(QString title, QString confirmLabel) override
    {
        const QPointer<WorkspaceController> workspace = m_workspace;
        if (!workspace)
            co_return false;
        co_return co_await workspace->confirm(ConfirmationRequest{.title = title, .confirmLabel = confirmLabel});
    }

    QCoro::Task<std::optional<int>> chooseOption(QString title, QStringList options) override
    {
        const QPointer<WorkspaceController> workspace = m_workspace;
        if (!workspace)
            co_return std::nullopt;
        const QVariant answer = co_await workspace->openModal(
            kChooser, QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("options"), options}});
        bool ok = false;
        const int row = answer.toInt(&ok);
        // An answer that does not convert gives 0 as its number, so ok has to decide: without it a
        // chooser closed without a choice would read as the first option. An answer of 2 gives row
        // 2, and -1 gives none.
        co_return ok &&answer.isValid() && row >= 0 ? std::optional<int>(row) : std::nullopt;
    }

private:
    QPointer<WorkspaceController> m_workspace;
};

QCoro::Task<void> openGroupMembers(
    QPointer<WorkspaceController> workspace, QString token, std::optional<ConversationThread> thread)
{
    if (!workspace || workspace->disposed() || !thread)
        co_return;
    const auto prompts = std::make_unique<WindowPrompts>(workspace);
    HomeShellState *shell = workspace->state();
    // The workspace is the parent and may delete the state during the wait, hence the QPointer.
    QPointer<GroupMembersPanelState> state = new GroupMembersPanelState(
        shell->chatApi(), std::move(token), *thread, shell->capabilities(), prompts.get(), workspace.data());
    QQmlEngine::setObjectOwnership(state.data(), QQmlEngine::CppOwnership);
    state->start();
    co_await workspace->openModal(
        kPanel, QVariantMap{{QStringLiteral("panelState"), QVariant::fromValue(state.data())}});
    // Closed in any way (also when the workspace ended): work still running
    // finishes unseen.
    if (state) {
        // Closing comes first so that flows resuming before the deferred delete stop there, and do
        // not use the prompts, which end with this function.
        state->close();
        state->deleteLater();
    }
}

} // namespace

WorkspaceController::PanelOpener groupMembersOpener(WorkspaceController *workspace)
{
    return [workspace = QPointer<WorkspaceController>(workspace)](
               QString token, std::optional<ConversationThread> thread) {
        // The coroutine gets its own copy of the pointer, so an open dialog does not depend on
        // this lambda staying alive.
        return openGroupMembers(workspace, std::move(token), std::move(thread));
    };
}
