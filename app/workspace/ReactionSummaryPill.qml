import QtQuick
import Parlohaus.Core
import Parlohaus.Workspace

// The reactions under a bubble: up to three of them and the total, in a
// rounded pill; a click opens the message menu at the pill.
Rectangle {
    id: pill
    objectName: "reactionPill"

    property var keys: []
    property string countText
    property bool mine
    property bool reacted
    property var reactionTypes: []
    property color mutedColor: Tones.muted

    signal tapped

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 26
    radius: height / 2
    color: pill.mine ? WorkspaceRules.withAlpha(Theme.brand, pill.reacted ? 0.2 : 0.12) : WorkspaceRules.withAlpha("white", 0.96)
    border.width: 1
    border.color: pill.reacted ? WorkspaceRules.withAlpha(Theme.brand, 0.35) : WorkspaceRules.withAlpha(pill.mutedColor, 0.3)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5

        ReactionEmojiStack {
            anchors.verticalCenter: parent.verticalCenter
            keys: pill.keys
            reactionTypes: pill.reactionTypes
        }
        Text {
            objectName: "reactionPillCount"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.countText
            textFormat: Text.PlainText
            color: pill.reacted ? Theme.brand : pill.mutedColor
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Bold
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: pill.tapped()
    }
}
