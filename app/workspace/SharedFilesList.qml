import QtQuick
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.I18n
import Parlohaus.Workspace

// The shared files and audio: an audio row opens the audio viewer, any other
// row opens outside; both can be downloaded. Rows without an address are inert.
Column {
    id: list
    objectName: "sharedFilesList"

    property var items: []
    property bool loading: false

    signal viewerRequested(sharedMediaItem item)
    signal downloadRequested(sharedMediaItem item)

    spacing: 12

    InfoLoadingRow {
        width: parent.width
        visible: list.loading
        text: I18n.languageCode, qsTr("files")
    }
    InfoMessageBox {
        width: parent.width
        visible: !list.loading && list.items.length === 0
        text: I18n.languageCode, qsTr("no_shared_files_yet")
    }
    Repeater {
        model: list.loading ? [] : list.items

        SharedItemRow {
            required property sharedMediaItem modelData
            readonly property string address: SharedItems.resolvedUrl(modelData)
            readonly property bool audio: modelData.type === "audio"

            width: list.width // qmllint disable unqualified
            glyph: audio ? "music" : "file"
            tint: audio ? "#8B5CF6" : "#FF5A5F"
            title: SharedItems.displayTitle(modelData)
            subtitle: SharedItems.displaySubtitle(modelData)
            tappable: address !== ""
            downloadable: address !== ""
            onTapped: {
                if (audio)
                    list.viewerRequested(modelData); // qmllint disable unqualified
                else
                    ExternalUrls.open(address);
            }
            onDownload: list.downloadRequested(modelData) // qmllint disable unqualified
        }
    }
}
