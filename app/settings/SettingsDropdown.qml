import QtQuick
import QtQuick.Controls
import Parlohaus.Core

// An outlined dropdown with its label floating on the border, as wide as its
// container. Items are maps with value and text; a choice reports the
// chosen item's value. Disabled while `changeEnabled` is false.
Item {
    id: dropdown

    property string label
    property string value
    property var items: []
    property bool changeEnabled: true
    readonly property alias box: combo

    signal changed(string value)

    implicitHeight: combo.implicitHeight + 8

    ComboBox {
        id: combo
        objectName: dropdown.objectName + "Box"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        enabled: dropdown.changeEnabled
        model: dropdown.items
        textRole: "text"
        valueRole: "value"
        // Read again when the items change (count), as the value may arrive
        // before the items it names.
        currentIndex: count > 0 ? indexOfValue(dropdown.value) : -1
        Accessible.name: dropdown.label
        onActivated: {
            dropdown.changed(currentValue);
            // The shown item follows the workspace's value again.
            currentIndex = Qt.binding(() => combo.count > 0 ? combo.indexOfValue(dropdown.value) : -1);
        }
    }

    Rectangle {
        x: 10
        y: 0
        width: caption.implicitWidth + 8
        height: caption.implicitHeight
        color: Tones.canvas

        Text {
            id: caption
            anchors.centerIn: parent
            text: dropdown.label
            textFormat: Text.PlainText
            color: combo.activeFocus ? Theme.readableBrand : Tones.muted
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }
}
