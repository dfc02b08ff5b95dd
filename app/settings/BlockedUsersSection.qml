import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.Settings

// The blocked list, in the first of four cases that applies: loading with
// nothing listed, a failure with nothing listed, nothing blocked, or the
// rows with the error under them, refresh, load more and the count line.
ColumnLayout {
    id: section

    required property HomeShellState shellState
    required property SettingsPageState pageState
    readonly property int shownCase: pageState.blockedCase

    spacing: 0

    Item {
        objectName: "blockedLoading"
        visible: section.shownCase === SettingsPageState.BlockedLoading
        Layout.fillWidth: true
        Layout.preferredHeight: 96

        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
        }
    }

    SettingsNotice {
        objectName: "blockedErrorNotice"
        visible: section.shownCase === SettingsPageState.BlockedError
        Layout.fillWidth: true
        glyph: "alert"
        text: section.pageState.blockedError
    }

    SettingsButton {
        objectName: "blockedRetryButton"
        visible: section.shownCase === SettingsPageState.BlockedError
        Layout.topMargin: 12
        glyph: "refresh"
        text: qsTr("retry")
        onClicked: section.shellState.startLoadBlockedUsers()
    }

    SettingsNotice {
        objectName: "blockedEmptyNotice"
        visible: section.shownCase === SettingsPageState.BlockedEmpty
        Layout.fillWidth: true
        glyph: "person_off"
        text: qsTr("no_blocked_users_yet")
    }

    ColumnLayout {
        objectName: "blockedList"
        visible: section.shownCase === SettingsPageState.BlockedList
        Layout.fillWidth: true
        spacing: 10

        Repeater {
            objectName: "blockedRows"
            model: section.shellState ? section.shellState.blockedUsers : null

            // qmllint disable unqualified
            BlockedUserRow {
                required property var user

                objectName: "blockedRow_" + user.userId
                Layout.fillWidth: true
                pageState: section.pageState
                userId: user.userId
                label: user.displayLabel
                username: user.username
                picture: user.picture
                busy: section.shellState.unblockingUserId === user.userId
                onUnblockRequested: section.shellState.startUnblockUser(user.userId)
            }
        }

        SettingsNotice {
            objectName: "blockedListErrorNotice"
            visible: section.pageState.blockedError !== ""
            Layout.fillWidth: true
            glyph: "alert"
            text: section.pageState.blockedError
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            SettingsButton {
                objectName: "blockedRefreshButton"
                glyph: "refresh"
                text: qsTr("refresh")
                enabled: !section.shellState.blockedUsersLoading
                onClicked: section.shellState.startLoadBlockedUsers()
            }

            Item {
                Layout.fillWidth: true
            }

            SettingsButton {
                objectName: "blockedLoadMoreButton"
                visible: section.shellState.blockedUsersHasMore
                glyph: "expand"
                busy: section.shellState.blockedUsersLoadingMore
                text: qsTr("load_more")
                onClicked: section.shellState.startLoadMoreBlockedUsers()
            }
        }

        // Aligned to the left edge in every language.
        Text {
            objectName: "blockedCountLine"
            visible: text !== ""
            Layout.fillWidth: true
            Layout.topMargin: -2
            LayoutMirroring.enabled: false
            horizontalAlignment: Text.AlignLeft
            text: section.pageState.countLine
            textFormat: Text.PlainText
            color: Tones.muted
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }
}
