import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.I18n
import Parlohaus.Calls

// The calls section's main pane: the recent calls of the last list load, in
// the server's order, each with its kind, time, status and two buttons that
// call the other party back (audio and video).
Item {
    id: panel
    objectName: "callHistoryPanel"

    property HomeShellState shellState
    property bool dark: Theme.dark
    property string sessionToken

    readonly property bool loading: shellState ? shellState.loadingConversations : false
    readonly property string errorText: shellState ? shellState.listError : ""
    readonly property int entryCount: shellState ? shellState.callHistory.count : 0

    function statusColor(role) {
        if (role === "error")
            return Theme.error;
        if (role === "success")
            return Theme.presence;
        return Theme.brand;
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Item {
        id: header
        objectName: "callHistoryHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 92

        Text {
            objectName: "callHistoryTitle"
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.languageCode, qsTr("calls")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.Bold
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "callHistoryLoading"
            anchors.centerIn: parent
            visible: panel.loading
            running: visible
        }

        EmptyStateMessage {
            objectName: "callHistoryError"
            anchors.fill: parent
            visible: !panel.loading && panel.entryCount === 0 && panel.errorText !== ""
            title: I18n.languageCode, qsTr("unable_to_load_calls")
            subtitle: panel.errorText
        }

        EmptyStateMessage {
            objectName: "callHistoryEmpty"
            anchors.fill: parent
            visible: !panel.loading && panel.entryCount === 0 && panel.errorText === ""
            title: I18n.languageCode, qsTr("no_calls_yet")
            subtitle: I18n.languageCode, qsTr("call_history_empty")
        }

        ListView {
            id: list
            objectName: "callHistoryList"
            anchors.fill: parent
            anchors.margins: 20
            visible: !panel.loading && panel.entryCount > 0
            spacing: 12
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: panel.shellState ? panel.shellState.callHistory : null
            ScrollBar.vertical: ScrollBar {}

            delegate: Rectangle {
                id: row

                required property int index
                required property var entry
                readonly property string name: row.entry.counterparty.displayName
                readonly property color statusColor: panel.statusColor(CallViews.historyStatusRole(row.entry)) // qmllint disable unqualified

                objectName: "callHistoryRow-" + index
                width: ListView.view.width
                height: Math.max(96, rowContent.implicitHeight + 28)
                radius: 18
                color: Theme.surface
                border.color: Theme.border

                Item {
                    id: rowContent
                    anchors.fill: parent
                    anchors.margins: 14
                    implicitHeight: Math.max(avatar.height, trailing.implicitHeight)

                    AppAvatar {
                        id: avatar
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        size: 52
                        name: row.name
                        color: ViewRules.avatarColorFor(row.name)
                        pictureUrl: row.entry.counterparty.userPicture
                    }

                    Column {
                        anchors.left: avatar.right
                        anchors.leftMargin: 14
                        anchors.right: trailing.left
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        Text {
                            objectName: "callHistoryName"
                            width: parent.width
                            text: row.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 16
                            font.weight: Font.Bold
                        }
                        Row {
                            spacing: 6

                            CallIcon {
                                objectName: "callHistoryKindIcon"
                                anchors.verticalCenter: parent.verticalCenter
                                size: 16
                                glyph: row.entry.isVideoCall ? "videocam" : "call"
                                color: row.statusColor
                            }
                            Text {
                                objectName: "callHistoryKind"
                                text: I18n.languageCode, CallViews.historyKindLabel(row.entry)
                                textFormat: Text.PlainText
                                color: Theme.secondaryText
                                font: Theme.bodyMedium
                            }
                        }
                    }

                    Column {
                        id: trailing
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        Text {
                            objectName: "callHistoryTime"
                            anchors.right: parent.right
                            text: row.entry.timeAgo !== "" ? row.entry.timeAgo : row.entry.time
                            textFormat: Text.PlainText
                            color: Theme.secondaryText
                            font: Theme.bodySmall
                        }
                        Rectangle {
                            anchors.right: parent.right
                            height: 22
                            width: statusText.implicitWidth + 18
                            radius: 11
                            color: Qt.rgba(row.statusColor.r, row.statusColor.g, row.statusColor.b, 0.12)

                            Text {
                                id: statusText
                                objectName: "callHistoryStatus"
                                anchors.centerIn: parent
                                text: I18n.languageCode, CallViews.historyStatusLabel(row.entry)
                                textFormat: Text.PlainText
                                color: row.statusColor
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                                font.weight: Font.Bold
                            }
                        }
                        Row {
                            anchors.right: parent.right
                            spacing: 8

                            RoundButton {
                                id: audioButton
                                objectName: "callHistoryAudio"
                                width: 36
                                height: 36
                                padding: 0
                                enabled: panel.shellState && panel.shellState.callsAvailable // qmllint disable unqualified
                                         && !panel.shellState.callStarting
                                // Says what the button does; the row's kind line says what the call was.
                                Accessible.name: I18n.languageCode, qsTr("audio_call")
                                ToolTip.visible: hovered
                                ToolTip.delay: Theme.tooltipDelay
                                ToolTip.text: I18n.languageCode, qsTr("audio_call")
                                onClicked: panel.shellState.startAudioCall(row.entry.counterparty.userId) // qmllint disable unqualified
                                background: Rectangle {
                                    radius: 18
                                    color: audioButton.down ? Theme.pressTint : Theme.brandTint
                                }
                                contentItem: Item {
                                    CallIcon {
                                        anchors.centerIn: parent
                                        size: 18
                                        glyph: "call"
                                        color: Theme.brand
                                    }
                                }
                            }
                            RoundButton {
                                id: videoButton
                                objectName: "callHistoryVideo"
                                width: 36
                                height: 36
                                padding: 0
                                enabled: panel.shellState && panel.shellState.callsAvailable // qmllint disable unqualified
                                         && !panel.shellState.callStarting
                                Accessible.name: I18n.languageCode, qsTr("video_call")
                                ToolTip.visible: hovered
                                ToolTip.delay: Theme.tooltipDelay
                                ToolTip.text: I18n.languageCode, qsTr("video_call")
                                onClicked: panel.shellState.startVideoCall(row.entry.counterparty.userId) // qmllint disable unqualified
                                background: Rectangle {
                                    radius: 18
                                    color: videoButton.down ? Qt.darker(Theme.presence, 1.2) : Theme.presence
                                }
                                contentItem: Item {
                                    CallIcon {
                                        anchors.centerIn: parent
                                        size: 18
                                        glyph: "videocam"
                                        color: "white"
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
