import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Auth
import Parlohaus.I18n

// A sign-in text field: prefix icon, optional visibility button, its
// validation text below. Disabled while the nearest AuthBusyScope is busy.
ColumnLayout {
    id: root

    // The field's identity key; the text input carries it as objectName.
    property string fieldKey
    property alias text: input.text
    property alias input: input
    property string hint
    property url prefixIcon
    property url visibilityIcon
    property string visibilityTooltip
    property bool obscured: false
    property bool suggestions: true
    property bool numeric: false
    // The show/hide button takes part in the Tab chain.
    property bool visibilityFocusable: false
    property string errorText

    readonly property bool busy: AuthBusyScope.busy

    signal submitted
    // The member changed the text (typing, pasting, deleting); carries the new
    // text. A change made by the form itself (`text = ...`) does not emit it.
    signal edited(string text)
    signal visibilityToggled

    function focusInput() {
        input.forceActiveFocus();
    }

    Layout.fillWidth: true
    spacing: 4

    TextField {
        id: input
        objectName: root.fieldKey

        Layout.fillWidth: true
        enabled: !root.busy
        placeholderText: root.hint
        // Starts at the layout's start side, right to left too, whatever the
        // hint's language.
        horizontalAlignment: TextInput.AlignLeft
        echoMode: root.obscured ? TextInput.Password : TextInput.Normal
        // A hint for on-screen keyboards only: the field takes whatever the
        // member types (a code with a space, a backup code).
        inputMethodHints: (root.numeric ? Qt.ImhPreferNumbers : Qt.ImhNone)
            | (root.suggestions ? Qt.ImhNone : (Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase))
        font: Theme.bodyMedium
        color: enabled ? Theme.text : Theme.secondaryText
        placeholderTextColor: Theme.secondaryText
        selectionColor: Theme.selection
        selectedTextColor: Theme.text
        selectByMouse: true
        activeFocusOnTab: true
        // Filled, 12 px corners; 14 px inside, room for the icons.
        readonly property real startPadding: 14 + 20 + 10
        readonly property real endPadding: String(root.visibilityIcon) !== "" ? 48 : 14
        leftPadding: I18n.rtl ? endPadding : startPadding
        rightPadding: I18n.rtl ? startPadding : endPadding
        topPadding: 12
        bottomPadding: 12

        background: Rectangle {
            objectName: root.fieldKey + "-background"
            implicitWidth: 120
            radius: 12
            color: Theme.fieldFill
            border.width: input.activeFocus ? 1.5 : 1
            border.color: input.activeFocus ? Theme.brand : Theme.border
        }

        IconImage {
            objectName: root.fieldKey + "-prefix"
            x: I18n.rtl ? input.width - width - 14 : 14
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            sourceSize.width: 20
            sourceSize.height: 20
            source: root.prefixIcon
            color: input.enabled ? Theme.secondaryText : Theme.disabledIcon
        }

        ToolButton {
            id: visibilityButton
            objectName: root.fieldKey + "-visibility"
            visible: String(root.visibilityIcon) !== ""
            enabled: input.enabled
            x: I18n.rtl ? 4 : input.width - width - 4
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            padding: 8
            focusPolicy: root.visibilityFocusable ? Qt.StrongFocus : Qt.NoFocus
            display: AbstractButton.IconOnly
            icon.source: root.visibilityIcon
            icon.color: enabled ? Theme.secondaryText : Theme.disabledIcon
            icon.width: 20
            icon.height: 20
            ToolTip.visible: hovered
            ToolTip.delay: Theme.tooltipDelay
            ToolTip.text: root.visibilityTooltip
            onClicked: root.visibilityToggled()
        }

        onAccepted: root.submitted()
        onTextEdited: root.edited(text)
    }

    Label {
        objectName: root.fieldKey + "-error"
        Layout.fillWidth: true
        visible: root.errorText !== ""
        text: root.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.error
        font: Theme.bodySmall
    }
}
