import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Core
import Parlohaus.I18n

// A title over a list of options. Choosing an option finishes with its row;
// Escape and a click outside finish with nothing. The first option has the
// focus; the arrow keys move through the list and Enter chooses.
Dialog {
    id: dialog
    objectName: "optionChooser"

    property var options: []
    property var chosen: undefined

    signal finished(var result)

    function choose(row) {
        if (row < 0 || row >= options.length)
            return;
        chosen = row;
        close();
    }

    modal: true
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    anchors.centerIn: parent
    width: Math.min(360, (parent ? parent.width : 360) - 56)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    focus: true
    Component.onCompleted: open()
    onOpened: list.forceActiveFocus(Qt.TabFocusReason)
    onClosed: finished(chosen)

    background: Rectangle {
        radius: 18
        color: Tones.canvas
        border.color: Tones.border
    }

    header: Text {
        objectName: "optionChooserTitle"
        LayoutMirroring.enabled: I18n.rtl
        horizontalAlignment: Text.AlignLeft
        topPadding: 22
        bottomPadding: dialog.options.length > 0 ? 0 : 22
        leftPadding: 24
        rightPadding: 24
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Tones.title
        font: Theme.titleMedium
    }

    contentItem: ListView { // qmllint disable deferred-property-id
        id: list
        objectName: "optionChooserList"
        LayoutMirroring.enabled: I18n.rtl
        implicitWidth: 312
        implicitHeight: Math.min(contentHeight, (dialog.parent ? dialog.parent.height : 600) - 200)
        visible: count > 0
        clip: true
        model: dialog.options
        keyNavigationEnabled: true
        ScrollBar.vertical: ScrollBar {}
        Keys.onReturnPressed: dialog.choose(currentIndex)
        Keys.onEnterPressed: dialog.choose(currentIndex)

        delegate: ItemDelegate {
            id: option

            required property int index
            required property string modelData

            objectName: "optionChooserOption_" + index
            width: ListView.view.width
            height: 48
            highlighted: ListView.isCurrentItem && list.activeFocus // qmllint disable unqualified
            onClicked: dialog.choose(index) // qmllint disable unqualified

            contentItem: Text {
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                text: option.modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Tones.title
                font: Theme.bodyLarge
            }
        }
    }
}
