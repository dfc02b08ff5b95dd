import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n

// The language chooser: the current language by its own name, then one chip
// per supported language in list order. Any chip, the selected one too,
// asks for its language.
ColumnLayout {
    id: section

    property string currentCode
    property string currentName

    signal languageChosen(string localeName)

    spacing: 12

    Text {
        objectName: "currentLanguageLine"
        Layout.fillWidth: true
        text: qsTr("current_language") + ": " + section.currentName
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Tones.muted
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.weight: Font.Bold
    }

    Flow {
        Layout.fillWidth: true
        spacing: 10

        Repeater {
            model: I18n.languages

            AbstractButton {
                id: chip

                required property var modelData
                readonly property bool selected: modelData.code === section.currentCode

                objectName: "languageChip_" + modelData.code
                focusPolicy: Qt.StrongFocus
                checkable: false
                implicitHeight: 40
                leftPadding: 10
                rightPadding: 10
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                Accessible.name: modelData.nativeName
                Accessible.checked: selected
                onClicked: section.languageChosen(modelData.locale) // qmllint disable unqualified

                background: Rectangle {
                    radius: 20
                    color: chip.selected ? Theme.brandTint : chip.hovered ? Theme.hoverTint : Tones.field
                    border.width: chip.visualFocus ? 2 : 1
                    border.color: chip.selected || chip.visualFocus ? Theme.readableBrand : Tones.border
                }

                contentItem: Row {
                    spacing: 8

                    Control {
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 6
                        rightPadding: 6
                        implicitHeight: 24
                        background: Rectangle {
                            radius: 12
                            color: chip.selected ? Theme.readableBrand : Tones.canvas
                            border.color: chip.selected ? Theme.readableBrand : Tones.border
                        }
                        contentItem: Text {
                            text: chip.modelData.code.toUpperCase()
                            textFormat: Text.PlainText
                            verticalAlignment: Text.AlignVCenter
                            color: chip.selected ? Theme.onPrimary : Tones.muted
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.Bold
                        }
                    }

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.modelData.nativeName
                        textFormat: Text.PlainText
                        color: chip.selected ? Theme.readableBrand : Tones.title
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: chip.selected ? Font.Bold : Font.DemiBold
                    }
                }
            }
        }
    }
}
