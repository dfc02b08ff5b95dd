import QtQuick
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.I18n
import Parlohaus.Workspace

// The shared pictures and videos as square tiles (3 columns in the panel, 4
// in the dialog); a tile with an address opens the preview.
Item {
    id: grid
    objectName: "sharedMediaGrid"

    property var items: []
    property bool loading: false
    property int columns: 3

    signal previewRequested(sharedMediaItem item)

    readonly property real cell: (width - (columns - 1) * 9) / columns

    implicitHeight: loading || items.length === 0 ? 42 : Math.ceil(items.length / columns) * (cell + 9) - 9

    InfoLoadingRow {
        anchors.left: parent.left
        anchors.right: parent.right
        visible: grid.loading
        text: I18n.languageCode, qsTr("media")
    }
    InfoMessageBox {
        anchors.left: parent.left
        anchors.right: parent.right
        visible: !grid.loading && grid.items.length === 0
        text: I18n.languageCode, qsTr("no_shared_media_yet")
    }
    Flow {
        anchors.fill: parent
        visible: !grid.loading
        spacing: 9

        Repeater {
            model: grid.loading ? [] : grid.items

            Rectangle {
                id: tile
                required property sharedMediaItem modelData
                readonly property string address: SharedItems.resolvedUrl(modelData)
                readonly property string thumb: SharedItems.thumbnailUrl(modelData)
                readonly property bool picture: modelData.type === "image" && thumb !== ""

                objectName: "sharedMediaTile"
                width: grid.cell // qmllint disable unqualified
                height: grid.cell // qmllint disable unqualified
                radius: 12
                color: Tones.field
                clip: true

                Image {
                    id: image
                    anchors.fill: parent
                    visible: tile.picture && status === Image.Ready
                    source: tile.picture ? NetworkImages.source(tile.thumb) : ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 240
                    sourceSize.height: 240
                }
                SharedMediaTileIcon {
                    anchors.fill: parent
                    visible: !image.visible
                    glyph: tile.picture ? (image.status === Image.Error ? "broken_image" : "image") : tile.modelData.type === "video" ? "videocam" : "image"
                }
                WorkspaceIcon {
                    anchors.centerIn: parent
                    visible: tile.modelData.type === "video"
                    glyph: "media_play"
                    size: 30
                    color: "white"
                }
                HoverHandler {
                    enabled: tile.address !== ""
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    enabled: tile.address !== ""
                    onTapped: grid.previewRequested(tile.modelData) // qmllint disable unqualified
                }
            }
        }
    }
}
