import QtQuick
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.I18n

// The contact info of the open conversation, docked as the fourth column or
// inside a dialog: the peer's picture, name and presence, and a close action.
Item {
    id: panel
    objectName: "contactInfoPanel"

    required property HomeShellState shellState
    readonly property conversationThread thread: shellState.openThread

    signal closeRequested

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 72

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.right: closeButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.languageCode, qsTr("contact_info")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Tones.title
            font: Theme.titleMedium
        }
        ToolbarIconButton {
            id: closeButton
            objectName: "infoPanelClose"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/close.svg"
            tooltip: I18n.languageCode, qsTr("close")
            pressAction: () => panel.closeRequested()
        }
    }

    Column {
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        spacing: 10

        AppAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 88
            name: panel.thread.name
            color: ViewRules.avatarColorFor(panel.thread.name)
            online: panel.thread.userIsOnline
            isGroup: panel.thread.multipleRecipients
            pictureUrl: panel.thread.picture
        }
        Text {
            objectName: "infoPanelName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: panel.thread.name
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Tones.title
            font: Theme.titleMedium
        }
        Text {
            width: parent.width
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            text: panel.thread.userName === "" ? "" : "@" + panel.thread.userName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Tones.muted
            font: Theme.bodySmall
        }
    }
}
