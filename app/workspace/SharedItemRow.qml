import QtQuick
import Parlohaus.Core
import Parlohaus.Workspace

// A shared file or link: a tinted tile with the icon, the title above the
// subtitle, and a download button when the item can be downloaded.
Rectangle {
    id: row
    objectName: "sharedItemRow"

    property string glyph
    property color tint
    property string title
    property string subtitle
    property bool tappable: false
    property bool downloadable: false

    signal tapped
    signal download

    implicitHeight: Math.max(56, texts.implicitHeight + 16)
    radius: 12
    color: hover.hovered && row.tappable ? Theme.hoverTint : "transparent"

    Rectangle {
        id: tile
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 10
        color: WorkspaceRules.withAlpha(row.tint, 0.14)

        WorkspaceIcon {
            anchors.centerIn: parent
            glyph: row.glyph
            color: row.tint
        }
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 10
        anchors.right: downloadButton.visible ? downloadButton.left : parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            objectName: "sharedItemTitle"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: row.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Tones.title
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMedium.pixelSize
            font.weight: Font.Bold
        }
        Text {
            objectName: "sharedItemSubtitle"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: row.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Tones.muted
            font: Theme.bodySmall
        }
    }
    ToolbarIconButton {
        id: downloadButton
        objectName: "sharedItemDownload"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: row.downloadable
        iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/download.svg"
        tooltip: "Download"
        pressAction: () => row.download()
    }
    HoverHandler {
        id: hover
        cursorShape: row.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        enabled: row.tappable
        onTapped: row.tapped()
    }
}
