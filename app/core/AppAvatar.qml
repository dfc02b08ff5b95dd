import QtQuick
import Parlohaus.Core

// A round avatar: the picture covering the circle, or the initials on the
// caller's colour; "G" for groups; a green dot while online.
Item {
    id: avatar
    objectName: "appAvatar"

    property string name
    property real size: 40
    property color color: Theme.brand
    property bool online: false
    property bool isGroup: false
    property string pictureUrl

    readonly property bool hasPicture: ViewRules.hasPicture(pictureUrl)
    readonly property bool pictureShown: hasPicture && picture.status === Image.Ready

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        objectName: "avatarCircle"
        anchors.fill: parent
        radius: width / 2
        // The colour fills every avatar whose picture is not shown (none,
        // loading or failed), so the white initials stay readable.
        color: avatar.pictureShown ? "transparent" : avatar.color
    }

    Image {
        id: picture
        objectName: "avatarPicture"
        anchors.fill: parent
        source: avatar.hasPicture ? NetworkImages.circleSource(avatar.pictureUrl) : ""
        sourceSize.width: Math.ceil(avatar.size * 2)
        sourceSize.height: Math.ceil(avatar.size * 2)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: avatar.pictureShown
    }

    Text {
        objectName: "avatarInitials"
        anchors.centerIn: parent
        visible: !avatar.pictureShown
        text: ViewRules.initialsFor(avatar.name, avatar.isGroup)
        textFormat: Text.PlainText
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: Math.max(1, avatar.size * 0.28)
        font.weight: Font.DemiBold
    }

    Rectangle {
        objectName: "presenceDot"
        visible: avatar.online
        width: Math.max(8, avatar.size * 0.26)
        height: width
        radius: width / 2
        color: Theme.presence
        border.color: Theme.surface
        border.width: 2
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
