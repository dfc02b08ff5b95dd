import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Settings

// The device status line and the refresh button, side by side with the
// space between them, or one under the other when the width is short.
Rectangle {
    id: bar

    // SettingsPageState.DeviceStatus
    property int status: SettingsPageState.NoDevices
    readonly property bool loading: status === SettingsPageState.DevicesLoading
    // Measured on the unwrapped text, not on the row: the row's width follows
    // the layout, and the layout follows this choice.
    readonly property bool stacked: Math.min(20 + 10 + statusMetrics.advanceWidth, 520) + refresh.implicitWidth + 12
        > width - 32

    signal refreshRequested

    implicitHeight: grid.implicitHeight + 32
    radius: 16
    color: Tones.field
    border.color: Tones.border

    TextMetrics {
        id: statusMetrics
        font: statusText.font
        text: statusText.text
    }

    GridLayout {
        id: grid
        anchors.fill: parent
        anchors.margins: 16
        columns: bar.stacked ? 1 : 2
        rowSpacing: 12
        columnSpacing: 12

        RowLayout {
            id: statusRow
            Layout.fillWidth: true
            Layout.maximumWidth: 520
            spacing: 10

            BusyIndicator {
                objectName: "deviceStatusSpinner"
                visible: bar.loading
                running: bar.loading
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                padding: 0
            }

            SettingsIcon {
                objectName: "deviceStatusIcon"
                visible: !bar.loading
                glyph: bar.status === SettingsPageState.DevicesAvailable ? "check_circle" : "alert"
                size: 20
                color: bar.status === SettingsPageState.DevicesAvailable ? Theme.presence : Tones.muted
            }

            Text {
                id: statusText
                objectName: "deviceStatusText"
                Layout.fillWidth: true
                text: bar.loading ? qsTr("refreshing_desktop_devices")
                    : bar.status === SettingsPageState.DevicesAvailable ? qsTr("desktop_devices_available")
                    : qsTr("no_desktop_devices_detected")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Tones.muted
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Bold
            }
        }

        SettingsButton {
            id: refresh
            objectName: "refreshDevicesButton"
            Layout.alignment: bar.stacked ? Qt.AlignLeft : Qt.AlignRight
            glyph: "refresh"
            text: qsTr("refresh_devices")
            enabled: !bar.loading
            onClicked: bar.refreshRequested()
        }
    }
}
