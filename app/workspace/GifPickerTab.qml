import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace

// The GIF tab: send a GIF by its address, or choose one from the library.
Item {
    id: tab
    objectName: "gifPickerTab"

    required property MessageComposerState composerState

    signal closeRequested

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        PickerSearchField {
            objectName: "gifUrlField"
            Layout.fillWidth: true
            hint: "Paste GIF URL"
            text: tab.composerState.gifUrl
            typedAction: text => tab.composerState.gifUrl = text
            clearAction: () => tab.composerState.gifUrl = ""
            submitAction: () => tab.composerState.gifUrlSubmitted()
            onEscapePressed: tab.closeRequested()
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Button {
                objectName: "chooseGifButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                flat: true
                text: "Choose GIF"
                icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/gif.svg"
                onClicked: tab.composerState.gifPressed()

                background: Rectangle {
                    radius: 10
                    color: "transparent"
                    border.color: Tones.border
                }
            }
            Button {
                objectName: "sendGifButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                highlighted: true
                text: "Send GIF"
                icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/send.svg"
                onClicked: tab.composerState.gifUrlSubmitted()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 14
            color: "transparent"
            border.color: Tones.border

            Column {
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 10

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 64
                    height: 64
                    radius: 32
                    color: WorkspaceRules.withAlpha(Theme.brand, 0.12)

                    WorkspaceIcon {
                        anchors.centerIn: parent
                        glyph: "gif"
                        size: 30
                        color: Theme.brand
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "GIF"
                    textFormat: Text.PlainText
                    color: Tones.title
                    font.family: Theme.fontFamily
                    font.pixelSize: 22
                    font.bold: true
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Animated images are sent as chat media."
                    textFormat: Text.PlainText
                    color: Tones.muted
                    font: Theme.bodyMedium
                }
            }
        }
    }
}
