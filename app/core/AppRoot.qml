import QtQuick
import QtQuick.Controls

Rectangle {
    id: root
    objectName: "appRoot"
    color: "#f5f6fa"

    Label {
        objectName: "placeholderTitle"
        anchors.centerIn: parent
        text: "Parlohaus"
        font.pixelSize: 28
        textFormat: Text.PlainText
    }
}
