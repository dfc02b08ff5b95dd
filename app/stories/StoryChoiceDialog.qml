import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n

// A titled list of options, one button each, in the given order. It
// finishes with the chosen option's value; Escape, the close button and a
// click outside finish with nothing (undefined). Up and Down (and Tab) move
// between the options, Enter or Space chooses.
Dialog {
    id: dialog
    objectName: "storyChoiceDialog"

    // {label, value} each; the label is shown as plain text.
    property var options: []
    property var answer

    signal finished(var result)

    function choose(index) {
        if (index < 0 || index >= options.length)
            return;
        answer = options[index].value;
        close();
    }

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(380, (parent ? parent.width : 412) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : 520) - 48)
    padding: 12
    topPadding: 4
    font.family: Theme.fontFamily
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    Component.onCompleted: open()
    onOpened: {
        if (list.count > 0) {
            list.currentIndex = 0;
            list.forceActiveFocus(Qt.TabFocusReason);
        } else {
            closeButton.forceActiveFocus(Qt.TabFocusReason);
        }
    }
    onClosed: finished(answer)

    background: Rectangle {
        radius: 18
        color: Tones.canvas
        border.color: Tones.border
    }

    header: RowLayout {
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Text {
            objectName: "storyChoiceTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.topMargin: 18
            horizontalAlignment: Text.AlignLeft
            text: dialog.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Tones.title
            font: Theme.titleMedium
        }
        ToolButton {
            id: closeButton
            objectName: "storyChoiceClose"
            Layout.topMargin: 8
            Layout.rightMargin: 8
            display: AbstractButton.IconOnly
            icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/close.svg"
            icon.width: 18
            icon.height: 18
            icon.color: Tones.muted
            Accessible.name: I18n.languageCode, qsTr("desktop_close")
            ToolTip.visible: hovered
            ToolTip.delay: Theme.tooltipDelay
            ToolTip.text: I18n.languageCode, qsTr("desktop_close")
            onClicked: dialog.close()
        }
    }

    contentItem: ListView { // qmllint disable deferred-property-id
        id: list
        objectName: "storyChoiceList"
        implicitHeight: contentHeight
        clip: true
        model: dialog.options
        keyNavigationEnabled: true
        boundsBehavior: Flickable.StopAtBounds
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        Keys.onReturnPressed: dialog.choose(currentIndex)
        Keys.onEnterPressed: dialog.choose(currentIndex)
        Keys.onSpacePressed: dialog.choose(currentIndex)
        ScrollBar.vertical: ScrollBar {}

        delegate: ItemDelegate {
            id: option
            required property int index
            required property var modelData
            objectName: "storyChoice-" + index
            width: ListView.view ? ListView.view.width : implicitWidth
            highlighted: ListView.isCurrentItem && list.activeFocus // qmllint disable unqualified
            focusPolicy: Qt.NoFocus
            Accessible.name: option.modelData.label
            onClicked: dialog.choose(index) // qmllint disable unqualified

            contentItem: Text {
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                text: option.modelData.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Tones.title
                font: Theme.bodyMedium
            }
        }
    }
}
