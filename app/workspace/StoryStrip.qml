import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat
import Parlohaus.I18n

// The stories row of the sidebar: the member's own tile, then a ring tile per
// story (three placeholders while the first load runs), and "view all". It
// only presents the strip that the workspace state exposes.
Column {
    id: strip
    objectName: "storyStrip"

    required property HomeShellState shellState
    readonly property int storyCount: storyRows.count
    readonly property bool placeholders: shellState.storiesLoading && storyCount === 0
    readonly property bool actionsEnabled: shellState.storiesAvailable

    spacing: 6

    Item {
        width: parent.width
        height: 28

        Text {
            anchors.left: parent.left
            anchors.right: viewAll.left
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.languageCode, qsTr("stories")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Tones.title
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }

        Button {
            id: viewAll
            objectName: "storiesViewAll"
            flat: true
            enabled: strip.actionsEnabled
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 28
            topInset: 0
            bottomInset: 0
            leftPadding: 8
            rightPadding: 8
            text: I18n.languageCode, qsTr("view_all")
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.brand
            onClicked: strip.shellState.openStories()
        }
    }

    Item {
        width: parent.width
        height: 86

        Flickable {
            id: tiles
            objectName: "storyTiles"
            anchors.fill: parent
            clip: true
            contentWidth: tileRow.width
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick

            // Right to left the strip starts at its right end: the own tile
            // shows first there too when the tiles are wider than the strip.
            readonly property bool mirrored: strip.LayoutMirroring.enabled
            function showStart() {
                contentX = mirrored ? Math.max(0, contentWidth - width) : 0;
            }
            onMirroredChanged: showStart()
            onContentWidthChanged: {
                if (mirrored)
                    showStart();
            }
            onWidthChanged: {
                if (mirrored)
                    showStart();
            }

            Row {
                id: tileRow
                // Right-to-left, the tiles start at the right edge.
                x: tiles.mirrored ? Math.max(0, tiles.width - width) : 0
                spacing: 8

                OwnStoryTile {
                    enabled: strip.actionsEnabled
                    userName: strip.shellState.currentUserName
                    pictureUrl: strip.shellState.currentUserPicture
                    hasMyStory: strip.shellState.hasMyStory
                    onClicked: strip.shellState.openStoryComposer()
                }

                Repeater {
                    model: strip.placeholders ? 3 : 0
                    delegate: StoryStripLoadingTile {}
                }

                Repeater {
                    id: storyRows
                    model: strip.shellState.stories
                    delegate: StoryRingTile {
                        id: storyTile
                        enabled: strip.actionsEnabled // qmllint disable unqualified
                        onClicked: strip.shellState.openStoryViewer(storyTile.index) // qmllint disable unqualified
                    }
                }
            }
        }

        DesktopScrollBehavior {
            target: tiles
        }
    }

    Text {
        objectName: "storiesError"
        width: parent.width
        visible: WorkspaceRules.showsStoryError(strip.shellState.storiesError, strip.storyCount)
        text: strip.shellState.storiesError
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Tones.muted
        font: Theme.bodySmall
    }
}
