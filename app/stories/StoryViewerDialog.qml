import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Stories

// One member's story, item by item, over a dark dim (a press outside closes
// it). The media of the current item fills a box of at most 500 by 740 under
// a shade; across the top the progress segments and the header (author,
// age and views, the item menu, close); the two halves between move to the
// previous and next item; a video's control bar over them, just above the
// footer, with the caption above it; the footer: the activity pill of the
// member's own story, or the reply bar with the reaction chips.
// Left and Right run the chevrons (mirrored in a right-to-left language),
// Escape closes, Tab reaches the chips, the reply field and send. It
// finishes with nothing when closed; focus returns where it was.
Popup {
    id: dialog
    objectName: "storyViewerDialog"

    // What the workspace gives (see StoryViewerState).
    property story story
    property string sessionToken
    property string currentUserId
    property var reactionTypes: []
    property QtObject stories
    property bool isDark: Theme.dark
    readonly property StoryViewerState viewer: viewerState
    // The item that had the focus before the viewer opened.
    property Item returnFocus
    property bool firstFrameShown: false
    // Every item kind shows these corners: the surface is rounded, and each
    // media view keeps its picture inside (none adds a clipping layer).
    readonly property real cornerRadius: 26

    signal finished(var result)

    // A dialog the viewer's item actions asked for.
    function prompt(id, kind, input) {
        let component = confirmComponent;
        let properties = {};
        if (kind === "chooseHighlight") {
            component = highlightComponent;
            properties = {
                "highlights": input.highlights
            };
        } else if (kind === "highlightTitle") {
            component = titleComponent;
        } else if (kind === "chooseReport") {
            component = reportComponent;
            properties = {
                "options": input.options
            };
        }
        const shown = component.createObject(dialog.parent, properties);
        if (!shown) {
            viewerState.answerPrompt(id, undefined);
            return;
        }
        shown.finished.connect(result => {
                                   viewerState.answerPrompt(id, result);
                                   shown.destroy();
                               });
    }

    function openActivity() {
        const sheet = activityComponent.createObject(dialog.parent, {
                                                         "isDark": dialog.isDark
                                                     });
        if (!sheet)
            return;
        sheet.lists = viewerState.startActivity(sheet);
        sheet.closed.connect(() => {
                                 sheet.destroy();
                                 pill.forceActiveFocus(Qt.TabFocusReason);
                             });
        sheet.open();
    }

    // The arrow keys run the chevrons by where they are on the screen (in
    // the reply field they only move the cursor).
    function arrow(towardsLeft) {
        const focused = box.Window.activeFocusItem;
        if (focused && focused.objectName === "storyReplyField")
            return;
        if (towardsLeft !== I18n.rtl)
            viewerState.showPrevious();
        else
            viewerState.showNext();
    }

    modal: true
    focus: true
    padding: 0
    anchors.centerIn: parent
    width: viewerState.contentWidth(parent ? parent.width : 528)
    height: viewerState.contentHeight(parent ? parent.height : 784)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Material.Dark
    Material.accent: Theme.brand
    font.family: Theme.fontFamily
    Component.onCompleted: open()
    onAboutToShow: returnFocus = box.Window.activeFocusItem
    onOpened: box.forceActiveFocus()
    onClosed: {
        if (returnFocus)
            returnFocus.forceActiveFocus();
        finished(undefined);
    }

    Overlay.modal: Rectangle {
        objectName: "storyViewerDim"
        color: Qt.rgba(0, 0, 0, 0.68)
    }

    background: Rectangle {
        radius: dialog.cornerRadius
        color: "black"
    }

    StoryViewerState {
        id: viewerState
        story: dialog.story
        currentUserId: dialog.currentUserId
        sessionToken: dialog.sessionToken
        reactionTypes: dialog.reactionTypes
        stories: dialog.stories
        onCloseRequested: dialog.close()
        onPromptRequested: (id, kind, input) => dialog.prompt(id, kind, input)
        onMediaKeyChanged: media.reload()
    }

    // The first item counts as viewed once the viewer has been drawn.
    Connections {
        target: box.Window.window
        enabled: dialog.visible && !dialog.firstFrameShown

        function onFrameSwapped() {
            dialog.firstFrameShown = true;
            viewerState.markCurrentViewed();
        }
    }

    Component {
        id: confirmComponent
        StoryConfirmDialog {}
    }
    Component {
        id: highlightComponent
        HighlightChooserDialog {}
    }
    Component {
        id: titleComponent
        HighlightTitleDialog {}
    }
    Component {
        id: reportComponent
        StoryChoiceDialog {
            title: I18n.languageCode, qsTr("desktop_report")
        }
    }
    Component {
        id: activityComponent
        StoryActivitySheet {}
    }

    contentItem: FocusScope { // qmllint disable deferred-property-id
        id: box
        objectName: "storyViewerBox"
        clip: true

        Keys.onLeftPressed: dialog.arrow(true)
        Keys.onRightPressed: dialog.arrow(false)

        // ---- media ----
        Loader {
            id: media
            objectName: "storyMedia"
            anchors.fill: parent

            property string shownKey

            // A new key builds a new view; leaving an item releases its
            // players.
            function reload() {
                if (shownKey === viewerState.mediaKey)
                    return;
                shownKey = viewerState.mediaKey;
                setSource("");
                const kind = viewerState.mediaKind;
                const item = viewerState.currentItem;
                if (kind === "document")
                    setSource("LayeredStoryView.qml", {
                                  "objectName": "storyDocument",
                                  "document": item.nativeStory,
                                  "api": viewerState.api,
                                  "sessionToken": viewerState.sessionToken,
                                  "notices": viewerState,
                                  "showControls": true,
                                  "playMusic": true,
                                  "cornerRadius": dialog.cornerRadius
                              });
                else if (kind === "video")
                    setSource("StoryVideoView.qml", {
                                  "objectName": "storyVideo",
                                  "url": viewerState.mediaUrl,
                                  "posterUrl": item.posterUrl,
                                  "cornerRadius": dialog.cornerRadius,
                                  "ownControls": false
                              });
                else if (kind === "image")
                    setSource("StoryImageView.qml", {
                                  "url": viewerState.mediaUrl
                              });
                else
                    setSource("StoryTextView.qml", {
                                  "text": viewerState.storyText,
                                  "dark": dialog.isDark,
                                  "cornerRadius": dialog.cornerRadius
                              });
            }

            Component.onCompleted: reload()
        }

        // ---- shade ----
        Rectangle {
            anchors.fill: parent
            radius: dialog.cornerRadius
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: Qt.rgba(0, 0, 0, 0.6)
                }
                GradientStop {
                    position: 0.24
                    color: Qt.rgba(0, 0, 0, 0)
                }
                GradientStop {
                    position: 0.62
                    color: Qt.rgba(0, 0, 0, 0)
                }
                GradientStop {
                    position: 1
                    color: Qt.rgba(0, 0, 0, 0.52)
                }
            }
        }

        // ---- progress ----
        Row {
            id: progress
            objectName: "storyProgress"
            x: 14
            y: 14
            width: parent.width - 28
            height: 3
            spacing: 4
            LayoutMirroring.enabled: I18n.rtl

            Repeater {
                model: viewerState.count

                Rectangle {
                    required property int index
                    objectName: "storySegment-" + index
                    width: (progress.width - progress.spacing * (viewerState.count - 1)) / Math.max(1, viewerState.count) // qmllint disable unqualified
                    height: 3
                    radius: 1.5
                    color: "white"
                    opacity: index <= viewerState.index ? 1 : 0.35 // qmllint disable unqualified

                    Behavior on opacity {
                        NumberAnimation {
                            duration: 180
                        }
                    }
                }
            }
        }

        // ---- header ----
        RowLayout {
            objectName: "storyHeader"
            x: 14
            y: 32
            width: parent.width - 28
            spacing: 10
            LayoutMirroring.enabled: I18n.rtl
            LayoutMirroring.childrenInherit: true

            AppAvatar {
                objectName: "storyAvatar"
                size: 38
                name: viewerState.title
                color: ViewRules.avatarColorFor(viewerState.title)
                pictureUrl: viewerState.avatarUrl
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1

                Text {
                    objectName: "storyTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: viewerState.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "storySubtitle"
                    Layout.fillWidth: true
                    visible: viewerState.showSubtitle
                    horizontalAlignment: Text.AlignLeft
                    text: viewerState.currentItem.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Qt.rgba(1, 1, 1, 0.78)
                    font: Theme.bodySmall
                }
            }
            ToolButton {
                id: menuButton
                objectName: "storyMenuButton"
                visible: viewerState.menuItems.length > 0
                enabled: !viewerState.actionBusy
                display: AbstractButton.IconOnly
                icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/more.svg"
                icon.color: "white"
                icon.width: 22
                icon.height: 22
                Accessible.name: "Story menu"
                onClicked: itemMenu.popup(menuButton, 0, menuButton.height)

                Menu {
                    id: itemMenu
                    objectName: "storyMenu"

                    Instantiator {
                        model: viewerState.menuItems
                        delegate: MenuItem {
                            required property var modelData
                            objectName: "storyMenu-" + modelData.value
                            text: I18n.languageCode, qsTr(modelData.labelKey)
                            onTriggered: viewerState.runItemAction(modelData.value) // qmllint disable unqualified
                        }
                        onObjectAdded: (index, object) => itemMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => itemMenu.removeItem(object)
                    }
                }
            }
            ToolButton {
                objectName: "storyClose"
                display: AbstractButton.IconOnly
                icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/close.svg"
                icon.color: "white"
                icon.width: 22
                icon.height: 22
                Accessible.name: I18n.languageCode, qsTr("desktop_close")
                ToolTip.visible: hovered
                ToolTip.delay: Theme.tooltipDelay
                ToolTip.text: I18n.languageCode, qsTr("desktop_close")
                onClicked: dialog.close()
            }
        }

        // ---- navigation ----
        Row {
            objectName: "storyNavigation"
            y: 92
            width: parent.width
            height: Math.max(0, parent.height - 92 - viewerState.navigationBottomInset)
            LayoutMirroring.enabled: I18n.rtl
            LayoutMirroring.childrenInherit: true

            StoryNavHalf {
                objectName: "storyPreviousHalf"
                width: parent.width / 2
                height: parent.height
                leading: true
                active: viewerState.hasPrevious
                tappable: !viewerState.hasDocument
                onActivated: viewerState.showPrevious()
            }
            StoryNavHalf {
                objectName: "storyNextHalf"
                width: parent.width / 2
                height: parent.height
                leading: false
                active: viewerState.hasNext
                tappable: !viewerState.hasDocument
                onActivated: viewerState.showNext()
            }
        }

        // ---- the video's controls ----
        // Over the navigation halves (a press on them must not turn the
        // page) and just above the footer, where the caption would sit; the
        // caption moves up over them.
        StoryVideoControls {
            id: videoControls

            readonly property StoryVideoView video: viewerState.mediaKind === "video" ? media.item as StoryVideoView : null

            objectName: "storyViewerVideoControls"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            anchors.bottomMargin: viewerState.captionBottomInset
            radius: 12
            visible: video !== null && video.videoState.ready
            player: video ? video.player : null
            videoState: video ? video.videoState : null
        }

        // ---- caption ----
        Rectangle {
            objectName: "storyCaption"
            visible: viewerState.showCaption
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: viewerState.captionBottomInset + (videoControls.visible ? videoControls.height + 8 : 0)
            width: Math.min(parent.width - 36, captionText.implicitWidth + 28)
            height: captionText.implicitHeight + 16
            radius: 14
            color: Qt.rgba(0, 0, 0, 0.45)

            Text {
                id: captionText
                anchors.fill: parent
                anchors.margins: 8
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                text: viewerState.currentItem.text
                textFormat: Text.PlainText
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
            }
        }

        // ---- the short confirmations ----
        Rectangle {
            objectName: "storyTransientNotice"
            visible: viewerState.transientNotice !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            y: 84
            width: Math.min(parent.width - 36, transientText.implicitWidth + 32)
            height: transientText.implicitHeight + 14
            radius: height / 2
            color: Qt.rgba(0.1, 0.1, 0.12, 0.88)

            Text {
                id: transientText
                objectName: "storyTransientText"
                anchors.centerIn: parent
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: viewerState.transientNotice
                textFormat: Text.PlainText
                color: "white"
                font: Theme.bodyMedium
            }
        }

        // ---- footer: the own story ----
        Column {
            objectName: "storyOwnFooter"
            visible: viewerState.ownStory
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 18
            spacing: 8

            // The owner sees a failed item action here.
            Text {
                objectName: "storyOwnNotice"
                width: parent.width
                visible: viewerState.notice !== ""
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                text: viewerState.notice
                textFormat: Text.PlainText
                color: "#FF8A80"
                font: Theme.bodySmall
            }
            AbstractButton {
                id: pill
                objectName: "storyActivityButton"
                anchors.horizontalCenter: parent.horizontalCenter
                implicitWidth: pillRow.implicitWidth + 32
                implicitHeight: 42
                focusPolicy: Qt.StrongFocus
                Accessible.name: "Activity"
                onClicked: dialog.openActivity()

                background: Rectangle {
                    radius: height / 2
                    color: pill.down ? Qt.rgba(1, 1, 1, 0.26) : Qt.rgba(1, 1, 1, 0.16)
                    border.color: pill.visualFocus ? Theme.brand : Qt.rgba(1, 1, 1, 0.28)
                    border.width: pill.visualFocus ? 2 : 1
                }
                contentItem: Item { // qmllint disable deferred-property-id
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 8
                        LayoutMirroring.enabled: I18n.rtl

                        StoryIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: "eye"
                            size: 18
                            color: "white"
                        }
                        Text {
                            objectName: "storyViewsCount"
                            anchors.verticalCenter: parent.verticalCenter
                            text: viewerState.viewsCount
                            color: "white"
                            font: Theme.bodyMedium
                        }
                        StoryIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: "heart"
                            size: 18
                            color: "white"
                        }
                        Text {
                            objectName: "storyReactionsCount"
                            anchors.verticalCenter: parent.verticalCenter
                            text: viewerState.reactionsCount
                            color: "white"
                            font: Theme.bodyMedium
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Activity"
                            textFormat: Text.PlainText
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
        }

        // ---- footer: someone else's story ----
        StoryReplyBar {
            objectName: "storyReplyBar"
            visible: !viewerState.ownStory
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 18
            viewer: viewerState
        }
    }
}
