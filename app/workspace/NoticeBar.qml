import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.I18n

// The workspace's transient notice at the bottom of the window: the message,
// and the action when there is one. A notice with an action stays until the
// action is taken or the notice dismissed.
Rectangle {
    id: bar
    objectName: "noticeBar"

    required property WorkspaceController workspace

    readonly property bool shown: workspace.noticeShown

    width: Math.min(560, (parent ? parent.width : 560) - 48)
    height: Math.max(48, content.implicitHeight + 20)
    radius: 14
    color: Theme.tooltipBackground
    opacity: shown ? 1 : 0
    visible: opacity > 0
    scale: shown ? 1 : 0.96

    Behavior on opacity {
        NumberAnimation {
            duration: 160
        }
    }
    Behavior on scale {
        NumberAnimation {
            duration: 160
        }
    }

    Row {
        id: content
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Text {
            objectName: "noticeText"
            width: content.width - (action.visible ? action.width + content.spacing : 0)
                   - (dismiss.visible ? dismiss.width + content.spacing : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: bar.workspace.noticeText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: Theme.tooltipText
            font: Theme.bodyMedium
        }
        Button {
            id: action
            objectName: "noticeAction"
            visible: bar.workspace.noticeActionLabel !== ""
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            text: bar.workspace.noticeActionLabel
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            font.capitalization: Font.MixedCase
            onClicked: bar.workspace.takeNoticeAction()
        }
        ToolButton {
            id: dismiss
            objectName: "noticeDismiss"
            visible: bar.workspace.noticeSticky
            anchors.verticalCenter: parent.verticalCenter
            display: AbstractButton.IconOnly
            icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/close.svg"
            icon.color: Theme.tooltipText
            icon.width: 18
            icon.height: 18
            Accessible.name: I18n.languageCode, qsTr("close")
            onClicked: bar.workspace.dismissNotice()
        }
    }
}
