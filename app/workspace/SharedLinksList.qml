import QtQuick
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.I18n
import Parlohaus.Workspace

// The shared links, places and contacts; a row with an address opens it outside.
Column {
    id: list
    objectName: "sharedLinksList"

    property var items: []
    property bool loading: false

    spacing: 12

    InfoLoadingRow {
        width: parent.width
        visible: list.loading
        text: I18n.languageCode, qsTr("links")
    }
    InfoMessageBox {
        width: parent.width
        visible: !list.loading && list.items.length === 0
        text: I18n.languageCode, qsTr("no_shared_links_yet")
    }
    Repeater {
        model: list.loading ? [] : list.items

        SharedItemRow {
            required property sharedMediaItem modelData
            readonly property string address: SharedItems.resolvedUrl(modelData)

            width: list.width // qmllint disable unqualified
            glyph: modelData.type === "location" ? "location" : modelData.type === "contact" ? "person" : "link"
            tint: modelData.type === "location" ? "#0EA5E9" : modelData.type === "contact" ? "#F59E0B" : "#2DBE73"
            title: SharedItems.displayTitle(modelData)
            subtitle: address
            tappable: address !== ""
            onTapped: ExternalUrls.open(address)
        }
    }
}
