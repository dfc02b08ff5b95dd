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

    property alias document: storyView.document
    property alias api: storyView.api
    property alias sessionToken: storyView.sessionToken
    property alias notices: storyView.notices
    property alias showControls: storyView.showControls
    property alias playMusic: storyView.playMusic
    property alias musicRevision: storyView.musicRevision
    property alias cornerRadius: storyView.cornerRadius
    readonly property alias view: storyView

    clip: true

    NativeStoryView {
        id: storyView
        objectName: "nativeStoryView"
        anchors.fill: parent
    }

    Repeater {
        objectName: "storyTargets"
        // One delegate per place; each reads its entry, so a vote that only
        // changes what is enabled keeps the focus where it is.
        model: storyView.targets.length

        delegate: Item {
            id: target

            required property int index
            readonly property var entry: root.view.targets[index] ?? ({}) // qmllint disable unqualified
            readonly property bool isMute: entry.kind === "mute"

            function press() {
                if (!enabled)
                    return;
                if (entry.kind === "poll")
                    root.view.vote(entry.option);
                else if (entry.kind === "link")
                    root.view.openLink(entry.layer);
                else
                    root.view.toggleMute();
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
            Accessible.name: isMute ? (root.view.muted ? "Unmute" : "Mute") : (entry.text ?? "") // qmllint disable unqualified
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
            ToolTip.text: root.view.muted ? "Unmute" : "Mute" // qmllint disable unqualified
        }
    }
}
