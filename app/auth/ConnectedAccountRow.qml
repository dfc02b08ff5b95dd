import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core

// One account of the connected-accounts dialog: avatar, name, subtitle and
// badges, and the actions the account allows. It reads only its row.
AccountCard {
    id: row

    required property string userId
    required property string label
    required property string subtitle
    required property string picture
    required property bool isCurrent
    required property bool isMaster
    required property bool switchable
    required property bool removable
    required property bool revokeAvailable
    required property bool switchBusy
    required property bool switchEnabled
    required property bool removeEnabled
    required property bool revokeBusy
    required property bool revokeEnabled

    signal switchClicked
    signal removeClicked
    signal revokeClicked

    highlighted: isCurrent

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        AppAvatar {
            Layout.alignment: Qt.AlignTop
            name: row.label
            size: 48
            color: ViewRules.avatarColorFor(row.label)
            online: row.isCurrent
            pictureUrl: row.picture
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "accountLabel"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: row.label
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Tones.title
                font: Theme.titleMedium
            }
            Text {
                objectName: "accountSubtitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                text: row.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Tones.muted
                font: Theme.bodySmall
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: row.isCurrent || row.isMaster
                spacing: 6

                AccountBadge {
                    objectName: "accountCurrentBadge"
                    visible: row.isCurrent
                    text: "Current"
                }
                AccountBadge {
                    objectName: "accountMasterBadge"
                    visible: row.isMaster
                    text: "Master"
                }
            }
        }

        Button {
            objectName: "accountSwitch"
            visible: row.switchable
            enabled: row.switchEnabled
            Layout.minimumWidth: 86
            Layout.minimumHeight: 40
            highlighted: true
            Material.background: Theme.readableBrand
            font: Theme.buttonFont
            text: "Switch"
            onClicked: row.switchClicked()

            // The label keeps the button's size while the ring stands in for it.
            contentItem: Text {
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: "Switch"
                textFormat: Text.PlainText
                color: row.switchBusy ? "transparent" : Theme.onPrimary
                font: Theme.buttonFont

                BusyIndicator {
                    objectName: "accountSwitchRing"
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    visible: row.switchBusy
                    running: visible
                }
            }
        }

        ToolButton {
            objectName: "accountRemove"
            visible: row.removable
            enabled: row.removeEnabled
            display: AbstractButton.IconOnly
            icon.source: "icons/person_remove.svg"
            icon.color: enabled ? Theme.error : Theme.disabledIcon
            icon.width: 20
            icon.height: 20
            ToolTip.visible: hovered
            ToolTip.delay: Theme.tooltipDelay
            ToolTip.text: "Remove account"
            onClicked: row.removeClicked()
        }

        Button {
            objectName: "accountRevoke"
            visible: row.revokeAvailable
            enabled: row.revokeEnabled
            flat: true
            font: Theme.buttonFont
            text: "Revoke"
            onClicked: row.revokeClicked()

            contentItem: Text {
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: "Revoke"
                textFormat: Text.PlainText
                color: row.revokeBusy ? "transparent" : (row.revokeEnabled ? Theme.brand : Theme.disabledIcon)
                font: Theme.buttonFont

                BusyIndicator {
                    objectName: "accountRevokeRing"
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    visible: row.revokeBusy
                    running: visible
                }
            }
        }
    }
}
