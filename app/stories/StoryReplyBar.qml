import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Stories

// The footer of someone else's story: the reaction chips (when the item
// takes reactions), the reply field with its send button (when it takes
// replies) and the last failure in light red.
Column {
    id: bar

    required property StoryViewerState viewer

    spacing: 10
    LayoutMirroring.enabled: I18n.rtl
    LayoutMirroring.childrenInherit: true

    ListView {
        id: chips
        objectName: "storyChips"
        visible: bar.viewer.showChips
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, contentWidth)
        height: 44
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        interactive: contentWidth > width
        boundsBehavior: Flickable.StopAtBounds
        model: bar.viewer.chipTypes
        activeFocusOnTab: false

        delegate: AbstractButton {
            id: chip
            required property int index
            required property var modelData
            readonly property bool selected: (bar.viewer.currentItem, bar.viewer.chipSelected(modelData.key)) // qmllint disable unqualified
            readonly property bool pending: (bar.viewer.pendingReaction, bar.viewer.chipPending(modelData.key)) // qmllint disable unqualified

            objectName: "storyChip-" + index
            width: 44
            height: 44
            focusPolicy: Qt.StrongFocus
            enabled: !chip.pending // qmllint disable unqualified
            Accessible.name: modelData.tooltip
            ToolTip.visible: hovered
            ToolTip.delay: Theme.tooltipDelay
            ToolTip.text: modelData.tooltip
            onClicked: bar.viewer.react(modelData.key) // qmllint disable unqualified
            Keys.onReturnPressed: bar.viewer.react(modelData.key) // qmllint disable unqualified
            Keys.onEnterPressed: bar.viewer.react(modelData.key) // qmllint disable unqualified

            background: Rectangle {
                radius: width / 2
                color: chip.selected ? Qt.rgba(1, 1, 1, 0.34) : Qt.rgba(0, 0, 0, 0.36)
                border.width: chip.visualFocus ? 2 : 1
                border.color: chip.visualFocus ? Theme.brand : (chip.selected ? "white" : Qt.rgba(1, 1, 1, 0.22))

                Behavior on color {
                    ColorAnimation {
                        duration: 160
                    }
                }
            }
            contentItem: Item {
                StoryReactionIcon {
                    anchors.centerIn: parent
                    visible: !chip.pending
                    size: 27
                    imageUrl: chip.modelData.imageUrl
                    emoji: chip.modelData.emoji
                }
                BusyIndicator {
                    objectName: "storyChipSpinner"
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    visible: chip.pending
                    running: visible
                    Material.accent: "white"
                }
            }
        }
    }

    RowLayout {
        objectName: "storyReplyRow"
        visible: bar.viewer.showReplyField
        width: parent.width
        spacing: 8

        TextField {
            id: field
            objectName: "storyReplyField"
            Layout.fillWidth: true
            text: bar.viewer.replyText
            enabled: !bar.viewer.sending
            placeholderText: I18n.languageCode, qsTr("desktop_reply_story")
            placeholderTextColor: Qt.rgba(1, 1, 1, 0.6)
            color: "white"
            horizontalAlignment: TextInput.AlignLeft
            selectByMouse: true
            leftPadding: 18
            rightPadding: 18
            font: Theme.bodyMedium
            Accessible.name: I18n.languageCode, qsTr("desktop_reply_story")
            onTextEdited: bar.viewer.replyText = text
            onAccepted: bar.viewer.reply()

            background: Rectangle {
                implicitHeight: 44
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.4)
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? Theme.brand : Qt.rgba(1, 1, 1, 0.3)
            }
        }
        RoundButton {
            id: send
            objectName: "storySend"
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            padding: 0
            enabled: !bar.viewer.sending
            focusPolicy: Qt.StrongFocus
            display: AbstractButton.IconOnly
            icon.source: bar.viewer.sending ? "" : "qrc:/qt/qml/Parlohaus/Stories/icons/send.svg"
            icon.color: Theme.onPrimary
            icon.width: 20
            icon.height: 20
            Accessible.name: I18n.languageCode, qsTr("desktop_send")
            ToolTip.visible: hovered
            ToolTip.delay: Theme.tooltipDelay
            ToolTip.text: I18n.languageCode, qsTr("desktop_send")
            onClicked: bar.viewer.reply()

            background: Rectangle {
                radius: width / 2
                color: Theme.readableBrand
                opacity: send.enabled ? 1 : 0.7
                border.width: send.visualFocus ? 2 : 0
                border.color: "white"
            }

            BusyIndicator {
                objectName: "storySendSpinner"
                anchors.centerIn: parent
                width: 26
                height: 26
                visible: bar.viewer.sending
                running: visible
                Material.accent: "white"
            }
        }
    }

    Text {
        objectName: "storyNotice"
        width: parent.width
        visible: bar.viewer.notice !== ""
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        text: bar.viewer.notice
        textFormat: Text.PlainText
        color: "#FF8A80"
        font: Theme.bodySmall
    }
}
