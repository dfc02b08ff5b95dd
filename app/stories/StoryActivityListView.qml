import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Core
import Parlohaus.Stories

// One list of the story activity sheet: a spinner, a message (a failure or
// the empty list's) or the rows, 8 apart.
Item {
    id: root

    property StoryActivityList list

    BusyIndicator {
        objectName: "storyActivitySpinner"
        anchors.centerIn: parent
        visible: !!root.list && root.list.pending
        running: visible
    }

    Text {
        objectName: "storyActivityNotice"
        anchors.fill: parent
        anchors.margins: 12
        visible: !!root.list && root.list.message !== ""
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: root.list ? root.list.message : ""
        textFormat: Text.PlainText
        color: Tones.muted
        font: Theme.bodyMedium
    }

    ListView {
        objectName: "storyActivityRows"
        anchors.fill: parent
        visible: !!root.list && !root.list.pending && !root.list.failed
        model: root.list
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Rectangle {
            id: row
            required property int index
            required property string name
            required property string photo
            required property string timeAgo
            required property bool showTime
            required property bool hasReaction
            required property string reactionImageUrl
            required property string reactionEmoji

            objectName: "storyActivityRow-" + index
            width: ListView.view ? ListView.view.width : 0
            height: 58
            radius: 14
            color: Tones.field

            AppAvatar {
                id: avatar
                objectName: "storyActivityAvatar"
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                size: 38
                name: row.name
                color: ViewRules.avatarColorFor(row.name)
                pictureUrl: row.photo
            }
            Rectangle {
                objectName: "storyActivityReaction"
                visible: row.hasReaction
                x: avatar.x + avatar.width - 14
                y: avatar.y + avatar.height - 14
                width: 22
                height: 22
                radius: 11
                color: "white"

                StoryReactionIcon {
                    anchors.centerIn: parent
                    size: 18
                    imageUrl: row.reactionImageUrl
                    emoji: row.reactionEmoji
                }
            }
            Text {
                objectName: "storyActivityName"
                anchors.left: avatar.right
                anchors.leftMargin: 12
                anchors.right: time.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: row.name
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Tones.title
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
            }
            Text {
                id: time
                objectName: "storyActivityTime"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                visible: row.showTime
                width: visible ? implicitWidth : 0
                text: row.timeAgo
                textFormat: Text.PlainText
                color: Tones.muted
                font: Theme.bodySmall
            }
        }
    }
}
