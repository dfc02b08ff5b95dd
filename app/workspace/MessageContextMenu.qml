import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.I18n
import Parlohaus.Workspace

// The message menu: a panel over the window with the quick reactions and the
// actions reply, pin, copy, edit and delete, placed at its anchor (above it
// when there is room, else below). A choice closes it and goes to the
// pane's MessageActions; a click outside it or Escape closes it without one.
// One per pane; bubbles open it with openFor().
Popup {
    id: menu
    objectName: "messageMenu"

    property MessageActions actions

    property chatMessage message
    property rect anchorRect
    property bool canEdit
    property bool canDelete
    // The bubble that had the keyboard focus when the menu opened; it gets
    // it back when the menu closes.
    property Item returnFocusTo

    readonly property var reactionTypes: menu.actions ? menu.actions.reactionTypes : []
    readonly property bool canReply: menu.actions ? menu.actions.canReply : false
    readonly property bool canPin: menu.actions ? menu.actions.canPin : false
    readonly property var labels: menu.actions ? menu.actions.labels : ({})
    readonly property string selectedKey: menu.message.iReaction
    readonly property real estimate: BubbleRules.menuHeight(menu.reactionTypes.length > 0, menu.canReply || menu.canPin)
    readonly property point position: BubbleRules.menuPosition(menu.anchorRect, parent ? parent.width : 0, parent ? parent.height : 0, menu.estimate)

    function openFor(message, anchor, canEdit, canDelete, returnFocusTo) {
        menu.returnFocusTo = returnFocusTo === undefined ? null : returnFocusTo;
        menu.message = message;
        menu.anchorRect = anchor;
        menu.canEdit = canEdit;
        menu.canDelete = canDelete;
        menu.open();
    }
    function choose(action, key) {
        const message = menu.message;
        menu.close();
        if (menu.actions)
            menu.actions.choose(message, action, key === undefined ? "" : key);
    }

    parent: Overlay.overlay
    x: menu.position.x
    y: menu.position.y
    width: BubbleRules.menuWidth
    padding: 12
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle {
        objectName: "messageMenuBarrier"
        color: Qt.rgba(0, 0, 0, 0.08)
    }

    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: 160
            easing.type: Easing.Bezier
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "opacity"
            to: 0
            duration: 100
        }
    }

    onClosed: {
        if (menu.returnFocusTo)
            menu.returnFocusTo.forceActiveFocus(Qt.OtherFocusReason);
        menu.returnFocusTo = null;
    }

    // The first button takes the keyboard focus.
    onOpened: {
        const first = quickReactions.count > 0 ? quickReactions.itemAt(0) : copyRow;
        first.forceActiveFocus(Qt.TabFocusReason);
    }

    background: Rectangle {
        radius: 18
        color: BubbleRules.menuFill(Theme.dark)
        border.width: Theme.dark ? 1 : 0
        border.color: Tones.border

        // A soft shadow: a few wider outlines fading out.
        Repeater {
            model: 4
            delegate: Rectangle {
                required property int index
                z: -1
                anchors.fill: parent
                anchors.margins: -(index + 1) * 2
                anchors.topMargin: -(index + 1) * 2 + 3
                radius: 18 + (index + 1) * 2
                color: "transparent"
                border.width: 2
                border.color: Qt.rgba(0, 0, 0, 0.05 - index * 0.011)
            }
        }
    }

    Column {
        width: parent.width
        spacing: 12

        Flow {
            objectName: "quickReactions"
            visible: quickReactions.count > 0
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, quickReactions.count * 48)

            Repeater {
                id: quickReactions
                model: menu.reactionTypes

                delegate: AbstractButton {
                    id: quick

                    required property int index
                    required property var modelData
                    readonly property bool selected: quick.modelData.key === menu.selectedKey

                    objectName: "quickReaction-" + quick.modelData.key
                    width: 48
                    height: 48
                    focusPolicy: Qt.StrongFocus
                    KeyNavigation.right: quick.index + 1 < quickReactions.count ? quickReactions.itemAt(quick.index + 1) : null // qmllint disable unqualified
                    KeyNavigation.left: quick.index > 0 ? quickReactions.itemAt(quick.index - 1) : null // qmllint disable unqualified
                    KeyNavigation.down: replyRow.visible ? replyRow : pinRow.visible ? pinRow : copyRow // qmllint disable unqualified
                    Keys.onReturnPressed: quick.clicked()
                    Keys.onEnterPressed: quick.clicked()
                    onClicked: menu.choose(MessageActions.React, quick.modelData.key) // qmllint disable unqualified
                    Accessible.name: quick.modelData.title

                    background: Rectangle {
                        radius: 24
                        color: quick.selected ? WorkspaceRules.withAlpha(Theme.brand, 0.14) : quick.hovered ? WorkspaceRules.withAlpha(Tones.muted, 0.12) : "transparent"
                        border.width: quick.visualFocus ? 2 : quick.selected ? 1 : 0
                        border.color: quick.visualFocus ? Theme.brand : WorkspaceRules.withAlpha(Theme.brand, 0.5)

                        Behavior on color {
                            ColorAnimation {
                                duration: 160
                                easing.type: Easing.Bezier
                                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                            }
                        }
                    }
                    contentItem: Item {
                        ReactionIcon {
                            anchors.centerIn: parent
                            size: 28
                            type: quick.modelData
                        }
                    }
                }
            }
        }

        Flow {
            objectName: "menuActions"
            width: parent.width
            spacing: 8

            MessageMenuRow {
                id: replyRow
                objectName: "menuReply"
                visible: menu.canReply
                glyph: "reply"
                label: I18n.languageCode, menu.labels.reply ? menu.labels.reply : qsTr("desktop_reply")
                onClicked: menu.choose(MessageActions.Reply)
            }
            MessageMenuRow {
                id: pinRow
                objectName: "menuPin"
                visible: menu.canPin
                glyph: "pin"
                label: I18n.languageCode, menu.labels.pin ? menu.labels.pin : qsTr("desktop_pin")
                onClicked: menu.choose(MessageActions.Pin)
            }
            MessageMenuRow {
                id: copyRow
                objectName: "menuCopy"
                glyph: "copy"
                label: "Copy"
                onClicked: menu.choose(MessageActions.Copy)
            }
            MessageMenuRow {
                objectName: "menuEdit"
                visible: menu.canEdit
                glyph: "edit"
                label: "Edit"
                onClicked: menu.choose(MessageActions.Edit)
            }
            MessageMenuRow {
                objectName: "menuDelete"
                visible: menu.canDelete
                glyph: "delete"
                label: "Delete"
                tint: BubbleRules.deleteColor()
                onClicked: menu.choose(MessageActions.Delete)
            }
        }
    }
}
