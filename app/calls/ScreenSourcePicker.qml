import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Calls

// "Share screen": the screens and windows the call can share, two to a row,
// each with its thumbnail (or a gradient and icon). Choosing a tile closes
// the dialog and starts sharing it; the thumbnails go when it closes.
Dialog {
    id: dialog
    objectName: "screenSourcePicker"

    property alias controller: sources.controller
    readonly property alias sources: sources

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 720, 720)
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: sources.load()
    onClosed: sources.close()

    ScreenSourcePickerState {
        id: sources
    }

    background: Rectangle {
        radius: 22
        color: "#151a24"
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }

    Item {
        implicitWidth: dialog.availableWidth
        implicitHeight: sources.loading ? 240 : (sources.empty ? 220 : Math.min(640, listColumn.implicitHeight))

        BusyIndicator {
            objectName: "screenSourcesLoading"
            anchors.centerIn: parent
            visible: sources.loading
            running: visible
        }

        Text {
            objectName: "screenSourcesEmpty"
            anchors.centerIn: parent
            width: parent.width
            visible: sources.empty
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "No shareable screens or windows were found."
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }

        Column {
            id: listColumn
            anchors.fill: parent
            visible: !sources.loading && !sources.empty

            Text {
                width: parent.width
                text: "Share screen"
                textFormat: Text.PlainText
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            Item {
                width: 1
                height: 8
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: "Choose a screen or app window to share in this call."
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.72)
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            Item {
                width: 1
                height: 18
            }

            GridView {
                id: grid
                objectName: "screenSourceGrid"

                // Two tiles and the 14 between them fill the column; each cell
                // carries 14 after its tile, hence the grid's extra 14.
                readonly property real tileWidth: (width - 28) / 2

                width: parent.width + 14
                height: Math.min(contentHeight, 640 - 90)
                implicitHeight: contentHeight
                cellWidth: tileWidth + 14
                cellHeight: tileWidth / 1.05 + 14
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: sources
                ScrollBar.vertical: ScrollBar {}

                delegate: AbstractButton {
                    id: tile

                    required property int index
                    required property string kind
                    required property bool isWindow
                    required property string title
                    required property string subtitle
                    required property string thumbnail

                    objectName: "screenSourceTile-" + index
                    width: grid.tileWidth // qmllint disable unqualified
                    height: grid.tileWidth / 1.05 // qmllint disable unqualified
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: title
                    onClicked: {
                        sources.choose(index); // qmllint disable unqualified
                        dialog.close();
                    }

                    background: Rectangle {
                        radius: 18
                        color: tile.down ? Qt.rgba(1, 1, 1, 0.16) : (tile.hovered ? Qt.rgba(1, 1, 1, 0.11) : Qt.rgba(1, 1, 1, 0.07))
                        border.width: tile.visualFocus ? 2 : 1
                        border.color: tile.visualFocus ? "white" : Qt.rgba(1, 1, 1, 0.1)
                    }

                    Column {
                        padding: 10
                        spacing: 0

                        Rectangle {
                            id: preview
                            width: tile.width - 20
                            height: tile.height - 20 - 12 - titleText.height - 4 - subtitleText.height
                            radius: 12
                            clip: true
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop {
                                    position: 0
                                    color: tile.isWindow ? "#3a2f6b" : "#1f4e6b"
                                }
                                GradientStop {
                                    position: 1
                                    color: tile.isWindow ? "#6b2f5a" : "#1f6b5a"
                                }
                            }

                            CallIcon {
                                objectName: "screenSourceFallback"
                                anchors.centerIn: parent
                                visible: tile.thumbnail === ""
                                size: 42
                                glyph: tile.isWindow ? "window" : "screen"
                                color: "white"
                            }
                            Image {
                                id: thumbnailImage
                                objectName: "screenSourceThumbnail"
                                anchors.fill: parent
                                visible: tile.thumbnail !== ""
                                source: tile.thumbnail
                                asynchronous: true
                                cache: false
                                fillMode: Image.PreserveAspectCrop
                                smooth: true
                            }
                            BusyIndicator {
                                anchors.centerIn: parent
                                width: 28
                                height: 28
                                visible: tile.thumbnail !== "" && thumbnailImage.status === Image.Loading
                                running: visible
                            }
                            Rectangle {
                                x: 10
                                y: 10
                                height: 24
                                width: pill.implicitWidth + 16
                                radius: 12
                                color: Qt.rgba(0, 0, 0, 0.62)

                                Row {
                                    id: pill
                                    anchors.centerIn: parent
                                    spacing: 4

                                    CallIcon {
                                        size: 14
                                        glyph: tile.isWindow ? "window" : "screen"
                                        color: "white"
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Text {
                                        objectName: "screenSourceKind"
                                        text: tile.kind
                                        textFormat: Text.PlainText
                                        color: "white"
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 12
                                        font.weight: Font.Bold
                                    }
                                }
                            }
                        }
                        Item {
                            width: 1
                            height: 12
                        }
                        Text {
                            id: titleText
                            objectName: "screenSourceTitle"
                            width: tile.width - 20
                            text: tile.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.Bold
                        }
                        Item {
                            width: 1
                            height: 4
                        }
                        Text {
                            id: subtitleText
                            objectName: "screenSourceSubtitle"
                            width: tile.width - 20
                            text: tile.subtitle
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: Qt.rgba(1, 1, 1, 0.72)
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }
    }
}
