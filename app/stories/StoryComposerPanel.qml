import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Stories

// The composer's control panel, one scrolling column: the mode buttons, the
// audience, the background or filter, the layer kinds with music and the
// drawing, the chosen track, the layer chips, the selected layer's editor,
// the error line, the progress and the publish button. Everything is
// disabled while an upload or the publish runs.
ScrollView {
    id: panel

    required property StoryComposerState composer
    readonly property bool busy: composer.publishing

    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        width: panel.availableWidth
        spacing: 14

        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 8

            StoryChip {
                objectName: "storyModeText"
                visible: panel.composer.textModeOffered
                enabled: !panel.busy
                selected: panel.composer.textMode
                text: I18n.languageCode, qsTr("desktop_text")
                onClicked: panel.composer.chooseTextMode()
            }
            StoryChip {
                objectName: "storyModePhoto"
                enabled: !panel.busy
                selected: panel.composer.type === "photo"
                glyph: "photo"
                text: I18n.languageCode, qsTr("desktop_photo")
                onClicked: panel.composer.chooseMedia("photo")
            }
            StoryChip {
                objectName: "storyModeVideo"
                visible: panel.composer.videoModeOffered
                enabled: !panel.busy
                selected: panel.composer.type === "video"
                glyph: "video"
                text: I18n.languageCode, qsTr("desktop_video")
                onClicked: panel.composer.chooseMedia("video")
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 14

            StoryOptionDropdown {
                Layout.fillWidth: true
                composer: panel.composer
                group: "privacy"
                value: panel.composer.privacy
                busy: panel.busy
                onPicked: id => panel.composer.privacy = id
            }
            StoryOptionDropdown {
                Layout.fillWidth: true
                composer: panel.composer
                group: panel.composer.textMode ? "backgrounds" : "filters"
                value: panel.composer.textMode ? panel.composer.background : panel.composer.filter
                busy: panel.busy
                onPicked: id => {
                    if (panel.composer.textMode)
                        panel.composer.background = id;
                    else
                        panel.composer.filter = id;
                }
            }

            Flow {
                objectName: "storyLayerKinds"
                Layout.fillWidth: true
                spacing: 8

                Repeater {
                    model: panel.composer.layerKinds

                    delegate: StoryChip {
                        required property var modelData
                        objectName: "storyAddLayer_" + modelData.id
                        enabled: !panel.busy // qmllint disable unqualified
                        text: I18n.languageCode, qsTr("desktop_" + modelData.id)
                        onClicked: panel.composer.offerLayer(modelData.id) // qmllint disable unqualified
                    }
                }
                StoryChip {
                    objectName: "storyMusicChip"
                    visible: panel.composer.musicOffered
                    enabled: !panel.busy
                    glyph: "music"
                    text: I18n.languageCode, qsTr("desktop_music")
                    onClicked: panel.composer.chooseMusic()
                }
                StoryChip {
                    objectName: "storyDrawChip"
                    enabled: !panel.busy
                    selected: panel.composer.drawingMode
                    text: I18n.languageCode, qsTr("desktop_drawing")
                    onClicked: panel.composer.drawingMode = !panel.composer.drawingMode
                }
                StoryChip {
                    objectName: "storyUndoChip"
                    visible: panel.composer.strokeCount > 0
                    enabled: !panel.busy
                    text: I18n.languageCode, qsTr("desktop_undo")
                    onClicked: panel.composer.undoStroke()
                }
            }

            RowLayout {
                objectName: "storyMusicRow"
                Layout.fillWidth: true
                visible: panel.composer.hasMusic
                spacing: 10

                StoryIcon {
                    glyph: "music"
                    size: 20
                    color: Theme.brand
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0

                    Text {
                        Layout.fillWidth: true
                        text: panel.composer.musicTitle
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        color: Tones.title
                        font: Theme.bodyMedium
                    }
                    Text {
                        Layout.fillWidth: true
                        text: panel.composer.musicArtist
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        color: Tones.muted
                        font: Theme.bodySmall
                    }
                }
                ToolButton {
                    objectName: "storyMusicRemove"
                    enabled: !panel.busy
                    display: AbstractButton.IconOnly
                    icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/close.svg"
                    icon.color: Tones.muted
                    Accessible.name: qsTr("desktop_remove")
                    onClicked: panel.composer.removeMusic()
                }
            }

            Flow {
                objectName: "storyLayerChoices"
                Layout.fillWidth: true
                visible: panel.composer.layers.count > 0
                spacing: 6

                Repeater {
                    model: panel.composer.layers

                    delegate: StoryChip {
                        required property int index
                        required property string layerType
                        required property bool layerSelected
                        objectName: "storyLayerChoice_" + index
                        selected: layerSelected
                        enabled: !panel.busy // qmllint disable unqualified
                        text: (I18n.languageCode, (index + 1) + " · " + qsTr("desktop_" + layerType))
                        onClicked: panel.composer.selectLayer(index) // qmllint disable unqualified
                    }
                }
            }

            StoryLayerEditor {
                objectName: "storyLayerEditor"
                Layout.fillWidth: true
                visible: panel.composer.selectedLayer >= 0
                composer: panel.composer
            }

            Text {
                objectName: "storyComposerError"
                Layout.fillWidth: true
                visible: panel.composer.hasError
                text: panel.composer.error
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                color: Theme.error
                font: Theme.bodyMedium
            }

            ProgressBar {
                objectName: "storyComposerProgress"
                Layout.fillWidth: true
                visible: panel.busy
                from: 0
                to: 1
                value: panel.composer.progress
                indeterminate: panel.composer.progressIndeterminate
                Material.accent: Theme.brand
            }

            Button {
                id: publishButton
                objectName: "storyPublish"
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                enabled: !panel.busy
                icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/send.svg"
                icon.color: "white"
                text: I18n.languageCode, qsTr("desktop_publish")
                font.family: Theme.fontFamily
                font.pixelSize: Theme.buttonFont.pixelSize
                font.weight: Font.DemiBold
                font.capitalization: Font.MixedCase
                Material.foreground: "white"
                onClicked: panel.composer.publish()
                background: Rectangle {
                    implicitHeight: 44
                    radius: 12
                    color: Theme.readableBrand
                    opacity: publishButton.enabled ? 1 : 0.5
                    border.width: publishButton.visualFocus ? 2 : 0
                    border.color: Tones.title
                }
            }
        }
    }
}
