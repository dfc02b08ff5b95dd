import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n

// The report of a conversation's peer: a reason from the site's categories
// and optional details. It finishes with {categoryId, reason} from the submit
// button; cancel, Escape and a click outside finish with nothing. Tab moves
// through the reason, the details, cancel and submit.
Dialog {
    id: dialog
    objectName: "reportDialog"

    // One entry per reason, in the list's order: {id, label, description,
    // target}; target is the first entry with the same id, which choosing
    // the entry selects.
    property var choices: []
    property int selected: 0
    readonly property var current: choices.length > 0 ? choices[selected] : null
    property var answer

    signal finished(var result)

    function choose(index) {
        if (index >= 0 && index < choices.length)
            selected = choices[index].target;
        reasonBox.currentIndex = selected;
    }

    modal: true
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    anchors.centerIn: parent
    width: Math.min(380 + leftPadding + rightPadding, (parent ? parent.width : 440) - 56)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    focus: true
    Component.onCompleted: open()
    onOpened: reasonBox.forceActiveFocus(Qt.TabFocusReason)
    onClosed: finished(answer)

    background: Rectangle {
        radius: 18
        color: Tones.canvas
        border.color: Tones.border
    }

    header: RowLayout {
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        spacing: 10

        WorkspaceIcon {
            Layout.leftMargin: 24
            Layout.topMargin: 22
            glyph: "flag"
            size: 22
            color: Tones.title
        }
        Text {
            objectName: "reportTitle"
            Layout.fillWidth: true
            Layout.rightMargin: 24
            Layout.topMargin: 22
            horizontalAlignment: Text.AlignLeft
            text: dialog.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Tones.title
            font: Theme.titleMedium
        }
    }

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        spacing: 10

        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: "Select the reason that best matches this report."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Tones.muted
            font: Theme.bodyMedium
        }
        Text {
            Layout.topMargin: 4
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: "Reason"
            textFormat: Text.PlainText
            color: Tones.title
            font: Theme.bodySmall
        }
        ComboBox {
            id: reasonBox
            objectName: "reportReason"
            Layout.fillWidth: true
            model: dialog.choices
            textRole: "label"
            currentIndex: 0
            font: Theme.bodyMedium
            Keys.onTabPressed: details.forceActiveFocus(Qt.TabFocusReason)
            Keys.onBacktabPressed: submitButton.forceActiveFocus(Qt.BacktabFocusReason)
            onActivated: index => dialog.choose(index)

            contentItem: Text {
                leftPadding: 12
                rightPadding: reasonBox.indicator.width + 8
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignLeft
                text: dialog.current ? dialog.current.label : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Tones.title
                font: reasonBox.font
            }
            delegate: MenuItem {
                id: entry
                required property int index
                required property var modelData
                objectName: "reportReason-" + index
                width: ListView.view ? ListView.view.width : implicitWidth
                // The popup list follows the highlighted entry.
                highlighted: ListView.isCurrentItem
                contentItem: Text {
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    text: entry.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Tones.title
                    font: Theme.bodyMedium
                }
            }
        }
        Text {
            objectName: "reportDescription"
            Layout.fillWidth: true
            visible: text !== ""
            horizontalAlignment: Text.AlignLeft
            text: dialog.current ? dialog.current.description : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Tones.muted
            font: Theme.bodySmall
        }
        Text {
            Layout.topMargin: 4
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: I18n.languageCode, qsTr("details")
            textFormat: Text.PlainText
            color: Tones.title
            font: Theme.bodySmall
        }
        ScrollView {
            id: detailsScroll
            Layout.fillWidth: true
            // Three lines at least, five at most; longer text scrolls.
            readonly property real lineHeight: fontMetrics.height
            readonly property real chrome: details.topPadding + details.bottomPadding
            Layout.preferredHeight: Math.min(Math.max(details.contentHeight, 3 * lineHeight), 5 * lineHeight) + chrome

            FontMetrics {
                id: fontMetrics
                font: details.font
            }
            TextArea {
                id: details
                objectName: "reportDetails"
                placeholderText: I18n.languageCode, qsTr("optional_details")
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                horizontalAlignment: TextEdit.AlignLeft
                font: Theme.bodyMedium
                // Tab leaves the field (it types no tab characters).
                Keys.onTabPressed: cancelButton.forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: reasonBox.forceActiveFocus(Qt.BacktabFocusReason)
                Keys.onEscapePressed: dialog.close()
            }
        }
    }

    footer: RowLayout {
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        Button {
            id: cancelButton
            objectName: "reportCancel"
            flat: true
            text: I18n.languageCode, qsTr("cancel")
            font: Theme.buttonFont
            Keys.onTabPressed: submitButton.forceActiveFocus(Qt.TabFocusReason)
            Keys.onBacktabPressed: details.forceActiveFocus(Qt.BacktabFocusReason)
            onClicked: dialog.close()
        }
        Button {
            id: submitButton
            objectName: "reportSubmit"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            // A filled button that takes its text colour from Material.foreground
            // (a highlighted one would take the theme's own).
            enabled: dialog.current !== null
            Material.background: Theme.readableBrand
            Material.foreground: Theme.onPrimary
            icon.source: "icons/flag.svg"
            icon.color: Theme.onPrimary
            icon.width: 18
            icon.height: 18
            text: I18n.languageCode, qsTr("submit_report")
            font: Theme.buttonFont
            Keys.onTabPressed: reasonBox.forceActiveFocus(Qt.TabFocusReason)
            Keys.onBacktabPressed: cancelButton.forceActiveFocus(Qt.BacktabFocusReason)
            onClicked: {
                dialog.answer = {
                    "categoryId": dialog.current.id,
                    "reason": details.text
                };
                dialog.close();
            }
        }
    }
}
