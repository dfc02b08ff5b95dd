import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Workspace

// A voice note or audio attachment in a message bubble: play/pause, a seek
// slider and the elapsed time, and a button that opens the audio outside.
// When the audio cannot be loaded it is the tap-to-open card. The player
// exists only while the bubble is shown, and is made once the list it is
// in comes to rest (or the member plays it).
FocusScope {
    id: bubble
    objectName: "voiceNoteBubble"

    property string url
    property bool mine: false
    property color tint: Tones.title
    // Where the player's notices go (the workspace), or nothing.
    property QtObject noticeArea: null
    // True while the list the bubble is in moves: no player is made yet.
    property bool passing: false
    readonly property AudioPlayerState player: playerState

    implicitWidth: 280
    implicitHeight: playerState.failed ? card.implicitHeight : 64
    activeFocusOnTab: true

    AudioPlayerState {
        id: playerState
        url: bubble.url
        // A row a list lets go of is shown by itself for a moment, outside
        // any window: no player for it.
        active: bubble.visible && bubble.Window.window !== null
        passing: bubble.passing
        noticeArea: bubble.noticeArea
    }

    Keys.onSpacePressed: playerState.toggle()
    Keys.onLeftPressed: playerState.seekBy(-5000)
    Keys.onRightPressed: playerState.seekBy(5000)

    Rectangle {
        anchors.fill: parent
        visible: !playerState.failed
        radius: 14
        color: bubble.mine ? Qt.rgba(0, 0, 0, 0.12) : Qt.rgba(0, 0, 0, 0.05)
        border.width: bubble.activeFocus ? 2 : 1
        border.color: WorkspaceRules.withAlpha(bubble.tint, bubble.activeFocus ? 0.5 : 0.18)

        Row {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10

            MediaRoundButton {
                objectName: "voiceNotePlay"
                anchors.verticalCenter: parent.verticalCenter
                busy: playerState.loading
                playing: playerState.playing
                onClicked: {
                    bubble.forceActiveFocus();
                    playerState.toggle();
                }
            }
            Column {
                width: parent.width - 38 - end.width - 20
                anchors.verticalCenter: parent.verticalCenter

                Text {
                    width: parent.width
                    text: I18n.languageCode, qsTr("voice_note")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: bubble.tint
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySmall.pixelSize
                    font.weight: Font.Bold
                }
                Slider {
                    objectName: "voiceNoteSlider"
                    width: parent.width
                    height: 22
                    padding: 0
                    from: 0
                    to: playerState.sliderMaximum
                    value: playerState.sliderValue
                    enabled: playerState.sliderEnabled
                    focusPolicy: Qt.NoFocus
                    Material.accent: WorkspaceRules.palettePrimary()
                    onMoved: playerState.seekTo(value)
                }
            }
            Column {
                id: end
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    objectName: "voiceNoteTime"
                    anchors.right: parent.right
                    text: WorkspaceRules.formatPlaybackTime(playerState.position)
                    textFormat: Text.PlainText
                    color: bubble.tint
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySmall.pixelSize
                    font.weight: Font.Bold
                }
                ToolButton {
                    objectName: "voiceNoteOpen"
                    anchors.right: parent.right
                    width: 26
                    height: 26
                    padding: 4
                    focusPolicy: Qt.NoFocus
                    icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/media_open.svg"
                    icon.color: bubble.tint
                    icon.width: 16
                    icon.height: 16
                    onClicked: playerState.openExternally()
                }
            }
        }
    }

    AttachmentCard {
        id: card
        objectName: "voiceNoteFallback"
        width: parent.width
        visible: playerState.failed
        glyph: "music"
        title: I18n.languageCode, qsTr("voice_note")
        subtitle: I18n.languageCode, qsTr("tap_to_open_audio")
        tint: bubble.tint
        titleColor: bubble.tint
        onTapped: playerState.openExternally()
    }
}
