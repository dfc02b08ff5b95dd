#pragma once

// The widths of the workspace's columns, from the width inside the frame.
struct WorkspaceLayoutMetrics
{
    int railWidth = 72; // 208 expanded
    int listWidth = 288;
    int infoWidth = 288;
    // The contact info panel fits as a fourth column.
    bool infoPanelDocks = false;

    bool compactRail() const { return railWidth < expandedRailWidth; }
    bool operator==(const WorkspaceLayoutMetrics &) const = default;

    static constexpr int expandedRailWidth = 208;
    static constexpr int compactRailWidth = 72;
    // A 1 px divider between columns.
    static constexpr int dividerWidth = 1;

    static WorkspaceLayoutMetrics forWidth(double innerWidth);
};

// What the layout reads of the workspace state.
struct WorkspaceLayoutInput
{
    double innerWidth = 0; // the window less the frame's padding on both sides
    int section = 0; // HomeShellState::WorkspaceSection
    bool hasThread = false; // a conversation is open
    bool selected = false; // a thread, or a conversation or user id that is not blank
    bool listRequested = false;
    bool infoPanelOpen = true;
};

// Which columns show, and how wide: the rail, then the list column, the main
// pane and the docked info panel, with a divider between neighbours.
struct WorkspaceLayout
{
    WorkspaceLayoutMetrics metrics;
    bool chatsOrContacts = false;
    bool singlePane = false; // one of list and main pane at a time
    bool showList = false;
    bool showMain = false;
    bool showInfo = false;
    double listWidth = 0; // 0 when hidden
    double mainWidth = 0; // 0 when hidden

    bool operator==(const WorkspaceLayout &) const = default;
};

WorkspaceLayout layoutWorkspace(const WorkspaceLayoutInput &input);

// The padding between the window's edge and the frame's canvas.
int workspaceFramePadding(double availableWidth);
