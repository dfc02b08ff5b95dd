import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Core
import Parlohaus.Stories

// The media area of the create-story dialog, 220 high with rounded corners.
// Without media: "Choose story media" and the two choice buttons. With
// media: the picked picture itself, or for a video the accent gradient with
// a video icon (never a frame of the video); the file name along the bottom
// and the two replace buttons at the top end. The pick buttons are disabled
// while `picksEnabled` is false.
Item {
    id: chooser
    objectName: "storyMediaChooser"

    required property CreateStoryState dialogState
    property bool isDark: Theme.dark
    property bool picksEnabled: true
    // Inside the dialog's frame: the corners are drawn in this colour.
    property color frameColor: Tones.canvas
    readonly property real cornerRadius: 16

    // The first choice button, where the dialog's focus starts.
    function focusFirstChoice() {
        photoChoice.forceActiveFocus();
    }

    implicitHeight: 220

    component ChoiceButton: Button {
        id: choice

        property string glyph

        highlighted: true
        Material.background: Theme.brand
        font.family: Theme.fontFamily
        font.pixelSize: Theme.buttonFont.pixelSize
        font.weight: Font.DemiBold
        font.capitalization: Font.MixedCase
        leftPadding: 16
        rightPadding: 16

        FocusRing {
            shape: choice.background
            radiusOfShape: 4
            shown: choice.visualFocus
        }

        contentItem: Row {
            spacing: 8

            StoryIcon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: choice.glyph
                size: 18
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: choice.text
                textFormat: Text.PlainText
                color: "white"
                font: choice.font
            }
        }
    }

    component ReplaceButton: RoundButton {
        id: replace

        property string glyph
        property string tooltip

        width: 36
        height: 36
        padding: 8
        display: AbstractButton.IconOnly
        icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/" + glyph + ".svg"
        icon.width: 18
        icon.height: 18
        icon.color: "white"
        Accessible.name: tooltip
        ToolTip.visible: hovered
        ToolTip.delay: Theme.tooltipDelay
        ToolTip.text: tooltip
        background: Rectangle {
            radius: width / 2
            color: Qt.rgba(0, 0, 0, replace.hovered ? 0.72 : 0.55)
            opacity: replace.enabled ? 1 : 0.5
            border.width: replace.visualFocus ? 2 : 0
            border.color: "white"
        }
    }

    Rectangle {
        objectName: "storyMediaEmpty"
        anchors.fill: parent
        visible: !chooser.dialogState.hasMedia
        radius: chooser.cornerRadius
        color: Tones.field
        border.color: Tones.border

        Column {
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 10

            StoryIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: "photo"
                size: 44
                color: Tones.muted
            }

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Choose story media"
                textFormat: Text.PlainText
                color: Tones.title
                font: Theme.bodyLarge
            }

            Flow {
                id: choices
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, photoChoice.implicitWidth + videoChoice.implicitWidth + spacing)
                spacing: 10

                ChoiceButton {
                    id: photoChoice
                    objectName: "storyPickPhoto"
                    glyph: "photo"
                    text: "Photo"
                    enabled: chooser.picksEnabled
                    onClicked: chooser.dialogState.pickPhoto()
                }
                ChoiceButton {
                    id: videoChoice
                    objectName: "storyPickVideo"
                    glyph: "video"
                    text: "Video"
                    enabled: chooser.picksEnabled
                    onClicked: chooser.dialogState.pickVideo()
                }
            }
        }
    }

    Item {
        objectName: "storyMediaChosen"
        anchors.fill: parent
        visible: chooser.dialogState.hasMedia

        Image {
            objectName: "storyImagePreview"
            anchors.fill: parent
            visible: !chooser.dialogState.mediaIsVideo
            source: chooser.dialogState.imageSource
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize.width: 1040
            sourceSize.height: 440
        }

        Rectangle {
            objectName: "storyVideoPlaceholder"
            anchors.fill: parent
            visible: chooser.dialogState.mediaIsVideo
            gradient: AccentGradient {
                dark: chooser.isDark
            }

            StoryIcon {
                anchors.centerIn: parent
                glyph: "video"
                size: 56
                color: "white"
            }
        }

        Rectangle {
            objectName: "storyMediaLabel"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: nameRow.implicitHeight + 16
            color: Qt.rgba(0, 0, 0, 0.55)

            Row {
                id: nameRow
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8

                StoryIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: chooser.dialogState.mediaIsVideo ? "video" : "photo"
                    size: 18
                    color: "white"
                }
                Text {
                    objectName: "storyMediaFileName"
                    width: parent.width - 26
                    anchors.verticalCenter: parent.verticalCenter
                    text: chooser.dialogState.mediaFileName
                    textFormat: Text.PlainText
                    // Explicit, so that a right-to-left layout mirrors it.
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: "white"
                    font: Theme.bodyMedium
                }
            }
        }

        Row {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10
            spacing: 8

            ReplaceButton {
                objectName: "storyReplacePhoto"
                glyph: "photo"
                tooltip: "Replace with photo"
                enabled: chooser.picksEnabled
                onClicked: chooser.dialogState.pickPhoto()
            }
            ReplaceButton {
                objectName: "storyReplaceVideo"
                glyph: "video"
                tooltip: "Replace with video"
                enabled: chooser.picksEnabled
                onClicked: chooser.dialogState.pickVideo()
            }
        }

        // The rounded corners over the picture, in the frame's colour.
        Canvas {
            anchors.fill: parent
            property color corner: chooser.frameColor
            onCornerChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d");
                const r = chooser.cornerRadius;
                ctx.reset();
                ctx.fillStyle = corner;
                ctx.beginPath();
                ctx.rect(0, 0, width, height);
                ctx.moveTo(r, 0);
                ctx.arcTo(0, 0, 0, r, r);
                ctx.lineTo(0, height - r);
                ctx.arcTo(0, height, r, height, r);
                ctx.lineTo(width - r, height);
                ctx.arcTo(width, height, width, height - r, r);
                ctx.lineTo(width, r);
                ctx.arcTo(width, 0, width - r, 0, r);
                ctx.closePath();
                ctx.fillRule = Qt.OddEvenFill;
                ctx.fill();
            }
        }
    }
}
