import QtQuick
import Parlohaus.Core
import Parlohaus.Support

// A ticket or reply body: its sanitised rich text, or "No message yet." when
// it has none. Links open outside the app (http, https and mail only).
Text {
    id: body
    objectName: "supportMessageText"

    // Sanitised HTML (SupportTicketView / SupportReplyView); empty when blank.
    property string html

    text: body.html !== "" ? SupportRules.linkStyled(body.html, Theme.brand) : qsTr("no_message_yet")
    textFormat: body.html !== "" ? Text.RichText : Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.text
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodyMedium.pixelSize
    font.weight: Font.DemiBold
    lineHeight: 1.35
    onLinkActivated: link => ExternalUrls.openLink(link)

    HoverHandler {
        cursorShape: body.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
