import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat

// The sticker tab: the search field, the pack chips, the grid of the visible
// stickers (or a spinner, the failure or the empty state, each with a
// refresh), and the catalog's count with a refresh button.
Item {
    id: tab
    objectName: "stickerPickerTab"

    required property MessageComposerState composerState
    required property HomeShellState shellState
    readonly property bool loading: shellState.loadingStickers
    readonly property bool failed: shellState.stickersError.trim() !== ""

    signal closeRequested

    Keys.onEscapePressed: tab.closeRequested()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PickerSearchField {
            id: search
            objectName: "stickerSearch"
            Layout.fillWidth: true
            Layout.margins: 8
            Layout.bottomMargin: 0
            hint: "Search stickers"
            text: tab.composerState.stickerQuery
            typedAction: text => tab.composerState.typeStickerSearch(text)
            clearAction: () => tab.composerState.clearStickerSearch()
            onEscapePressed: tab.closeRequested()
            Keys.onDownPressed: grid.forceActiveFocus()
        }

        StickerPackChipBar {
            Layout.fillWidth: true
            Layout.preferredHeight: 54
            packs: tab.shellState.stickerPacks
            selectedSlug: tab.composerState.selectedPackSlug.trim()
            onPackChosen: slug => tab.composerState.choosePack(slug)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "stickerSpinner"
                anchors.centerIn: parent
                visible: tab.loading
                running: visible
            }
            PickerStatusView {
                objectName: "stickerError"
                anchors.fill: parent
                visible: !tab.loading && tab.failed
                glyph: "alert"
                title: "Unable to load stickers"
                action: () => tab.shellState.startLoadStickerPacks()
            }
            PickerStatusView {
                objectName: "stickerEmpty"
                anchors.fill: parent
                visible: !tab.loading && !tab.failed && grid.count === 0
                glyph: "sticker"
                title: "No stickers found"
                action: () => tab.shellState.startLoadStickerPacks()
            }

            GridView {
                id: grid
                objectName: "stickerGrid"
                anchors.fill: parent
                anchors.margins: 8
                visible: !tab.loading && !tab.failed && count > 0
                clip: true
                model: tab.composerState.visibleStickers
                readonly property int columns: Math.max(1, Math.ceil(width / 92))
                cellWidth: Math.floor(width / columns)
                cellHeight: cellWidth
                keyNavigationEnabled: true
                ScrollBar.vertical: ScrollBar {}
                Keys.onReturnPressed: tab.composerState.stickerChosen(tab.composerState.visibleStickers.at(currentIndex))
                Keys.onEnterPressed: tab.composerState.stickerChosen(tab.composerState.visibleStickers.at(currentIndex))
                Keys.onEscapePressed: tab.closeRequested()

                delegate: AbstractButton {
                    id: tile

                    required property int index
                    required property string title
                    required property string picture

                    objectName: "stickerTile_" + index
                    width: grid.cellWidth // qmllint disable unqualified
                    height: grid.cellHeight // qmllint disable unqualified
                    focusPolicy: Qt.NoFocus
                    onClicked: tab.composerState.stickerChosen(tab.composerState.visibleStickers.at(index)) // qmllint disable unqualified
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: title !== "" ? title : "Sticker"

                    background: Rectangle {
                        anchors.fill: parent
                        anchors.margins: 4
                        radius: 12
                        color: tile.hovered || (GridView.isCurrentItem && grid.activeFocus) ? Theme.hoverTint // qmllint disable unqualified
                                                                                             : "transparent"
                        border.color: Tones.border
                    }
                    contentItem: StickerImage {
                        anchors.fill: parent
                        anchors.margins: 12
                        url: tile.picture
                    }
                }
            }

            DesktopScrollBehavior {
                target: grid
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Tones.border
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            Layout.leftMargin: 12
            Layout.rightMargin: 4
            spacing: 8

            WorkspaceIcon {
                glyph: "sticker"
                size: 18
                color: Theme.brand
            }
            Text {
                objectName: "stickerCount"
                Layout.fillWidth: true
                text: tab.shellState.stickerItems.count + " stickers"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Tones.muted
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.bold: true
            }
            ToolbarIconButton {
                objectName: "stickerRefresh"
                iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/refresh.svg"
                tooltip: "Refresh stickers"
                pressAction: () => tab.shellState.startLoadStickerPacks()
            }
        }
    }
}
