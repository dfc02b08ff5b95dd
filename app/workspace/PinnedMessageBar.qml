import QtQuick
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat
import Parlohaus.I18n

// The pinned message above the list: a pin, its preview on one line, and the
// unpin button (disabled when the server does not offer unpinning).
Rectangle {
    id: bar
    objectName: "pinnedBar"

    required property HomeShellState shellState

    implicitHeight: 44
    color: Tones.field

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 12
        spacing: 10

        WorkspaceIcon {
            glyph: "pin"
            size: 18
            color: Theme.brand
        }
        ElidedEmojiText {
            objectName: "pinnedBarText"
            Layout.fillWidth: true
            plainText: bar.shellState.openThread.pinnedMessage.previewText
            font: Theme.bodyMedium
        }
        ToolbarIconButton {
            objectName: "pinnedBarUnpin"
            iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/close.svg"
            tooltip: (I18n.languageCode, PaneRules.labelFor(bar.shellState.actionLabels, "unpin", "desktop_unpin"))
            pressAction: bar.shellState.actionGates.unpin ? () => bar.shellState.startUnpinMessage() : null
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Tones.border
    }
}
