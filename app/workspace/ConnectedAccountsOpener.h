#pragma once

#include "workspace/WorkspaceController.h"

class AuthController;

// The app menu's "accounts" entry: the connected-accounts dialog over the
// window, for the session controller. After a switch the dialog asks the
// workspace to reload for the new session.
WorkspaceController::AccountsDialogOpener connectedAccountsOpener(AuthController *auth);
