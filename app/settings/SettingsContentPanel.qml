import QtQuick
import QtQuick.Controls
import Parlohaus.Core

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

    ScrollBar.vertical: ScrollBar {
        policy: panel.contentHeight > panel.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }
}
