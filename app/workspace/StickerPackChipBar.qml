import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat

// The sticker packs as chips: "All", then each pack with its preview. A mouse
// wheel turned over it moves it sideways; a trackpad moves it by its larger
// direction (ComposerRules).
ListView {
    id: bar
    objectName: "stickerPackBar"

    required property StickerPackListModel packs
    property string selectedSlug
    signal packChosen(string slug)

    function scrollTo(target) {
        if (target !== undefined)
            contentX = target;
    }

    orientation: ListView.Horizontal
    spacing: 8
    leftMargin: 10
    rightMargin: 10
    clip: true
    implicitHeight: 54
    boundsBehavior: Flickable.StopAtBounds
    model: packs.count + 1

    delegate: StickerPackChip {
        required property int index
        readonly property bool all: index === 0

        objectName: "stickerPackChip_" + index
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        label: all ? "All" : bar.packs.data(bar.packs.index(index - 1, 0), StickerPackListModel.TitleRole) // qmllint disable unqualified
        slug: all ? "" : bar.packs.data(bar.packs.index(index - 1, 0), StickerPackListModel.SlugRole) // qmllint disable unqualified
        preview: all ? "" : bar.packs.data(bar.packs.index(index - 1, 0), StickerPackListModel.PreviewRole) // qmllint disable unqualified
        selected: all ? bar.selectedSlug === "" : bar.selectedSlug === slug // qmllint disable unqualified
        onClicked: bar.packChosen(slug) // qmllint disable unqualified
    }

    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        target: null
        onWheel: event => {
            const min = bar.originX - bar.leftMargin;
            const max = Math.max(min, bar.contentWidth + bar.rightMargin - bar.width + bar.originX);
            const trackpad = event.pixelDelta.x !== 0 || event.pixelDelta.y !== 0;
            // Qt's deltas are positive towards the start; the bar moves the other way.
            const target = trackpad ? ComposerRules.panTarget(bar.contentX, -event.pixelDelta.x, -event.pixelDelta.y,
                min, max) : ComposerRules.wheelTarget(bar.contentX, -event.angleDelta.x / 2, -event.angleDelta.y / 2,
                min, max);
            bar.scrollTo(target);
        }
    }
}
