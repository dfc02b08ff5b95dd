import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Stories

// A layered story frame: NativeStoryView draws it, and one focusable item
// lies over each poll option, link chip and the mute toggle, placed by the
// renderer's layout (so a turned or scaled layer takes presses where it is
// drawn). Tab moves between them; Enter and Space press them.
Item {
    id: root

    property alias document: view.document
    property alias api: view.api
    property alias sessionToken: view.sessionToken
    property alias notices: view.notices
    property alias showControls: view.showControls
    property alias playMusic: view.playMusic
    property alias musicRevision: view.musicRevision
    readonly property alias view: view

    clip: true

    NativeStoryView {
        id: view
        objectName: "nativeStoryView"
        anchors.fill: parent
    }

    Repeater {
        objectName: "storyTargets"
        // One delegate per place; each reads its entry, so a vote that only
        // changes what is enabled keeps the focus where it is.
        model: view.targets.length

        delegate: Item {
            id: target

            required property int index
            readonly property var entry: view.targets[index] ?? ({})
            readonly property bool isMute: entry.kind === "mute"

            function press() {
                if (!enabled)
                    return;
                if (entry.kind === "poll")
                    view.vote(entry.option);
                else if (entry.kind === "link")
                    view.openLink(entry.layer);
                else
                    view.toggleMute();
            }

            objectName: "storyTarget_" + entry.kind + "_" + entry.layer + "_" + entry.option
            width: entry.width ?? 0
            height: entry.height ?? 0
            enabled: entry.enabled ?? false
            activeFocusOnTab: enabled
            transform: Matrix4x4 {
                matrix: target.entry.matrix ?? Qt.matrix4x4()
            }

            Accessible.role: Accessible.Button
            Accessible.name: isMute ? (view.muted ? "Unmute" : "Mute") : (entry.text ?? "")
            Accessible.onPressAction: target.press()

            Keys.onReturnPressed: target.press()
            Keys.onEnterPressed: target.press()
            Keys.onSpacePressed: target.press()

            TapHandler {
                onTapped: target.press()
            }
            HoverHandler {
                id: hover
                cursorShape: target.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            }

            Rectangle {
                objectName: "storyTargetFocus"
                anchors.fill: parent
                anchors.margins: -3
                radius: target.isMute ? width / 2 : 12
                color: "transparent"
                border.width: 2
                border.color: "white"
                visible: target.activeFocus
            }

            ToolTip.visible: isMute && hover.hovered
            ToolTip.delay: Theme.tooltipDelay
            ToolTip.text: view.muted ? "Unmute" : "Mute"
        }
    }
}
