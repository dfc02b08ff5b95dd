import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Parlohaus.Core

// A check box of the sign-in forms: 4 px corners, an outline of 1 in the
// secondary text colour, brand-filled when ticked. It shows its state as it
// is from the first frame: nothing animates while the form appears.
CheckBox {
    id: box

    font: Theme.bodyMedium

    indicator: Rectangle {
        objectName: box.objectName + "-indicator"
        implicitWidth: 18
        implicitHeight: 18
        x: box.mirrored ? box.width - width - box.rightPadding : box.leftPadding
        y: box.topPadding + (box.availableHeight - height) / 2
        radius: 4
        color: box.checked ? (box.enabled ? Theme.brand : Theme.disabledIcon) : "transparent"
        border.width: box.checked ? 0 : 1
        border.color: box.enabled ? Theme.secondaryText : Theme.disabledIcon

        IconImage {
            anchors.centerIn: parent
            visible: box.checked
            width: 14
            height: 14
            sourceSize.width: 14
            sourceSize.height: 14
            source: "icons/check.svg"
            color: Theme.onPrimary
        }
    }
}
