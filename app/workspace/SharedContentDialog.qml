import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.I18n
import Parlohaus.Workspace

// "See all" of one shared category: the whole list page by page with "Load
// more", the first load's spinner, and an error banner whose "Retry" loads
// again.
Dialog {
    id: dialog
    objectName: "sharedContentDialog"

    required property HomeShellState shellState
    // 0 media, 1 files, 2 links.
    required property int category
    property WorkspaceController workspace: null
    readonly property SharedContentDialogState seeAllState: seeAll
    readonly property string categoryTitle: I18n.languageCode, [qsTr("media"), qsTr("files"), qsTr("links")][category]

    signal previewRequested(sharedMediaItem item)
    signal viewerRequested(sharedMediaItem item)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(620, (parent ? parent.width : 620) - 56)
    height: Math.min(720, (parent ? parent.height : 720) - 56)
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand

    SharedContentDialogState {
        id: seeAll
        shellState: dialog.shellState
        category: dialog.category
    }

    onOpened: seeAll.open()
    onClosed: seeAll.close()

    background: Rectangle {
        radius: 18
        color: Tones.canvas
        border.color: Tones.border
    }

    header: Item {
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        height: 66

        Rectangle {
            id: tile
            anchors.left: parent.left
            anchors.leftMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            radius: 10
            color: Theme.brandTint
            WorkspaceIcon {
                anchors.centerIn: parent
                glyph: ["image", "file", "link"][dialog.category]
                color: Theme.brand
            }
        }
        Text {
            anchors.left: tile.right
            anchors.leftMargin: 12
            anchors.right: pill.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.categoryTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Tones.title
            font: Theme.titleMedium
        }
        Rectangle {
            id: pill
            anchors.right: closeButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: countText.implicitWidth + 18
            height: 24
            radius: 12
            color: Tones.field
            Text {
                id: countText
                objectName: "sharedDialogCount"
                anchors.centerIn: parent
                text: seeAll.count
                textFormat: Text.PlainText
                color: Tones.muted
                font: Theme.bodySmall
            }
        }
        ToolbarIconButton {
            id: closeButton
            objectName: "sharedDialogClose"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/close.svg"
            tooltip: "Close"
            pressAction: () => dialog.close()
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Tones.border
        }
    }

    contentItem: Flickable { // qmllint disable deferred-property-id
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        objectName: "sharedDialogBody"
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight + 36
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: 18
            y: 18
            width: parent.width - 36
            spacing: 14

            InfoLoadingRow {
                width: parent.width
                visible: seeAll.loading && seeAll.items.length === 0
                text: "Loading shared " + dialog.categoryTitle.toLowerCase() + "..."
            }
            SharedMediaGrid {
                width: parent.width
                visible: dialog.category === 0 && seeAll.items.length > 0
                columns: 4
                items: dialog.category === 0 ? seeAll.items : []
                onPreviewRequested: item => dialog.previewRequested(item)
            }
            SharedFilesList {
                width: parent.width
                visible: dialog.category === 1 && seeAll.items.length > 0
                items: dialog.category === 1 ? seeAll.items : []
                onViewerRequested: item => dialog.viewerRequested(item)
                onDownloadRequested: item => {
                    if (dialog.workspace)
                        dialog.workspace.downloadSharedItem(item);
                }
            }
            SharedLinksList {
                width: parent.width
                visible: dialog.category === 2 && seeAll.items.length > 0
                items: dialog.category === 2 ? seeAll.items : []
            }
            InfoMessageBox {
                width: parent.width
                visible: !seeAll.loading && seeAll.items.length === 0
                text: I18n.languageCode, [qsTr("no_shared_media_yet"), qsTr("no_shared_files_yet"), qsTr("no_shared_links_yet")][dialog.category]
            }
            InfoErrorBanner {
                width: parent.width
                visible: seeAll.error.trim() !== ""
                message: seeAll.error
                onRetry: seeAll.retry()
            }
            Button {
                objectName: "sharedLoadMore"
                width: parent.width
                height: Math.max(42, implicitHeight)
                visible: seeAll.hasMore
                enabled: !seeAll.loadingMore
                text: seeAll.loadingMore ? "Loading..." : "Load more"
                icon.source: seeAll.loadingMore ? "" : "qrc:/qt/qml/Parlohaus/Workspace/icons/arrow_down.svg"
                Material.background: Theme.brand
                Material.foreground: "white"
                onClicked: seeAll.loadMore()

                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    width: 22
                    height: 22
                    running: seeAll.loadingMore
                    visible: seeAll.loadingMore
                    Material.accent: "white"
                }
            }
        }
    }
}
