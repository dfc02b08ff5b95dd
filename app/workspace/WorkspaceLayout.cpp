/*
 * Turns the width inside the frame and a few workspace flags into the columns to show and their
 * widths. The width first picks the metrics, then the section and flags decide visibility, and the
 * remaining pixels go to the main pane. It keeps no state, so equal input gives an equal layout.
 */
#include "workspace/WorkspaceLayout.h"

#include "chat/state/HomeShellState.h"

#include <algorithm>

using Section = HomeShellState::WorkspaceSection;

WorkspaceLayoutMetrics WorkspaceLayoutMetrics::forWidth(double w)
{
    WorkspaceLayoutMetrics m;
    m.railWidth = w >= 1240 ? expandedRailWidth : compactRailWidth;
    m.listWidth = w >= 1500 ? 336 : w >= 1180 ? 312 : 288;
    m.infoWidth = w >= 1600 ? 304 : 288;
    // With these widths 1320 is the deciding limit: 1320 - 208 - 312 - 288 - 3 leaves 509, already
    // above 420.
    m.infoPanelDocks = w >= 1320 && w - m.railWidth - m.listWidth - m.infoWidth - 3 * dividerWidth >= 420;
    return m;
}

WorkspaceLayout layoutWorkspace(const WorkspaceLayoutInput &in)
{
    WorkspaceLayout out;
    out.metrics = WorkspaceLayoutMetrics::forWidth(in.innerWidth);
    const auto section = Section(in.section);
    out.chatsOrContacts = section == Section::chats || section == Section::contacts;
    out.singlePane = out.chatsOrContacts && in.innerWidth < 960;

    if (out.singlePane)
        out.showList = in.listRequested || !in.selected;
    else if (out.chatsOrContacts)
        out.showList = true;
    else
        out.showList = section == Section::calls && in.innerWidth >= 980;
    out.showMain = out.singlePane ? !out.showList : true;
    out.showInfo
        = out.chatsOrContacts && out.metrics.infoPanelDocks && in.infoPanelOpen && in.hasThread && out.showMain;

    const double divider = WorkspaceLayoutMetrics::dividerWidth;
    // For chats at 1320 with all columns, rest is 1111 and the main pane gets 1111 - 313 - 289 =
    // 509.
    const double rest = std::max(0.0, in.innerWidth - out.metrics.railWidth - divider);
    if (out.showList)
        out.listWidth = out.showMain ? out.metrics.listWidth : rest;
    if (out.showMain) {
        double main = rest;
        if (out.showList)
            main -= out.listWidth + divider;
        if (out.showInfo)
            main -= divider + out.metrics.infoWidth;
        out.mainWidth = std::max(0.0, main);
    }
    return out;
}

int workspaceFramePadding(double availableWidth)
{
    return availableWidth >= 760 ? 16 : 8;
}
