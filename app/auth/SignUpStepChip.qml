import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Parlohaus.Core

// One chip of the sign-up step indicator: a round badge and the step's label.
// Current: brand tint and border, brand badge with the number; done: brand
// border, brand badge with a check; upcoming: neutral, muted number.
Rectangle {
    id: chip

    property string label
    property int number: 1
    property bool current: false
    property bool done: false
    readonly property bool marked: current || done

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    implicitHeight: 40
    radius: 10
    color: current ? Theme.brandTint : Theme.fieldFill
    border.width: 1
    border.color: marked ? Theme.brand : Theme.border

    Behavior on color {
        ColorAnimation {
            duration: 180
        }
    }
    Behavior on border.color {
        ColorAnimation {
            duration: 180
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 6

        Rectangle {
            id: badge
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 22
            implicitHeight: 22
            radius: 11
            color: chip.marked ? Theme.brand : "transparent"
            border.width: chip.marked ? 0 : 1
            border.color: Theme.border

            Behavior on color {
                ColorAnimation {
                    duration: 180
                }
            }

            Label {
                anchors.centerIn: parent
                visible: !chip.done || chip.current
                text: chip.number
                textFormat: Text.PlainText
                font: Theme.bodySmall
                color: chip.marked ? Theme.onPrimary : Theme.secondaryText
            }

            IconImage {
                anchors.centerIn: parent
                visible: chip.done && !chip.current
                width: 14
                height: 14
                sourceSize.width: 14
                sourceSize.height: 14
                source: "icons/check.svg"
                color: Theme.onPrimary
            }
        }

        Label {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: chip.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.bodySmall
            color: chip.marked ? Theme.brand : Theme.secondaryText
        }
    }
}
