import QtQuick
import Parlohaus.Workspace

// Up to three reactions drawn as overlapping white discs, each later one
// above the earlier ones.
Item {
    id: stack

    property var keys: []
    property var reactionTypes: []

    readonly property var shownKeys: BubbleRules.stackKeys(stack.keys)

    width: 18 + 12 * Math.max(0, stack.shownKeys.length - 1)
    height: 18

    Repeater {
        model: stack.shownKeys

        delegate: Rectangle {
            id: disc

            required property int index
            required property string modelData

            x: 12 * disc.index
            z: disc.index
            width: 18
            height: 18
            radius: 9
            color: "white"

            ReactionIcon {
                anchors.centerIn: parent
                size: 16
                key: disc.modelData
                type: BubbleRules.reactionTypeFor(disc.modelData, stack.reactionTypes) // qmllint disable unqualified
            }
        }
    }
}
