import QtQuick
import Parlohaus.Core
import Parlohaus.Workspace

// What a voice note or a video shows when it cannot be played: a card
// tinted with the colour, the icon, the title above the subtitle; a tap
// opens the media outside the app.
Rectangle {
    id: card
    objectName: "mediaFallbackCard"

    property string glyph: "file"
    property string title
    property string subtitle
    property color tint: Tones.muted

    signal tapped

    implicitWidth: 260
    implicitHeight: 60
    radius: 12
    color: WorkspaceRules.withAlpha(card.tint, hover.hovered ? 0.16 : 0.1)
    border.width: 1
    border.color: WorkspaceRules.withAlpha(card.tint, 0.3)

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
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: card.tint
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMedium.pixelSize
            font.weight: Font.Bold
        }
        Text {
            width: parent.width
            text: card.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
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
