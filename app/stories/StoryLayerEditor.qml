import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Stories

// The selected layer's editor: a text layer's text, font, colour, alignment
// and text background; a music label's style; every layer's size, rotation
// and removal. It reads what the state's editor map says.
ColumnLayout {
    id: editor

    required property StoryComposerState composer
    readonly property var values: composer.editor
    readonly property bool busy: composer.publishing

    spacing: 10

    // ---- a text layer ----
    ColumnLayout {
        Layout.fillWidth: true
        visible: editor.values.type === "text"
        spacing: 10

        Text {
            text: I18n.languageCode, qsTr("desktop_text")
            textFormat: Text.PlainText
            color: Tones.muted
            font: Theme.bodySmall
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(layerText.implicitHeight,
                                             layerText.topPadding + layerText.bottomPadding + 3 * metrics.lineSpacing)
            enabled: !editor.busy

            TextArea {
                id: layerText
                objectName: "storyLayerText"
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: Theme.bodyMedium
                text: editor.values.text ?? ""
                Accessible.name: qsTr("desktop_text")
                // Tab leaves the field instead of typing a tab.
                Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                onTextChanged: {
                    if (activeFocus && text !== (editor.values.text ?? ""))
                        editor.composer.setSelectedValue("text", text.substring(0, 500));
                }
            }
        }
        FontMetrics {
            id: metrics
            font: Theme.bodyMedium
        }

        StoryOptionDropdown {
            Layout.fillWidth: true
            composer: editor.composer
            group: "fonts"
            value: editor.values.font ?? "modern"
            busy: editor.busy
            onPicked: id => editor.composer.setSelectedValue("font", id)
        }

        Flow {
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: editor.composer.swatches

                delegate: AbstractButton {
                    id: swatch
                    required property string modelData
                    required property int index
                    objectName: "storySwatch_" + index
                    width: 28
                    height: 28
                    enabled: !editor.busy // qmllint disable unqualified
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: modelData
                    Accessible.role: Accessible.Button
                    onClicked: editor.composer.setSelectedValue("color", modelData) // qmllint disable unqualified
                    background: Rectangle {
                        radius: width / 2
                        color: swatch.modelData
                        border.width: swatch.visualFocus || editor.values.color === swatch.modelData ? 3 : 1 // qmllint disable unqualified
                        border.color: swatch.visualFocus || editor.values.color === swatch.modelData ? Theme.brand // qmllint disable unqualified
                                                                                                    : Tones.border
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                Layout.fillWidth: true
                text: I18n.languageCode, qsTr("desktop_align")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                color: Tones.title
                font: Theme.bodyMedium
            }
            Repeater {
                model: ["start", "center", "end"]

                delegate: ToolButton {
                    required property string modelData
                    objectName: "storyAlign_" + modelData
                    enabled: !editor.busy // qmllint disable unqualified
                    checkable: false
                    display: AbstractButton.IconOnly
                    icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/align-" + modelData + ".svg"
                    icon.color: editor.values.align === modelData ? Theme.brand : Tones.muted // qmllint disable unqualified
                    Accessible.name: modelData
                    onClicked: editor.composer.setSelectedValue("align", modelData) // qmllint disable unqualified
                }
            }
        }

        Switch {
            objectName: "storyTextBackground"
            Layout.fillWidth: true
            enabled: !editor.busy
            text: I18n.languageCode, qsTr("desktop_text_background")
            checked: editor.values.hasBackground ?? false
            onToggled: editor.composer.setSelectedValue("background", checked)
        }
    }

    // ---- a music label ----
    StoryOptionDropdown {
        Layout.fillWidth: true
        visible: editor.values.type === "music"
        composer: editor.composer
        group: "music_styles"
        value: editor.values.style ?? "pill"
        busy: editor.busy
        onPicked: id => editor.composer.setSelectedValue("style", id)
    }

    // ---- every layer ----
    Text {
        text: I18n.languageCode, qsTr("desktop_scale")
        textFormat: Text.PlainText
        color: Tones.muted
        font: Theme.bodySmall
    }
    Slider {
        objectName: "storyScale"
        Layout.fillWidth: true
        enabled: !editor.busy
        from: 0.2
        to: 3.0
        value: editor.values.scale ?? 1
        Accessible.name: qsTr("desktop_scale")
        onMoved: editor.composer.setSelectedValue("scale", value)
    }
    Text {
        text: I18n.languageCode, qsTr("desktop_rotation")
        textFormat: Text.PlainText
        color: Tones.muted
        font: Theme.bodySmall
    }
    Slider {
        objectName: "storyRotation"
        Layout.fillWidth: true
        enabled: !editor.busy
        from: -180
        to: 180
        value: editor.values.rotation ?? 0
        Accessible.name: qsTr("desktop_rotation")
        onMoved: editor.composer.setSelectedValue("rotation", value)
    }
    Button {
        objectName: "storyRemoveLayer"
        enabled: !editor.busy
        flat: true
        icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/delete.svg"
        text: I18n.languageCode, qsTr("desktop_remove")
        font.capitalization: Font.MixedCase
        Material.foreground: Theme.error
        onClicked: editor.composer.removeSelectedLayer()
    }
}
