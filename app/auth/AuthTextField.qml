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
    signal edited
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
        echoMode: root.obscured ? TextInput.Password : TextInput.Normal
        inputMethodHints: (root.numeric ? Qt.ImhDigitsOnly : Qt.ImhNone)
            | (root.suggestions ? Qt.ImhNone : (Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase))
        validator: root.numeric ? digitsOnly : null
        font: Theme.bodyMedium
        color: Theme.text
        selectByMouse: true
        activeFocusOnTab: true
        readonly property real startPadding: 44
        readonly property real endPadding: String(root.visibilityIcon) !== "" ? 48 : 12
        leftPadding: I18n.rtl ? endPadding : startPadding
        rightPadding: I18n.rtl ? startPadding : endPadding

        IconImage {
            objectName: root.fieldKey + "-prefix"
            x: I18n.rtl ? input.width - width - 12 : 12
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
        onTextEdited: root.edited()
    }

    RegularExpressionValidator {
        id: digitsOnly
        regularExpression: /[0-9]*/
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
