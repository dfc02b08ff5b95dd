import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Support

// A centred empty, error or sign-in panel with an optional button.
Item {
    id: panel

    property bool dark: Theme.dark
    property url iconSource: "icons/inbox.svg"
    property string title
    property string message
    property string actionLabel
    property var action: null
    property bool compact: false
    property string actionObjectName: "statePanelAction"

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(360, panel.width - 32)
        spacing: panel.compact ? 8 : 12

        SupportIconTile {
            Layout.alignment: Qt.AlignHCenter
            dark: panel.dark
            size: panel.compact ? 40 : 56
            iconSource: panel.iconSource
        }

        Text {
            objectName: "statePanelTitle"
            Layout.fillWidth: true
            text: panel.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: panel.compact ? 15 : 17
            font.weight: Font.ExtraBold
        }

        Text {
            objectName: "statePanelMessage"
            Layout.fillWidth: true
            visible: text !== ""
            text: panel.message
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.secondaryText
            font: Theme.bodyMedium
        }

        Button {
            objectName: panel.actionObjectName
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            visible: panel.actionLabel !== "" && typeof panel.action === "function"
            text: panel.actionLabel
            font.capitalization: Font.MixedCase
            highlighted: true
            onClicked: {
                const run = panel.action;
                if (typeof run === "function")
                    run();
            }
        }
    }
}
