import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.I18n

// The group members dialog: the group's name with Rename and Add, the error
// line, and the member list with a remove button per member. While an action
// runs the name field and every button but Close are disabled. It opens with
// the focus in the name field; Escape, a click outside and Close close it.
Dialog {
    id: dialog
    objectName: "groupMembersPanel"

    required property GroupMembersPanelState panelState
    readonly property bool busy: panelState.busy

    signal finished(var result)

    function label(key) {
        return (I18n.languageCode, panelState.label(key));
    }

    modal: true
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    anchors.centerIn: parent
    width: Math.min(460 + leftPadding + rightPadding, (parent ? parent.width : 508) - 32)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    focus: true
    title: label("group")
    Component.onCompleted: open()
    onOpened: nameField.forceActiveFocus(Qt.TabFocusReason)
    onClosed: {
        panelState.close();
        finished(undefined);
    }

    background: Rectangle {
        radius: 18
        color: Tones.canvas
        border.color: Tones.border
    }

    header: Text {
        objectName: "groupMembersTitle"
        LayoutMirroring.enabled: I18n.rtl
        horizontalAlignment: Text.AlignLeft
        topPadding: 22
        leftPadding: 24
        rightPadding: 24
        text: dialog.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Tones.title
        font: Theme.titleMedium
    }

    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: 460
        implicitHeight: Math.min(420, (dialog.parent ? dialog.parent.height : 600) - 200)

      ColumnLayout {
        anchors.fill: parent
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        spacing: 8

        TextField {
            id: nameField
            objectName: "groupNameField"
            Layout.fillWidth: true
            enabled: !dialog.busy
            horizontalAlignment: TextInput.AlignLeft
            text: dialog.panelState.groupName
            font: Theme.bodyLarge
            onTextEdited: dialog.panelState.groupName = text
        }
        RowLayout {
            spacing: 8

            Button {
                objectName: "groupRenameButton"
                flat: true
                enabled: !dialog.busy
                text: dialog.label("rename")
                font: Theme.buttonFont
                onClicked: dialog.panelState.startRename()
            }
            Button {
                objectName: "groupAddButton"
                flat: true
                enabled: !dialog.busy
                text: dialog.label("add")
                font: Theme.buttonFont
                onClicked: dialog.panelState.startAdd()
            }
        }
        Text {
            objectName: "groupMembersError"
            Layout.fillWidth: true
            visible: dialog.panelState.hasError
            horizontalAlignment: Text.AlignLeft
            text: dialog.panelState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.error
            font: Theme.bodyMedium
        }
        ListView {
            id: list
            objectName: "groupMemberList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: dialog.panelState.members
            ScrollBar.vertical: ScrollBar {}

            delegate: ItemDelegate {
                id: row

                required property int index
                required property string name
                required property string userId

                objectName: "groupMemberRow_" + index
                width: ListView.view.width
                height: 48
                // The row itself does nothing; its remove button takes the focus.
                focusPolicy: Qt.NoFocus
                hoverEnabled: false

                contentItem: RowLayout { // qmllint disable deferred-property-id
                    spacing: 8

                    Text {
                        objectName: "groupMemberName"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Tones.title
                        font: Theme.bodyLarge
                    }
                    ToolbarIconButton {
                        objectName: "groupMemberRemove_" + row.index
                        iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/person_remove.svg"
                        tooltip: dialog.label("remove") // qmllint disable unqualified
                        pressAction: dialog.busy ? null : () => dialog.panelState.startRemove(row.index) // qmllint disable unqualified
                    }
                }
            }
        }
      }
    }

    footer: RowLayout {
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true

        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "groupMembersClose"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            flat: true
            text: dialog.label("close")
            font: Theme.buttonFont
            onClicked: dialog.close()
        }
    }
}
