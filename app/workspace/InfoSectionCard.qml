import QtQuick
import Parlohaus.Core
import Parlohaus.I18n

// A section of the contact panel: the title, the count and "See all" (in
// the brand colour when it can open, else faint and inert), then the content.
Column {
    id: card

    property string title
    property string count
    property bool showCount: count !== ""
    property bool seeAllEnabled: false
    default property alias content: holder.data

    signal seeAll

    spacing: 10

    Item {
        width: parent.width
        height: Math.max(titleText.implicitHeight, seeAllText.implicitHeight)

        Text {
            id: titleText
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: card.title
            textFormat: Text.PlainText
            color: Tones.title
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyLarge.pixelSize
            font.weight: Font.Bold
        }
        Text {
            objectName: "sectionCount"
            anchors.left: titleText.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: card.showCount
            text: card.count
            textFormat: Text.PlainText
            color: Tones.muted
            font: Theme.bodyMedium
        }
        Text {
            id: seeAllText
            objectName: "sectionSeeAll"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: card.showCount
            text: I18n.languageCode, qsTr("see_all")
            textFormat: Text.PlainText
            color: card.seeAllEnabled ? Theme.brand : Qt.rgba(Tones.muted.r, Tones.muted.g, Tones.muted.b, 0.55)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMedium.pixelSize
            font.weight: Font.Bold

            HoverHandler {
                enabled: card.seeAllEnabled
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                enabled: card.seeAllEnabled
                onTapped: card.seeAll()
            }
        }
    }
    Item {
        id: holder
        width: parent.width
        height: childrenRect.height
    }
}
