import QtQuick
import QtQuick.Controls

// A vertically scrolling list that holds the section's content.
Flickable {
    id: panel

    default property alias content: column.data

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: panel.width
        spacing: 14
    }

    // Keeps the item the keyboard moves to on screen.
    function reveal(target) {
        let inside = target;
        while (inside && inside !== column)
            inside = inside.parent;
        if (!inside)
            return;
        const top = target.mapToItem(column, 0, 0).y;
        if (top < panel.contentY)
            panel.contentY = Math.max(0, top - 12);
        else if (top + target.height > panel.contentY + panel.height)
            panel.contentY = Math.min(Math.max(0, panel.contentHeight - panel.height), top + target.height - panel.height + 12);
    }

    Connections {
        target: panel.Window.window
        function onActiveFocusItemChanged() {
            panel.reveal(panel.Window.activeFocusItem);
        }
    }

    ScrollBar.vertical: ScrollBar {
        policy: panel.contentHeight > panel.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }
}
