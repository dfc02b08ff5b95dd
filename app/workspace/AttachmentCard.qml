import QtQuick
import Parlohaus.Core
import Parlohaus.Workspace

// A file or media that opens outside the app: a card tinted with the colour,
// the icon, and the title above the subtitle. It is also what a video or
// voice note shows in place of its player.
Rectangle {
    id: card
    objectName: "attachmentCard"

    property string glyph: "document"
    property string title
    property string subtitle
    property color tint: Tones.muted
    // The card's colour on own bubbles (the title follows it).
    property color titleColor: Tones.title

    signal tapped

    implicitWidth: 260
    implicitHeight: 60
    radius: 12
    color: WorkspaceRules.withAlpha(card.tint, hover.hovered ? 0.16 : 0.1)
    border.width: 1
    border.color: WorkspaceRules.withAlpha(card.tint, 0.3)
    activeFocusOnTab: false

    WorkspaceIcon {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        glyph: card.glyph
        size: 26
        color: card.tint
    }

    Column {
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            objectName: "attachmentCardTitle"
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: card.titleColor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMedium.pixelSize
            font.weight: Font.Bold
        }
        Text {
            objectName: "attachmentCardSubtitle"
            width: parent.width
            visible: text !== ""
            text: card.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: card.tint
            font: Theme.bodySmall
        }
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: card.tapped()
    }
}
