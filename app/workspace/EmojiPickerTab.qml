import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace

// The emoji tab: nine categories (recent first, where it opens), the grid of
// nine columns drawn with the colour emoji font, and a search by the emoji's
// names. Arrows move in the grid, Enter chooses.
Item {
    id: tab
    objectName: "emojiPickerTab"

    property var recent: []
    property bool active: false

    signal chosen(string emoji)
    signal closeRequested

    readonly property var categories: ["clock", "emoji", "paw", "food", "running", "city", "bulb", "symbols", "flag"]

    onActiveChanged: {
        if (active) {
            search.visible = false;
            search.text = "";
            model.searchText = "";
            model.category = 0;
        }
    }

    EmojiPickerModel {
        id: model
        recent: tab.recent
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Row {
            id: bar
            objectName: "emojiCategoryBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            visible: !search.visible

            Repeater {
                model: tab.categories

                delegate: AbstractButton {
                    id: category

                    required property string modelData
                    required property int index
                    readonly property bool selected: model.category === index && model.searchText === "" // qmllint disable unqualified

                    objectName: "emojiCategory_" + index
                    width: bar.width / 9 // qmllint disable unqualified
                    height: 40
                    focusPolicy: Qt.StrongFocus
                    onClicked: {
                        model.searchText = ""; // qmllint disable unqualified
                        model.category = index;
                    }

                    background: Rectangle {
                        color: category.hovered ? Theme.hoverTint : "transparent"
                        Rectangle {
                            anchors.bottom: parent.bottom
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: parent.width - 10
                            height: 2
                            radius: 1
                            color: Theme.brand
                            visible: category.selected
                        }
                    }
                    contentItem: Item {
                        WorkspaceIcon {
                            anchors.centerIn: parent
                            glyph: category.modelData
                            size: 18
                            color: category.selected ? Theme.brand : Tones.muted
                        }
                    }
                }
            }
        }

        PickerSearchField {
            id: search
            objectName: "emojiSearch"
            Layout.fillWidth: true
            Layout.margins: 8
            visible: false
            hint: "Search emoji"
            typedAction: text => model.searchText = text
            clearAction: () => {
                search.text = "";
                model.searchText = "";
            }
            onEscapePressed: {
                search.visible = false;
                search.text = "";
                model.searchText = "";
                grid.forceActiveFocus();
            }
            Keys.onDownPressed: grid.forceActiveFocus()
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Tones.border
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            GridView {
                id: grid
                objectName: "emojiGrid"
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                anchors.topMargin: 4
                anchors.bottomMargin: 8
                clip: true
                model: model
                cellWidth: Math.floor(width / 9)
                cellHeight: Math.min(cellWidth, 30) + 2
                keyNavigationEnabled: true
                focus: true
                ScrollBar.vertical: ScrollBar {}
                Keys.onReturnPressed: tab.chosen(model.emojiAt(currentIndex))
                Keys.onEnterPressed: tab.chosen(model.emojiAt(currentIndex))
                Keys.onEscapePressed: tab.closeRequested()

                delegate: AbstractButton {
                    id: cell

                    required property int index
                    required property string emoji
                    required property string name

                    objectName: "emojiCell_" + index
                    width: grid.cellWidth // qmllint disable unqualified
                    height: grid.cellHeight // qmllint disable unqualified
                    focusPolicy: Qt.NoFocus
                    onClicked: {
                        grid.currentIndex = index; // qmllint disable unqualified
                        tab.chosen(emoji);
                    }
                    ToolTip.visible: hovered && name !== ""
                    ToolTip.delay: 600
                    ToolTip.text: name

                    background: Rectangle {
                        radius: 8
                        color: cell.hovered || (GridView.isCurrentItem && grid.activeFocus) ? Theme.hoverTint // qmllint disable unqualified
                                                                                             : "transparent"
                    }
                    contentItem: Text {
                        text: cell.emoji
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: EmojiText.fontFamily
                        font.pixelSize: 24
                        lineHeight: 1.0
                    }
                }
            }

            PickerEmptyHint {
                anchors.centerIn: parent
                visible: grid.count === 0
                glyph: model.searchText === "" ? "clock" : "search"
                text: model.searchText === "" ? "No recent emoji" : "No emoji found"
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Tones.border
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            Layout.leftMargin: 10
            Layout.rightMargin: 10

            Item {
                Layout.fillWidth: true
            }
            RoundButton {
                objectName: "emojiSearchButton"
                Layout.preferredWidth: 34
                Layout.preferredHeight: 34
                padding: 0
                onClicked: {
                    search.visible = !search.visible;
                    if (search.visible)
                        search.field.forceActiveFocus();
                    else {
                        search.text = "";
                        model.searchText = "";
                    }
                }
                background: Rectangle {
                    radius: 17
                    color: Theme.brand
                }
                contentItem: Item {
                    WorkspaceIcon {
                        anchors.centerIn: parent
                        glyph: "search"
                        size: 18
                        color: "white"
                    }
                }
            }
        }
    }
}
