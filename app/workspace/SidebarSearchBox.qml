import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.I18n

// The conversation search: a rounded field with the shortcut's hint. Typing
// alone does nothing; Enter submits the text. Down moves to the list.
Rectangle {
    id: box
    objectName: "searchBox"

    property alias text: field.text
    readonly property alias fieldHasFocus: field.activeFocus

    signal submitted
    signal downPressed

    function focusField() {
        field.forceActiveFocus(Qt.ShortcutFocusReason);
        field.selectAll();
    }

    height: 44
    radius: 22
    color: Tones.field
    border.width: field.activeFocus ? 2 : 1
    border.color: field.activeFocus ? Theme.brand : Tones.border

    WorkspaceIcon {
        id: searchIcon
        glyph: "search"
        color: Tones.muted
        size: 18
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
    }

    TextField {
        id: field
        objectName: "searchField"
        anchors.left: searchIcon.right
        anchors.leftMargin: 6
        anchors.right: hint.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        background: null
        topPadding: 0
        bottomPadding: 0
        leftPadding: 4
        rightPadding: 4
        placeholderText: I18n.languageCode, qsTr("search")
        placeholderTextColor: Tones.muted
        color: Tones.title
        font: Theme.bodyMedium
        selectByMouse: true
        inputMethodHints: Qt.ImhNoPredictiveText
        EnterKey.type: Qt.EnterKeySearch
        onAccepted: box.submitted()
        Keys.onDownPressed: box.downPressed()
    }

    Rectangle {
        id: hint
        objectName: "searchShortcutHint"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: hintText.implicitWidth + 12
        height: 22
        radius: 6
        color: "transparent"
        border.color: Tones.border

        Text {
            id: hintText
            anchors.centerIn: parent
            text: WorkspaceRules.searchShortcutHint()
            textFormat: Text.PlainText
            color: Tones.muted
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
        }
    }
}
