import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.I18n
import Parlohaus.Workspace

// The contact info of the open conversation, docked as the fourth column or
// inside a dialog: who it is, what the member can do with it (profile, call,
// video, report, block), what the other side says about itself, and what
// was shared in it (media, files, links with their "See all" dialogs).
Item {
    id: panel
    objectName: "contactInfoPanel"

    required property HomeShellState shellState
    // The window's side (downloads and their notices), or nothing.
    property WorkspaceController workspace: null
    readonly property conversationThread thread: shellState.openThread
    readonly property ContactInfoState info: infoState

    signal closeRequested

    ContactInfoState {
        id: infoState
        shellState: panel.shellState
        dark: Theme.dark
    }

    // Another conversation starts at the top; the same one keeps its place.
    Connections {
        target: panel.shellState
        property string shownId: panel.shellState.openConversationId + "|" + panel.shellState.openUserId
        function onConversationChanged() {
            const id = panel.shellState.openConversationId + "|" + panel.shellState.openUserId;
            if (id !== shownId) {
                shownId = id;
                body.contentY = 0;
            }
        }
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 72

        WorkspaceIcon {
            id: headerIcon
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            glyph: "person"
            color: Tones.title
        }
        Text {
            anchors.left: headerIcon.right
            anchors.leftMargin: 10
            anchors.right: closeButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.languageCode, qsTr("contact_info")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Tones.title
            font: Theme.titleMedium
        }
        ToolbarIconButton {
            id: closeButton
            objectName: "infoPanelClose"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/close.svg"
            tooltip: I18n.languageCode, qsTr("close")
            pressAction: () => panel.closeRequested()
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Tones.border
        }
    }

    EmptyStateMessage {
        objectName: "infoPanelEmpty"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !infoState.hasConversation
        title: I18n.languageCode, qsTr("no_contact_selected")
        subtitle: I18n.languageCode, qsTr("select_contact_details")
    }

    Flickable {
        id: body
        objectName: "infoPanelBody"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: infoState.hasConversation
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 20
            y: 20
            width: body.width - 40
            spacing: 20

            // Identity.
            Column {
                width: parent.width
                spacing: 8

                AppAvatar {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 88
                    name: panel.thread.name
                    color: ViewRules.avatarColorFor(panel.thread.name)
                    online: infoState.direct && panel.thread.userIsOnline
                    isGroup: panel.thread.multipleRecipients
                    pictureUrl: panel.thread.picture
                }
                Text {
                    objectName: "infoPanelName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: panel.thread.name
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Tones.title
                    font: Theme.titleMedium
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 6
                    Rectangle {
                        objectName: "infoPresenceDot"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: infoState.direct
                        width: 8
                        height: 8
                        radius: 4
                        color: panel.thread.userIsOnline ? "#22C55E" : WorkspaceRules.withAlpha(Tones.muted, 0.5)
                    }
                    Text {
                        objectName: "infoPresence"
                        text: infoState.presence
                        textFormat: Text.PlainText
                        color: Tones.muted
                        font: Theme.bodySmall
                    }
                }
            }

            // Actions: each button (available width - gaps) / n wide.
            Flow {
                id: actions
                objectName: "infoActions"
                width: parent.width
                spacing: 10

                readonly property real buttonWidth: infoState.actionButtonWidth(width)

                ContactActionButton {
                    objectName: "infoProfile"
                    visible: infoState.showProfile
                    width: actions.buttonWidth
                    glyph: "profile"
                    label: I18n.languageCode, qsTr("profile")
                    enabled: panel.shellState.profileActionAvailable
                    onClicked: panel.shellState.requestOpenProfile()
                }
                ContactActionButton {
                    objectName: "infoCall"
                    width: actions.buttonWidth
                    glyph: "call"
                    label: I18n.languageCode, qsTr("call")
                    enabled: infoState.callEnabled && panel.shellState.callsAvailable
                    onClicked: panel.shellState.startAudioCall("")
                }
                ContactActionButton {
                    objectName: "infoVideo"
                    width: actions.buttonWidth
                    glyph: "videocam"
                    label: I18n.languageCode, qsTr("video")
                    enabled: infoState.callEnabled && panel.shellState.callsAvailable
                    onClicked: panel.shellState.startVideoCall("")
                }
                ContactActionButton {
                    id: moreButton
                    objectName: "infoMore"
                    visible: infoState.showMore
                    width: actions.buttonWidth
                    glyph: "more"
                    label: I18n.languageCode, qsTr("more")
                    enabled: !panel.shellState.blockBusy
                    ToolTip.visible: hovered
                    ToolTip.delay: Theme.tooltipDelay
                    ToolTip.text: I18n.languageCode, qsTr("more")
                    onClicked: moreMenu.open()

                    Menu {
                        id: moreMenu
                        objectName: "infoMoreMenu"
                        y: moreButton.height
                        // As wide as its widest entry, so that no language cuts a label.
                        width: Math.max(200, reportRow.implicitWidth, blockRow.implicitWidth) + leftPadding + rightPadding

                        MenuItem {
                            id: reportRow
                            objectName: "infoReport"
                            height: 48
                            enabled: panel.shellState.reportActionAvailable
                            text: I18n.languageCode, qsTr("report")
                            icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/report.svg"
                            icon.color: Tones.muted
                            font.weight: Font.Bold
                            onTriggered: panel.shellState.requestReport()
                        }
                        MenuItem {
                            id: blockRow
                            objectName: "infoToggleBlock"
                            height: 48
                            enabled: panel.shellState.blockActionAvailable && !panel.shellState.blockBusy
                            text: I18n.languageCode, panel.thread.blockedByMe ? qsTr("unblock") : qsTr("block")
                            icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/" + (panel.thread.blockedByMe ? "unblock" : "block") + ".svg"
                            icon.color: panel.thread.blockedByMe ? Theme.brand : Theme.error
                            font.weight: Font.Bold
                            onTriggered: panel.shellState.requestToggleBlock()

                            BusyIndicator {
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20
                                height: 20
                                running: panel.shellState.blockBusy
                                visible: running
                            }
                        }
                    }
                }
            }

            InfoSectionCard {
                width: parent.width
                title: I18n.languageCode, qsTr("about")

                Column {
                    width: parent.width
                    spacing: 12

                    Text {
                        objectName: "infoAbout"
                        width: parent.width
                        text: I18n.languageCode, infoState.aboutText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeight: 1.45
                        color: infoState.hasAbout ? Tones.title : Tones.muted
                        font: Theme.bodyMedium
                    }
                    Flow {
                        width: parent.width
                        visible: infoState.socialLinks.length > 0
                        spacing: 8
                        Repeater {
                            model: infoState.socialLinks
                            SocialLinkButton {
                                required property var modelData
                                link: modelData
                            }
                        }
                    }
                }
            }

            InfoSectionCard {
                objectName: "infoMediaSection"
                width: parent.width
                title: I18n.languageCode, qsTr("media")
                count: infoState.mediaCount
                seeAllEnabled: infoState.mediaSeeAll
                onSeeAll: panel.openSeeAll(0)

                SharedMediaGrid {
                    width: parent.width
                    columns: 3
                    items: infoState.mediaItems
                    loading: infoState.mediaLoading
                    onPreviewRequested: item => panel.openPreview(item)
                }
            }
            InfoSectionCard {
                objectName: "infoFilesSection"
                width: parent.width
                title: I18n.languageCode, qsTr("files")
                count: infoState.fileCount
                seeAllEnabled: infoState.fileSeeAll
                onSeeAll: panel.openSeeAll(1)

                SharedFilesList {
                    width: parent.width
                    items: infoState.fileItems
                    loading: infoState.fileLoading
                    onViewerRequested: item => panel.openViewer(item)
                    onDownloadRequested: item => panel.download(item)
                }
            }
            InfoSectionCard {
                objectName: "infoLinksSection"
                width: parent.width
                title: I18n.languageCode, qsTr("links")
                count: infoState.linkCount
                seeAllEnabled: infoState.linkSeeAll
                onSeeAll: panel.openSeeAll(2)

                SharedLinksList {
                    width: parent.width
                    items: infoState.linkItems
                    loading: infoState.linkLoading
                }
            }
            InfoErrorBanner {
                objectName: "infoSharedError"
                width: parent.width
                visible: panel.shellState.sharedMediaError.trim() !== ""
                message: panel.shellState.sharedMediaError
                onRetry: panel.shellState.startLoadSharedMedia()
            }
        }
    }

    function download(item: sharedMediaItem) {
        if (panel.workspace)
            panel.workspace.downloadSharedItem(item);
    }
    function openSeeAll(category: int) {
        seeAllLoader.category = category;
        seeAllLoader.active = true;
    }
    function openPreview(item: sharedMediaItem) {
        previewLoader.entry = item;
        previewLoader.active = true;
    }
    function openViewer(item: sharedMediaItem) {
        viewerLoader.entry = item;
        viewerLoader.active = true;
    }

    // The dialogs exist only while they are open.
    Loader {
        id: seeAllLoader
        property int category: 0
        active: false
        sourceComponent: SharedContentDialog {
            shellState: panel.shellState // qmllint disable unqualified
            category: seeAllLoader.category // qmllint disable unqualified
            workspace: panel.workspace // qmllint disable unqualified
            onClosed: seeAllLoader.active = false // qmllint disable unqualified
            Component.onCompleted: open()
            onPreviewRequested: item => panel.openPreview(item)
            onViewerRequested: item => panel.openViewer(item)
        }
    }
    Loader {
        id: previewLoader
        property sharedMediaItem entry
        active: false
        sourceComponent: SharedMediaPreviewDialog {
            item: previewLoader.entry // qmllint disable unqualified
            workspace: panel.workspace // qmllint disable unqualified
            onClosed: previewLoader.active = false // qmllint disable unqualified
            Component.onCompleted: open()
        }
    }
    Loader {
        id: viewerLoader
        property sharedMediaItem entry
        active: false
        sourceComponent: AttachmentViewerDialog {
            item: viewerLoader.entry // qmllint disable unqualified
            workspace: panel.workspace // qmllint disable unqualified
            onClosed: viewerLoader.active = false // qmllint disable unqualified
            Component.onCompleted: open()
        }
    }
}
