#pragma once

#include "workspace/WorkspaceController.h"

// The conversation menu's group members entry: the group members dialog over
// the window for the open group, with the workspace's chat client and the
// session token. It completes when the dialog has closed.
WorkspaceController::PanelOpener groupMembersOpener(WorkspaceController *workspace);
