import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Stories

// The simple create-story dialog: one photo or video and a caption, published
// through the workspace's action (its state). It finishes with true after a
// publish and false when cancelled (the close button, "Cancel" or Escape).
// While publishing every control is disabled and nothing closes it; a click
// outside never does. Its texts are fixed English texts.
Dialog {
    id: dialog
    objectName: "createStoryDialog"

    required property CreateStoryState dialogState
    property bool isDark: Theme.dark
    // What the dialog finishes with.
    property bool published: false
    property bool hadMedia: false

    signal finished(var result)

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(520, (parent ? parent.width : 552) - 32)
    padding: 20
    topPadding: 18
    font.family: Theme.fontFamily
    closePolicy: dialogState.publishing ? Popup.NoAutoClose : Popup.CloseOnEscape
    Material.theme: isDark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    Component.onCompleted: open()
    onOpened: chooser.focusFirstChoice()
    onClosed: finished(published)

    // A dark dim in both themes (the style's own dims the dark window light).
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    background: Rectangle {
        radius: 20
        color: Tones.canvas
        border.color: Tones.border
    }

    Connections {
        target: dialog.dialogState

        function onFinished(published) {
            dialog.published = published;
            dialog.close();
        }

        // The first pick hides the choice buttons: the caption comes next.
        function onMediaChanged() {
            if (dialog.dialogState.hasMedia && !dialog.hadMedia)
                caption.forceActiveFocus();
            dialog.hadMedia = dialog.dialogState.hasMedia;
        }
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        spacing: 14
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            AppAvatar {
                objectName: "createStoryAvatar"
                size: 42
                name: dialog.dialogState.userName
                color: ViewRules.avatarColorFor(dialog.dialogState.userName)
                pictureUrl: dialog.dialogState.userPhoto
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    Layout.fillWidth: true
                    text: "Create story"
                    textFormat: Text.PlainText
                    // Explicit, so that a right-to-left layout mirrors it.
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    color: Tones.title
                    font: Theme.titleMedium
                }
                Text {
                    Layout.fillWidth: true
                    text: "Share a photo or video with your contacts."
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    color: Tones.muted
                    font: Theme.bodySmall
                }
            }

            ToolButton {
                objectName: "createStoryClose"
                Layout.alignment: Qt.AlignTop
                enabled: !dialog.dialogState.publishing
                display: AbstractButton.IconOnly
                icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/close.svg"
                icon.width: 20
                icon.height: 20
                icon.color: Tones.muted
                Accessible.name: "Close"
                ToolTip.visible: hovered
                ToolTip.delay: Theme.tooltipDelay
                ToolTip.text: "Close"
                onClicked: dialog.dialogState.cancel()

                FocusRing {
                    shape: parent.background
                    radiusOfShape: height / 2
                    shown: parent.visualFocus
                }
            }
        }

        StoryMediaChooser {
            id: chooser
            Layout.fillWidth: true
            Layout.preferredHeight: 220
            dialogState: dialog.dialogState
            isDark: dialog.isDark
            picksEnabled: !dialog.dialogState.publishing
        }

        Flickable {
            id: captionArea
            Layout.fillWidth: true
            // Up to three lines, then the caption scrolls.
            Layout.preferredHeight: Math.min(caption.implicitHeight,
                                             caption.topPadding + caption.bottomPadding + 3 * fontMetrics.lineSpacing)
            contentWidth: width
            contentHeight: caption.implicitHeight
            clip: true
            enabled: !dialog.dialogState.publishing
            boundsBehavior: Flickable.StopAtBounds

            TextArea.flickable: TextArea {
                id: caption
                objectName: "createStoryCaption"
                placeholderText: "Add a caption..."
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: Theme.bodyMedium
                text: dialog.dialogState.caption
                onTextChanged: dialog.dialogState.caption = text
                leftPadding: 14
                rightPadding: 14
                topPadding: 12
                bottomPadding: 12
                // Tab leaves the caption instead of typing a tab.
                Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                background: Rectangle {
                    radius: 12
                    color: Tones.field
                    border.color: caption.activeFocus ? Theme.brand : "transparent"
                }
            }
        }

        FontMetrics {
            id: fontMetrics
            font: Theme.bodyMedium
        }

        Text {
            objectName: "createStoryError"
            Layout.fillWidth: true
            visible: dialog.dialogState.hasError
            text: dialog.dialogState.error
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            color: Theme.error
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodyMedium.pixelSize
            font.weight: Font.Bold
        }

        ProgressBar {
            objectName: "createStoryProgress"
            Layout.fillWidth: true
            visible: dialog.dialogState.publishing
            from: 0
            to: 1
            value: dialog.dialogState.progress
            indeterminate: dialog.dialogState.progressIndeterminate
            Material.accent: Theme.brand
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Button {
                id: cancelButton
                objectName: "createStoryCancel"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                flat: true
                enabled: !dialog.dialogState.publishing
                text: "Cancel"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.buttonFont.pixelSize
                font.weight: Font.DemiBold
                font.capitalization: Font.MixedCase
                Material.foreground: Tones.title
                background: Rectangle {
                    implicitHeight: 44
                    radius: 12
                    color: cancelButton.hovered ? Theme.hoverTint : "transparent"
                    border.width: cancelButton.visualFocus ? 2 : 1
                    border.color: cancelButton.visualFocus ? Theme.brand : Tones.border
                    opacity: cancelButton.enabled ? 1 : 0.5
                }
                onClicked: dialog.dialogState.cancel()
            }

            Button {
                id: publishButton
                objectName: "createStoryPublish"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                enabled: !dialog.dialogState.publishing
                font.family: Theme.fontFamily
                font.pixelSize: Theme.buttonFont.pixelSize
                font.weight: Font.DemiBold
                font.capitalization: Font.MixedCase
                background: Rectangle {
                    implicitHeight: 44
                    radius: 12
                    color: Theme.readableBrand
                    // Publishing keeps the fill under the spinner; otherwise
                    // disabled looks faded.
                    opacity: publishButton.enabled || dialog.dialogState.publishing ? 1 : 0.5

                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: "white"
                        opacity: publishButton.hovered && publishButton.enabled ? 0.1 : 0
                    }
                }
                onClicked: dialog.dialogState.publish()

                FocusRing {
                    shape: publishButton.background
                    shown: publishButton.visualFocus
                }

                contentItem: Item {
                    implicitHeight: 24

                    Row {
                        anchors.centerIn: parent
                        spacing: 8

                        BusyIndicator {
                            objectName: "createStorySpinner"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: dialog.dialogState.publishing
                            running: visible
                            width: 18
                            height: 18
                            padding: 0
                            Material.accent: "white"
                        }
                        StoryIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !dialog.dialogState.publishing
                            glyph: "send"
                            size: 18
                            color: "white"
                        }
                        Text {
                            objectName: "createStoryPublishLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: dialog.dialogState.publishing ? "Publishing..." : "Publish story"
                            textFormat: Text.PlainText
                            color: "white"
                            font: publishButton.font
                        }
                    }
                }
            }
        }
    }
}
