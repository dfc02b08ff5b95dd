import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat

// The floating panel above the composer: the Emoji, Stickers and GIFs tabs.
// Left and right move between the tabs while a tab button has the focus;
// Escape closes the panel and gives the field its focus back.
Rectangle {
    id: panel

    required property MessageComposerState composerState
    required property HomeShellState shellState
    property var recentEmoji: []

    signal emojiChosen(string emoji)
    signal closeRequested

    radius: 18
    color: Tones.canvas
    border.color: Tones.border
    clip: true
    layer.enabled: false

    Keys.onEscapePressed: panel.closeRequested()

    // A soft shadow under the card.
    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.leftMargin: -2
        anchors.rightMargin: -2
        anchors.bottomMargin: -6
        radius: 20
        color: WorkspaceRules.withAlpha("black", Theme.dark ? 0.35 : 0.10)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0

        Row {
            id: tabs
            objectName: "pickerTabs"
            Layout.fillWidth: true
            Layout.preferredHeight: 38

            Repeater {
                model: [
                    {
                        "label": "Emoji",
                        "glyph": "emoji"
                    },
                    {
                        "label": "Stickers",
                        "glyph": "sticker"
                    },
                    {
                        "label": "GIFs",
                        "glyph": "gif"
                    }
                ]

                delegate: PickerTabButton {
                    required property var modelData
                    required property int index
                    objectName: "pickerTab_" + index
                    width: tabs.width / 3 // qmllint disable unqualified
                    label: modelData.label
                    glyph: modelData.glyph
                    selected: panel.composerState.pickerTab === index // qmllint disable unqualified
                    onClicked: panel.composerState.chooseTab(index) // qmllint disable unqualified
                    Keys.onRightPressed: panel.composerState.chooseTab((panel.composerState.pickerTab + 1) % 3) // qmllint disable unqualified
                    Keys.onLeftPressed: panel.composerState.chooseTab((panel.composerState.pickerTab + 2) % 3) // qmllint disable unqualified
                    Keys.onEscapePressed: panel.closeRequested() // qmllint disable unqualified
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Tones.border
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: Math.min(2, Math.max(0, panel.composerState.pickerTab))

            EmojiPickerTab {
                recent: panel.recentEmoji
                active: panel.visible && panel.composerState.pickerTab === 0
                onChosen: emoji => panel.emojiChosen(emoji)
                onCloseRequested: panel.closeRequested()
            }
            StickerPickerTab {
                composerState: panel.composerState
                shellState: panel.shellState
                onCloseRequested: panel.closeRequested()
            }
            GifPickerTab {
                composerState: panel.composerState
                onCloseRequested: panel.closeRequested()
            }
        }
    }
}
