import QtQuick
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.I18n

// The filter pills: a row that scrolls sideways (also by dragging with the
// mouse), one pill per label.
Item {
    id: tabs
    objectName: "filterTabs"

    property var labels: []
    property int selectedIndex: 0

    signal changed(int index)

    implicitHeight: 30

    ListView {
        id: row
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: 6
        clip: true
        model: tabs.labels
        delegate: Rectangle {
            id: pill

            required property int index
            required property string modelData
            readonly property bool selected: index === tabs.selectedIndex // qmllint disable unqualified

            objectName: "filterTab-" + index
            height: 30
            width: label.implicitWidth + 24
            radius: 15
            color: selected ? Theme.readableBrand : Tones.field
            border.width: pillArea.activeFocus ? 2 : 0
            border.color: Theme.brand

            Behavior on color {
                ColorAnimation {
                    duration: 180
                }
            }

            Text {
                id: label
                anchors.centerIn: parent
                text: I18n.languageCode, WorkspaceRules.filterTabText(pill.modelData)
                textFormat: Text.PlainText
                color: pill.selected ? "white" : Tones.muted
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: pill.selected ? Font.Bold : Font.Medium
            }

            MouseArea {
                id: pillArea
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                activeFocusOnTab: true
                onClicked: tabs.changed(pill.index) // qmllint disable unqualified
                Keys.onReturnPressed: tabs.changed(pill.index) // qmllint disable unqualified
                Keys.onSpacePressed: tabs.changed(pill.index) // qmllint disable unqualified
            }
        }
    }

    DesktopScrollBehavior {
        target: row
    }
}
