import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.I18n
import Parlohaus.Workspace

// The audio viewer of a shared audio file: its title and subtitle, the
// player (play button, slider, elapsed and total time), Download and Open.
// The player exists while the dialog is open.
Dialog {
    id: dialog
    objectName: "attachmentViewerDialog"

    required property sharedMediaItem item
    // Where Download goes (the workspace), or nothing.
    property WorkspaceController workspace: null
    readonly property string address: SharedItems.resolvedUrl(item)
    readonly property AudioPlayerState player: playerState

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(460, (parent ? parent.width : 460) - 56)
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand

    AudioPlayerState {
        id: playerState
        url: dialog.address
        active: dialog.visible
        openWhenFailed: false
        noticeArea: dialog.workspace
    }

    background: Rectangle {
        radius: 18
        color: Tones.canvas
        border.color: Tones.border
    }

    contentItem: FocusScope { // qmllint disable deferred-property-id
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        implicitHeight: column.implicitHeight
        focus: true
        Keys.onSpacePressed: playerState.toggle()
        Keys.onLeftPressed: playerState.seekBy(-5000)
        Keys.onRightPressed: playerState.seekBy(5000)

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                Rectangle {
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    radius: 12
                    color: WorkspaceRules.withAlpha("#8B5CF6", 0.14)
                    WorkspaceIcon {
                        anchors.centerIn: parent
                        glyph: "music"
                        color: "#8B5CF6"
                    }
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "viewerTitle"
                        width: parent.width
                        // The leading edge of the layout, not of the title's own script.
                        horizontalAlignment: Text.AlignLeft
                        text: SharedItems.displayTitle(dialog.item)
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: Tones.title
                        font: Theme.titleMedium
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: SharedItems.displaySubtitle(dialog.item)
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: Tones.muted
                        font: Theme.bodySmall
                    }
                }
                ToolbarIconButton {
                    objectName: "viewerClose"
                    iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/close.svg"
                    tooltip: "Close"
                    pressAction: () => dialog.close()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                visible: !playerState.failed
                spacing: 12

                MediaRoundButton {
                    objectName: "viewerPlay"
                    diameter: 48
                    busy: playerState.loading
                    playing: playerState.playing
                    onClicked: playerState.toggle()
                }
                Column {
                    Layout.fillWidth: true
                    Slider {
                        objectName: "viewerSlider"
                        width: parent.width
                        from: 0
                        to: playerState.sliderMaximum
                        value: playerState.sliderValue
                        enabled: playerState.sliderEnabled
                        focusPolicy: Qt.NoFocus
                        Material.accent: WorkspaceRules.palettePrimary()
                        onMoved: playerState.seekTo(value)
                    }
                    Item {
                        width: parent.width
                        height: elapsed.implicitHeight
                        Text {
                            id: elapsed
                            objectName: "viewerElapsed"
                            // Under the slider's start, which is at the right in a mirrored layout.
                            anchors.left: parent.left
                            text: WorkspaceRules.formatPlaybackTime(playerState.position)
                            textFormat: Text.PlainText
                            color: Tones.muted
                            font: Theme.bodySmall
                        }
                        Text {
                            objectName: "viewerDuration"
                            anchors.right: parent.right
                            text: WorkspaceRules.formatPlaybackTime(playerState.duration)
                            textFormat: Text.PlainText
                            color: Tones.muted
                            font: Theme.bodySmall
                        }
                    }
                }
            }
            InfoMessageBox {
                objectName: "viewerFailed"
                Layout.fillWidth: true
                visible: playerState.failed
                text: "Unable to play audio"
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Button {
                    objectName: "viewerDownload"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: I18n.languageCode, qsTr("download")
                    icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/download.svg"
                    onClicked: {
                        if (dialog.workspace)
                            dialog.workspace.downloadSharedItem(dialog.item);
                    }
                }
                Button {
                    objectName: "viewerOpen"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    enabled: dialog.address.trim() !== ""
                    text: I18n.languageCode, qsTr("open")
                    icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/media_open.svg"
                    onClicked: ExternalUrls.open(dialog.address)
                }
            }
        }
    }
}
