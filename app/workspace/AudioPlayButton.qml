import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace

// A single play/pause button for an audio address. Its icon follows the
// presses; a failure shows "This media is currently unavailable.".
ToolButton {
    id: button
    objectName: "audioPlayButton"

    property string url
    property QtObject noticeArea: null
    property color tint: Tones.title
    readonly property AudioButtonState player: buttonState

    implicitWidth: 40
    implicitHeight: 40
    padding: 6
    enabled: !buttonState.busy
    icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/" + (buttonState.playing ? "media_pause_circle" : "media_play_circle") + ".svg"
    icon.color: tint
    icon.width: 28
    icon.height: 28

    AudioButtonState {
        id: buttonState
        url: button.url
        // A row a list lets go of is shown by itself for a moment, outside
        // any window: no player for it.
        active: button.visible && button.Window.window !== null
        noticeArea: button.noticeArea
    }

    Keys.onSpacePressed: buttonState.press()
    onClicked: buttonState.press()
}
