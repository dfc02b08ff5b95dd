import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace

// One entry of the sidebar: the avatar with the pin mark, the title and the
// time, the preview and the unread pill. It reads only its row's roles.
AbstractButton {
    id: row

    required property int index
    required property string entryKey
    required property string conversationId
    required property string userId
    required property string title
    required property string subtitle
    required property string time
    required property string picture
    required property bool isOnline
    required property bool isGroup
    required property bool isUnread
    required property bool isPinned
    required property color avatarColor
    property bool selected: false
    // The keyboard's current row while the list has the focus.
    property bool current: false

    objectName: "conversationRow-" + entryKey
    height: 68
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: title

    background: Rectangle {
        radius: 14
        color: row.selected ? Theme.brandTint : row.hovered ? Theme.hoverTint : "transparent"
        border.width: row.current ? 2 : 0
        border.color: Theme.brand

        Behavior on color {
            ColorAnimation {
                duration: 180
            }
        }
    }

    AppAvatar {
        id: avatar
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        size: 44
        name: row.title
        color: row.avatarColor
        online: row.isOnline
        isGroup: row.isGroup
        pictureUrl: row.picture

        // The pin mark on the avatar's lower end corner.
        Rectangle {
            objectName: "pinMark"
            visible: row.isPinned
            width: 18
            height: 18
            radius: 9
            color: Theme.brand
            border.color: Tones.canvas
            border.width: 2
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: -3
            anchors.bottomMargin: -3

            WorkspaceIcon {
                anchors.centerIn: parent
                // Loaded and tinted only where it shows.
                glyph: row.isPinned ? "pin" : ""
                size: 10
                color: "white"
            }
        }
    }

    ElidedEmojiText {
        id: titleText
        objectName: "rowTitle"
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: timeText.left
        anchors.rightMargin: 8
        anchors.bottom: parent.verticalCenter
        anchors.bottomMargin: 1
        plainText: row.title
        color: Tones.title
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.weight: row.isUnread ? Font.Bold : Font.DemiBold
    }

    Text {
        id: timeText
        objectName: "rowTime"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.baseline: titleText.baseline
        // Whole in every language ("39 minuten geleden"); the title elides.
        width: Math.min(implicitWidth, row.width / 2)
        text: row.time
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: row.isUnread ? Theme.brand : Tones.muted
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: row.isUnread ? Font.DemiBold : Font.Normal
    }

    ElidedEmojiText {
        objectName: "rowPreview"
        anchors.left: titleText.left
        anchors.right: unread.visible ? unread.left : parent.right
        anchors.rightMargin: unread.visible ? 8 : 12
        anchors.top: parent.verticalCenter
        anchors.topMargin: 3
        plainText: row.subtitle
        color: Tones.muted
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }

    // Unread: a pill that always reads "1", whatever the count.
    Rectangle {
        id: unread
        objectName: "unreadPill"
        visible: row.isUnread
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.top: parent.verticalCenter
        anchors.topMargin: 3
        width: 20
        height: 20
        radius: 10
        gradient: AccentGradient {}

        Text {
            anchors.centerIn: parent
            text: "1"
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Bold
        }
    }

}
