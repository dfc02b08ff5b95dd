import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.I18n
import Parlohaus.Workspace

// One message of the open conversation: the sender's name on other members'
// messages, the bubble with the message's content, body and meta row, and the
// reactions pill under it. Own messages sit at the trailing edge. The
// message menu opens by a right click on the bubble, the meta row's button,
// the pill, or the Menu key (Shift+F10) while the bubble has focus.
Item {
    id: row
    objectName: "messageBubble"

    // The row's roles.
    required property int index
    required property string messageId
    required property string userId
    required property string time
    required property chatMessage message
    property string ownUserId
    readonly property bool mine: userId !== "" && userId === ownUserId
    // Shared by the list's bubbles.
    property MessageActions actions
    property MessageContextMenu menu
    // True while the list moves: the players wait until it comes to rest.
    property bool passing: false

    readonly property bool dark: Theme.dark
    readonly property bubbleView view: (I18n.languageCode, BubbleRules.view(row.message, row.mine, row.actions ? row.actions.reactionTypes : []))
    readonly property color fill: row.mine ? Theme.readableBrand : BubbleRules.otherBubbleFill(row.dark)
    readonly property color bodyColor: row.mine ? "white" : Tones.title
    readonly property color metaColor: row.mine ? WorkspaceRules.withAlpha("white", 0.72) : Tones.muted
    readonly property real maxBubbleWidth: Math.max(120, Math.min(row.view.maxWidth, row.width))
    readonly property real innerMax: row.maxBubbleWidth - 24
    // Where the players' notices go.
    readonly property QtObject noticeArea: row.actions ? row.actions.workspace : null

    implicitWidth: 480
    implicitHeight: column.implicitHeight
    height: implicitHeight
    activeFocusOnTab: true

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            row.openMenuAt(menuButton);
            event.accepted = true;
        }
    }

    // Opens the menu anchored at a view (nothing when it is not laid out).
    function openMenuAt(item) {
        if (!item || item.width <= 0 || item.height <= 0)
            return;
        const p = item.mapToItem(null, 0, 0);
        row.openMenu(Qt.rect(p.x, p.y, item.width, item.height));
    }
    function openMenu(anchor) {
        if (row.menu)
            row.menu.openFor(row.message, anchor, row.view.canEdit, row.view.canDelete, row.activeFocus ? row : null);
    }

    Column {
        id: column
        anchors.left: row.mine ? undefined : parent.left
        anchors.right: row.mine ? parent.right : undefined
        spacing: 4

        ElidedEmojiText {
            objectName: "senderName"
            visible: !row.mine
            width: Math.min(implicitWidth, row.maxBubbleWidth)
            plainText: row.view.senderName
            color: row.metaColor
            font: Theme.bodySmall
        }

        Item {
            id: bubble
            objectName: "bubble"
            anchors.right: row.mine ? parent.right : undefined
            width: Math.min(row.maxBubbleWidth, Math.max(inner.implicitWidth, 56) + 24)
            height: inner.implicitHeight + 20

            BubbleShape {
                anchors.fill: parent
                fill: row.fill
                stroke: row.mine ? "transparent" : Tones.border
                tailRight: row.mine
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: -3
                visible: row.activeFocus
                radius: 19
                color: "transparent"
                border.width: 2
                border.color: Theme.brand
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: eventPoint => {
                    const p = bubble.mapToItem(null, eventPoint.position);
                    row.openMenu(Qt.rect(p.x - 2, p.y - 2, 4, 4));
                }
            }

            Column {
                id: inner
                x: 12
                y: 10
                width: bubble.width - 24
                spacing: 8

                MessageContent {
                    visible: row.view.locked || row.view.replyText !== "" || row.view.hasCall || row.view.attachments.length > 0
                    view: row.view
                    mine: row.mine
                    mutedColor: Tones.muted
                    textColor: row.bodyColor
                    backdrop: row.fill
                    maxWidth: row.innerMax
                    inBubble: true
                    passing: row.passing
                    noticeArea: row.noticeArea
                }
                StoryReferenceCard {
                    visible: row.view.hasStory
                    width: Math.min(implicitWidth, row.innerMax)
                    view: row.view
                    mine: row.mine
                    mutedColor: Tones.muted
                    reactionTypes: row.actions ? row.actions.reactionTypes : []
                    backdrop: row.fill
                }
                StickerBubble {
                    visible: row.view.stickerUrl !== ""
                    url: row.view.stickerUrl
                    title: row.view.stickerTitle
                    tint: row.mine ? "white" : Tones.muted
                }
                PhotoAttachmentTile {
                    visible: row.view.photoUrl !== ""
                    url: row.view.photoUrl
                    width: Math.min(implicitWidth, row.innerMax)
                    tint: row.mine ? "white" : Tones.muted
                    backdrop: row.fill
                }
                // The players are made only for a message that has their
                // media: each video output sets up a graphics context.
                Loader {
                    active: row.view.videoUrl !== ""
                    visible: active
                    sourceComponent: VideoAttachmentBubble {
                        objectName: "videoCard"
                        width: Math.min(implicitWidth, row.innerMax) // qmllint disable unqualified
                        url: row.view.videoUrl // qmllint disable unqualified
                        passing: row.passing // qmllint disable unqualified
                        tint: row.mine ? "white" : Tones.muted // qmllint disable unqualified
                        noticeArea: row.noticeArea // qmllint disable unqualified
                    }
                }
                Loader {
                    active: row.view.voiceNoteUrl !== ""
                    visible: active
                    sourceComponent: VoiceNoteBubble {
                        objectName: "voiceNoteCard"
                        width: Math.min(implicitWidth, row.innerMax) // qmllint disable unqualified
                        url: row.view.voiceNoteUrl // qmllint disable unqualified
                        passing: row.passing // qmllint disable unqualified
                        mine: row.mine // qmllint disable unqualified
                        tint: row.mine ? "white" : Tones.muted // qmllint disable unqualified
                        noticeArea: row.noticeArea // qmllint disable unqualified
                    }
                }
                AttachmentCard {
                    objectName: "fileCard"
                    visible: row.view.hasFileCard
                    width: Math.min(implicitWidth, row.innerMax)
                    glyph: "document"
                    title: row.view.fileTitle
                    subtitle: row.view.fileSubtitle
                    tint: row.mine ? "white" : Tones.muted
                    titleColor: row.bodyColor
                    onTapped: ExternalUrls.open(row.view.fileUrl)
                }

                Text {
                    id: body
                    objectName: "messageBody"
                    visible: row.view.hasBody
                    width: Math.min(implicitWidth, row.innerMax)
                    text: BubbleRules.linkStyled(row.view.bodyHtml, body.linkColor)
                    textFormat: Text.RichText
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    color: row.bodyColor
                    linkColor: row.mine ? "white" : Theme.brand
                    font: Theme.bodyMedium
                    onLinkActivated: link => ExternalUrls.openLink(link)

                    HoverHandler {
                        cursorShape: body.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }
                }

                Row {
                    id: meta
                    objectName: "metaRow"
                    anchors.right: row.mine ? parent.right : undefined
                    spacing: 6

                    AbstractButton {
                        id: menuButton
                        objectName: "bubbleMenuButton"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22
                        focusPolicy: Qt.NoFocus
                        onClicked: row.openMenuAt(menuButton)
                        background: Rectangle {
                            radius: 11
                            color: menuButton.hovered ? WorkspaceRules.withAlpha(row.metaColor, 0.18) : "transparent"
                        }
                        contentItem: Item {
                            WorkspaceIcon {
                                anchors.centerIn: parent
                                glyph: row.message.iReact ? "reacted" : "react"
                                size: 16
                                color: !row.message.iReact ? row.metaColor : row.mine ? "white" : Theme.brand
                            }
                        }
                    }
                    Text {
                        objectName: "editedMark"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.message.edited
                        text: "Edited"
                        textFormat: Text.PlainText
                        color: row.metaColor
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                    }
                    Text {
                        objectName: "messageTime"
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.view.metaTime
                        textFormat: Text.PlainText
                        color: row.metaColor
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                    }
                    WorkspaceIcon {
                        objectName: "ownMark"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.mine
                        glyph: "done-all"
                        size: 14
                        color: "white"
                    }
                }
            }
        }

        ReactionSummaryPill {
            id: pill
            anchors.right: row.mine ? parent.right : undefined
            visible: row.view.hasPill
            keys: row.view.pillKeys
            countText: row.view.pillCountText
            mine: row.mine
            reacted: row.message.iReact
            mutedColor: Tones.muted
            reactionTypes: row.actions ? row.actions.reactionTypes : []
            onTapped: row.openMenuAt(pill)
        }
    }
}
