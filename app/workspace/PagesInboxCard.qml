import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQml.Models
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.I18n
import Parlohaus.Workspace

// One message of the pages inbox: the sender, the picture, the video, what
// the message carries besides its body, the body (sanitised rich text), and
// the actions reply, pin, react, copy and delete. The actions stay usable
// while a send runs.
Pane {
    id: card
    objectName: "pagesInboxCard"

    required property chatMessage message
    required property PagesInboxState inbox
    required property bool deletable
    // The reaction types as reactionType values.
    property var reactionTypes: []
    readonly property bubbleView view: (I18n.languageCode, BubbleRules.view(card.message, false, card.reactionTypes))

    padding: 12
    Material.elevation: 2
    Material.background: Tones.canvas

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 8

        Text {
            objectName: "cardSender"
            Layout.fillWidth: true
            text: card.message.userFullname
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Tones.title
            font: Theme.titleMedium
        }
        Item {
            objectName: "cardImage"
            visible: card.message.image !== ""
            Layout.fillWidth: true
            Layout.preferredHeight: 180

            Image {
                id: picture
                anchors.fill: parent
                source: NetworkImages.source(card.message.image)
                fillMode: Image.PreserveAspectFit
                horizontalAlignment: Image.AlignLeft
                asynchronous: true
                cache: false
            }
            WorkspaceIcon {
                anchors.centerIn: parent
                visible: picture.status === Image.Error
                glyph: "broken_image"
                size: 36
                color: Tones.muted
            }
        }
        NetworkVideoPreview {
            visible: card.message.video !== ""
            url: visible ? card.message.video : ""
        }
        MessageContent {
            Layout.fillWidth: true
            view: card.view
            mine: false
            maxWidth: card.availableWidth
        }
        Text {
            objectName: "cardBody"
            visible: card.view.hasBody
            Layout.fillWidth: true
            text: BubbleRules.linkStyled(card.view.bodyHtml, Theme.brand)
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            color: Tones.title
            font: Theme.bodyMedium
            onLinkActivated: link => ExternalUrls.openLink(link)

            HoverHandler {
                cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 0

            PagesInboxIconButton {
                objectName: "cardReply"
                glyph: "reply"
                tip: I18n.languageCode, card.inbox.capabilities.label("reply", "desktop_reply")
                onClicked: card.inbox.setReplyTarget(card.message)
            }
            PagesInboxIconButton {
                objectName: "cardPin"
                glyph: "pin"
                tip: I18n.languageCode, card.inbox.capabilities.label("pin", "desktop_pin")
                onClicked: card.inbox.startAction("pin", card.message)
            }
            PagesInboxIconButton {
                id: reactButton
                objectName: "cardReact"
                glyph: card.message.iReact ? "reacted" : "react"
                onClicked: reactMenu.open()

                Menu {
                    id: reactMenu
                    objectName: "cardReactMenu"
                    y: reactButton.height

                    Instantiator {
                        model: card.reactionTypes
                        delegate: MenuItem {
                            required property reactionType modelData
                            height: 48
                            text: modelData.title
                            onTriggered: card.inbox.react(card.message, modelData.key) // qmllint disable unqualified
                        }
                        onObjectAdded: (index, object) => reactMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => reactMenu.removeItem(object)
                    }
                }
            }
            PagesInboxIconButton {
                objectName: "cardCopy"
                glyph: "copy"
                onClicked: card.inbox.copyText(card.message)
            }
            PagesInboxIconButton {
                objectName: "cardDelete"
                visible: card.deletable
                glyph: "delete"
                onClicked: card.inbox.startAction("delete", card.message)
            }
        }
    }
}
