import QtQuick
import Parlohaus.Core
import QtQuick.Layouts

// A centred title and subtitle for empty lists and failed loads.
Item {
    id: message
    objectName: "emptyStateMessage"

    property string title
    property string subtitle

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(420, message.width)
        spacing: 8

        Text {
            objectName: "emptyStateTitle"
            Layout.fillWidth: true
            text: message.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Theme.headlineSmall
            color: Theme.text
        }

        Text {
            objectName: "emptyStateSubtitle"
            Layout.fillWidth: true
            visible: message.subtitle !== ""
            text: message.subtitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Theme.titleMedium
            color: Theme.secondaryText
        }
    }
}
