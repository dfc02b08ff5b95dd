/*
 * Opens the connected-accounts dialog in a workspace and looks after the state object behind it.
 * The returned opener starts a coroutine that creates the state, waits while the modal is open,
 * then tells the state it is closed and schedules its deletion. The controllers are held through
 * QPointer because either may be destroyed while the dialog is open.
 */
#include "workspace/ConnectedAccountsOpener.h"

#include "auth/AuthController.h"
#include "auth/ConnectedAccountsDialogState.h"
#include "core/DetachedTask.h"

#include <QQmlEngine>

namespace {

const QUrl kDialog(QStringLiteral("qrc:/qt/qml/Parlohaus/Auth/ConnectedAccountsDialog.qml"));

QCoro::Task<void> openConnectedAccounts(QPointer<AuthController> auth, QPointer<WorkspaceController> workspace)
{
    if (!auth || !workspace || workspace->disposed())
        co_return;
    // Checked again here because the workspace may have ended since the dialog opened.
    auto reload = [workspace] {
        if (workspace && !workspace->disposed())
            startDetached(workspace->state()->reloadWorkspace(), QStringLiteral("workspace:reload"));
    };
    QPointer<ConnectedAccountsDialogState> state
        = new ConnectedAccountsDialogState(auth.data(), std::move(reload), workspace.data());
    // Keeps the QML engine from garbage-collecting the state, which this coroutine deletes after
    // the dialog.
    QQmlEngine::setObjectOwnership(state.data(), QQmlEngine::CppOwnership);
    co_await workspace->openModal(
        kDialog, QVariantMap{{QStringLiteral("dialogState"), QVariant::fromValue(state.data())}});
    // Closed in any way (also when the workspace ended): work still running
    // finishes unseen.
    if (state) {
        state->dialogClosed();
        state->deleteLater();
    }
}

} // namespace

WorkspaceController::AccountsDialogOpener connectedAccountsOpener(AuthController *auth)
{
    return [auth = QPointer<AuthController>(auth)](WorkspaceController *workspace) {
        return openConnectedAccounts(auth, QPointer<WorkspaceController>(workspace));
    };
}
