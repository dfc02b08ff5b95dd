import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace

// A centred status with a Refresh button.
Item {
    id: status

    property string glyph
    property string title
    property var action: null

    Column {
        anchors.centerIn: parent
        spacing: 12

        PickerEmptyHint {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: status.glyph
            text: status.title
        }
        Button {
            objectName: status.objectName + "Refresh"
            anchors.horizontalCenter: parent.horizontalCenter
            flat: true
            text: "Refresh"
            icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/refresh.svg"
            onClicked: {
                const run = status.action;
                if (typeof run === "function")
                    run();
            }
        }
    }
}
