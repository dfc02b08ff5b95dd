import QtQuick
import QtQuick.Controls

// One half of the story viewer's navigation zone: a round chevron button at
// its outer edge, fully transparent and deaf while inactive, and (for an item
// without a layered document) a tap anywhere on the half.
Item {
    id: half

    // The half at the reading start (the previous item's).
    property bool leading: true
    property bool active: false
    // A tap anywhere runs the action (plain items).
    property bool tappable: true

    signal activated

    TapHandler {
        objectName: "storyHalfTap"
        enabled: half.tappable
        onTapped: half.activated()
    }

    RoundButton {
        id: chevron
        objectName: half.leading ? "storyPrevious" : "storyNext"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: half.leading ? parent.left : undefined
        anchors.right: half.leading ? undefined : parent.right
        anchors.margins: 10
        width: 40
        height: 40
        padding: 0
        enabled: half.active
        opacity: half.active ? 1 : 0
        focusPolicy: Qt.NoFocus
        display: AbstractButton.IconOnly
        // The chevron points the way the half lies on the screen.
        icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/"
                     + ((half.leading !== half.LayoutMirroring.enabled) ? "chevron-left" : "chevron-right") + ".svg"
        icon.color: "white"
        icon.width: 22
        icon.height: 22
        Accessible.name: half.leading ? "Previous" : "Next"
        onClicked: half.activated()

        background: Rectangle {
            radius: width / 2
            color: chevron.down ? Qt.rgba(0, 0, 0, 0.62) : Qt.rgba(0, 0, 0, 0.42)
            border.color: Qt.rgba(1, 1, 1, 0.22)
        }

        Behavior on opacity {
            NumberAnimation {
                duration: 160
            }
        }
    }
}
