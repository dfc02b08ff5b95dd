import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace

// The panel's rounded search box: a search icon, the field, and a clear
// button while it holds text (when a clear action is given).
Rectangle {
    id: box

    property alias text: input.text
    property alias field: input
    property string hint
    property var typedAction: null
    property var clearAction: null
    property var submitAction: null

    signal escapePressed

    implicitHeight: 42
    radius: 21
    color: Tones.field
    border.color: input.activeFocus ? Theme.brand : Tones.border

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 6

        WorkspaceIcon {
            glyph: "search"
            size: 18
            color: Tones.muted
        }
        TextField {
            id: input
            objectName: box.objectName + "Input"
            Layout.fillWidth: true
            background: null
            placeholderText: box.hint
            // Starts at the layout's start side, right to left too, whatever
            // the hint's language.
            horizontalAlignment: TextInput.AlignLeft
            placeholderTextColor: Tones.muted
            color: Tones.title
            font: Theme.bodyMedium
            selectByMouse: true
            onTextEdited: {
                const typed = box.typedAction;
                if (typeof typed === "function")
                    typed(text);
            }
            onAccepted: {
                const submit = box.submitAction;
                if (typeof submit === "function")
                    submit();
            }
            Keys.onEscapePressed: box.escapePressed()
        }
        ToolbarIconButton {
            objectName: box.objectName + "Clear"
            visible: typeof box.clearAction === "function" && input.text.trim() !== ""
            width: 34
            height: 34
            iconSource: "qrc:/qt/qml/Parlohaus/Workspace/icons/close.svg"
            tooltip: "Clear"
            pressAction: box.clearAction
        }
    }
}
