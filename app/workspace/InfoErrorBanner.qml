import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace

// A failed load: a box tinted and bordered in red, a warning glyph, the
// message and "Retry".
Rectangle {
    id: banner
    objectName: "infoErrorBanner"

    property string message

    signal retry

    readonly property color red: "#FF5252"

    implicitHeight: Math.max(48, text.implicitHeight + 20)
    radius: 12
    color: WorkspaceRules.withAlpha(red, 0.1)
    border.width: 1
    border.color: WorkspaceRules.withAlpha(red, 0.45)

    WorkspaceIcon {
        id: glyph
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        glyph: "warning"
        color: banner.red
    }
    Text {
        id: text
        anchors.left: glyph.right
        anchors.leftMargin: 8
        anchors.right: retryButton.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: banner.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 4
        elide: Text.ElideRight
        color: Tones.muted
        font: Theme.bodySmall
    }
    Button {
        id: retryButton
        objectName: "infoErrorRetry"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        text: "Retry"
        onClicked: banner.retry()
    }
}
