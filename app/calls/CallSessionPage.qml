import QtQuick
import QtQuick.Controls
import QtMultimedia
import Parlohaus.Core
import Parlohaus.Calls

// The full-window page of one call, over the workspace window. It starts its
// controller, shows the call's state and controls, and closes itself a short
// while after the call ended or failed. Escape (and any back request) hangs
// up and never closes the page by itself; Enter answers a ringing call, M
// mutes, V switches the video.
FocusScope {
    id: page
    objectName: "callSessionPage"

    required property ChatCallController controller
    readonly property alias pageState: pageState
    readonly property bool video: controller.isVideo
    readonly property bool active: pageState.active

    // The workspace's modal views answer through finished(result).
    signal finished(var result)

    function toggleScreenShare() {
        if (page.controller.screenShareBusy)
            return;
        if (page.controller.screenSharing)
            pageState.stopScreenShare();
        else
            picker.open();
    }

    anchors.fill: parent
    focus: true
    LayoutMirroring.childrenInherit: true

    Component.onCompleted: page.forceActiveFocus()

    CallSessionPageState {
        id: pageState
        controller: page.controller
        onCloseRequested: page.finished(undefined)
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            if (pageState.ringingIncoming)
                pageState.decline();
            else
                pageState.hangUp();
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && pageState.ringingIncoming
                   && !(Window.activeFocusItem instanceof AbstractButton)) {
            pageState.answer();
        } else if (event.key === Qt.Key_M && !pageState.ringingIncoming) {
            pageState.toggleMute();
        } else if (event.key === Qt.Key_V && !pageState.ringingIncoming && page.video) {
            pageState.toggleVideo();
        } else {
            return;
        }
        event.accepted = true;
    }

    // Clicks, wheel turns and hovering stay on the page: a control of the
    // window below (the header's call button under the pointer) stops being
    // hovered and its tooltip closes.
    MouseArea {
        objectName: "callPageBackdrop"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
        onClicked: page.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: "#07090d"
    }

    // ---- the audio stage ----
    Rectangle {
        id: audioStage
        objectName: "callAudioStage"
        anchors.fill: parent
        visible: !pageState.videoStage
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop {
                position: 0
                color: "#1b2233"
            }
            GradientStop {
                position: 1
                color: "#07090d"
            }
        }

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 520)

            AppAvatar {
                objectName: "callAvatar"
                anchors.horizontalCenter: parent.horizontalCenter
                size: 122
                name: page.controller.displayName
                color: ViewRules.avatarColorFor(page.controller.displayName)
                pictureUrl: page.controller.remotePicture
            }
            Item {
                width: 1
                height: 24
            }
            Text {
                objectName: "callStageName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: page.controller.displayName
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 26
                font.weight: Font.Bold
            }
            Item {
                width: 1
                height: 12
            }
            Text {
                objectName: "callStageStatus"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: pageState.statusText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Qt.rgba(1, 1, 1, 0.76)
                font.family: Theme.fontFamily
                font.pixelSize: 16
            }
            Item {
                width: 1
                height: 18
                visible: page.active
            }
            Text {
                objectName: "callStageDuration"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.active
                text: pageState.durationText
                textFormat: Text.PlainText
                LayoutMirroring.enabled: false
                color: Qt.rgba(1, 1, 1, 0.8)
                font.family: Theme.fontFamily
                font.pixelSize: 18
            }
        }
    }

    // ---- the video stage ----
    Item {
        id: videoStage
        objectName: "callVideoStage"
        anchors.fill: parent
        visible: pageState.videoStage

        Rectangle {
            anchors.fill: parent
            color: "black"
        }

        VideoOutput {
            id: remoteVideo
            objectName: "callRemoteVideo"
            anchors.fill: parent
            fillMode: VideoOutput.PreserveAspectCrop
            visible: page.controller.engine !== null && pageState.remoteVideoLive
            Component.onCompleted: pageState.setRemoteSink(remoteVideo.videoSink)
        }

        Column {
            objectName: "callRemotePlaceholder"
            anchors.centerIn: parent
            visible: page.controller.engine !== null && !remoteVideo.visible
            spacing: 14

            AppAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 96
                name: page.controller.displayName
                color: ViewRules.avatarColorFor(page.controller.displayName)
                pictureUrl: page.controller.remotePicture
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.controller.displayName
                textFormat: Text.PlainText
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.active ? "Connected" : "Waiting for video…"
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.72)
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
        }

        // Shades under the header and the control bar, so their white texts
        // stay readable over a bright picture.
        Rectangle {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: 140
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: Qt.rgba(0, 0, 0, 0.62)
                }
                GradientStop {
                    position: 1
                    color: "transparent"
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            height: 210
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: "transparent"
                }
                GradientStop {
                    position: 1
                    color: Qt.rgba(0, 0, 0, 0.7)
                }
            }
        }

        Rectangle {
            id: localTile
            objectName: "callLocalTile"
            width: 220
            height: 150
            anchors.top: parent.top
            anchors.topMargin: 110
            anchors.right: parent.right
            anchors.rightMargin: 24
            radius: 22
            color: "#151a24"
            border.color: Qt.rgba(1, 1, 1, 0.22)
            border.width: 1
            clip: true
            visible: page.controller.engine !== null

            VideoOutput {
                id: localVideo
                objectName: "callLocalVideo"
                anchors.fill: parent
                anchors.margins: 1
                fillMode: VideoOutput.PreserveAspectCrop
                visible: !page.controller.videoMuted
                Component.onCompleted: pageState.setLocalSink(localVideo.videoSink)
            }

            Rectangle {
                anchors.fill: parent
                anchors.margins: 1
                radius: 21
                visible: page.controller.videoMuted
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: "#2b3448"
                    }
                    GradientStop {
                        position: 1
                        color: "#11151e"
                    }
                }

                Text {
                    objectName: "callLocalLabel"
                    anchors.centerIn: parent
                    text: pageState.localTileText
                    textFormat: Text.PlainText
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 40
                    font.weight: Font.Bold
                }
            }
        }
    }

    // ---- the header ----
    Item {
        objectName: "callHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 22
        height: Math.max(headerText.implicitHeight, badge.height)

        Column {
            id: headerText
            anchors.left: parent.left
            anchors.right: badge.left
            anchors.rightMargin: 16
            spacing: 6

            Text {
                objectName: "callName"
                width: parent.width
                text: page.controller.displayName
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.Bold
            }
            Text {
                objectName: "callStatus"
                width: parent.width
                text: pageState.headerLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                color: pageState.headerShowsError ? "#ff9a9a" : Qt.rgba(1, 1, 1, 0.72)
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
        }

        Rectangle {
            id: badge
            objectName: "callKindBadge"
            anchors.right: parent.right
            anchors.top: parent.top
            height: 32
            width: badgeText.implicitWidth + 28
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.14)

            Text {
                id: badgeText
                anchors.centerIn: parent
                text: page.video ? "Video call" : "Audio call"
                textFormat: Text.PlainText
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Bold
            }
        }
    }

    // ---- the control bar ----
    Flow {
        id: controls
        objectName: "callControls"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, implicitRowWidth)
        spacing: 18

        readonly property real implicitRowWidth: {
            let total = 0;
            for (let i = 0; i < children.length; ++i) {
                if (children[i].visible)
                    total += 84 + (total > 0 ? spacing : 0);
            }
            return Math.max(total, 84);
        }

        CallActionButton {
            objectName: "callDecline"
            width: 84
            visible: pageState.ringingIncoming
            glyph: "call_end"
            label: "Decline"
            toolTip: "Decline (Esc)"
            fill: Theme.error
            onTriggered: pageState.decline()
        }
        CallActionButton {
            objectName: "callAnswer"
            width: 84
            visible: pageState.ringingIncoming
            glyph: page.video ? "videocam" : "call"
            label: "Answer"
            toolTip: "Answer (Enter)"
            fill: Theme.presence
            onTriggered: pageState.answer()
        }
        CallActionButton {
            objectName: "callMute"
            width: 84
            visible: !pageState.ringingIncoming
            glyph: page.controller.audioMuted ? "mic_off" : "mic"
            label: page.controller.audioMuted ? "Unmute" : "Mute"
            toolTip: label + " (M)"
            onTriggered: pageState.toggleMute()
        }
        CallActionButton {
            objectName: "callVideo"
            width: 84
            visible: !pageState.ringingIncoming && page.video
            glyph: page.controller.videoMuted ? "videocam_off" : "videocam"
            label: page.controller.videoMuted ? "Video off" : "Video on"
            toolTip: label + " (V)"
            onTriggered: pageState.toggleVideo()
        }
        CallActionButton {
            objectName: "callShare"
            width: 84
            visible: !pageState.ringingIncoming && page.video
            glyph: page.controller.screenSharing ? "stop_screen" : "screen"
            label: page.controller.screenSharing ? "Stop share" : "Share"
            onTriggered: page.toggleScreenShare()
        }
        CallActionButton {
            objectName: "callSwitch"
            width: 84
            visible: !pageState.ringingIncoming && page.video && !page.controller.screenSharing
            glyph: "switch_camera"
            label: "Switch"
            onTriggered: pageState.switchCamera()
        }
        CallActionButton {
            objectName: "callEnd"
            width: 84
            visible: !pageState.ringingIncoming
            glyph: "call_end"
            label: "End"
            toolTip: "End (Esc)"
            fill: Theme.error
            onTriggered: pageState.hangUp()
        }
    }

    ScreenSourcePicker {
        id: picker
        controller: page.controller
        onClosed: page.forceActiveFocus()
    }
}
