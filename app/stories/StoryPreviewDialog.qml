import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Stories

// The frames of an archived story or a highlight, one page each, turned by
// swiping or the arrow keys; only the page on screen plays its music. An
// answer without frames shows no pages, only the close button.
Dialog {
    id: dialog
    objectName: "storyPreviewDialog"

    property var frames: []
    property QtObject api
    property string sessionToken

    signal finished(var result)

    modal: true
    focus: true
    anchors.centerIn: parent
    padding: 0
    topPadding: 0
    font.family: Theme.fontFamily
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    Component.onCompleted: open()
    onOpened: pages.forceActiveFocus()
    onClosed: finished(undefined)

    background: Rectangle {
        radius: 18
        color: Tones.canvas
        border.color: Tones.border
    }

    contentItem: SwipeView { // qmllint disable deferred-property-id
        id: pages
        objectName: "storyPreviewPages"
        implicitWidth: 380
        implicitHeight: 560
        clip: true
        focus: true
        Keys.onLeftPressed: decrementCurrentIndex()
        Keys.onRightPressed: incrementCurrentIndex()

        Repeater {
            model: dialog.frames

            delegate: LayeredStoryView {
                id: page
                required property var modelData
                required property int index
                objectName: "storyPreviewPage_" + index
                width: pages.width // qmllint disable unqualified
                height: pages.height // qmllint disable unqualified
                document: modelData
                api: dialog.api // qmllint disable unqualified
                sessionToken: dialog.sessionToken // qmllint disable unqualified
                showControls: true
                playMusic: SwipeView.isCurrentItem
            }
        }
    }

    footer: RowLayout {
        LayoutMirroring.enabled: I18n.rtl
        spacing: 8

        PageIndicator {
            Layout.leftMargin: 16
            count: pages.count
            currentIndex: pages.currentIndex
            visible: count > 1
        }
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "storyPreviewClose"
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            flat: true
            text: I18n.languageCode, qsTr("desktop_close")
            font.capitalization: Font.MixedCase
            onClicked: dialog.close()
        }
    }
}
