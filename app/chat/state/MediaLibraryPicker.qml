import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.I18n

// A searchable list of what a server-side media library holds (GIFs, story
// music and stickers). It finishes with the chosen item, or with nothing when
// it is closed; the search field has the focus when it opens.
Dialog {
    id: dialog
    objectName: "mediaLibraryPicker"

    property alias apiClient: picker.apiClient
    property alias token: picker.token
    property alias path: picker.path
    property alias libraryEnabled: picker.libraryEnabled
    property alias trendingEnabled: picker.trendingEnabled
    property var chosen: undefined

    signal finished(var result)

    function icon(name) {
        return "qrc:/qt/qml/Parlohaus/Chat/icons/" + name + ".svg";
    }

    modal: true
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    anchors.centerIn: parent
    width: Math.min(548, (parent ? parent.width : 548) - 32)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Component.onCompleted: {
        picker.start();
        open();
    }
    onOpened: search.forceActiveFocus()
    onClosed: {
        picker.close();
        finished(chosen);
    }

    MediaLibraryPickerState {
        id: picker
    }

    background: Rectangle {
        radius: 18
        color: Tones.canvas
        border.color: Tones.border
    }

    header: Text {
        topPadding: 22
        leftPadding: 24
        rightPadding: 24
        text: dialog.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Tones.title
        font: Theme.titleMedium
    }

    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: 500
        implicitHeight: 430

        ColumnLayout {
            anchors.fill: parent
            spacing: 10

            TextField {
                id: search
                objectName: "mediaLibrarySearch"
                Layout.fillWidth: true
                leftPadding: 40
                placeholderText: I18n.languageCode, qsTr("desktop_search")
                text: picker.searchText
                onTextEdited: picker.searchText = text
                Keys.onDownPressed: {
                    list.forceActiveFocus();
                    list.currentIndex = 0;
                }

                IconImage {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    sourceSize.width: 20
                    sourceSize.height: 20
                    source: dialog.icon("search")
                    color: Tones.muted
                }
            }

            Row {
                objectName: "mediaLibraryTabs"
                visible: picker.showsTabs
                spacing: 8

                Repeater {
                    model: [
                        {
                            "tab": "trending",
                            "key": "desktop_trending",
                            "shown": picker.trendingEnabled
                        },
                        {
                            "tab": "library",
                            "key": "desktop_library",
                            "shown": picker.libraryEnabled
                        }
                    ]

                    delegate: Button {
                        required property var modelData
                        objectName: "mediaLibraryTab_" + modelData.tab
                        visible: modelData.shown
                        checkable: true
                        checked: picker.tab === modelData.tab // qmllint disable unqualified
                        flat: !checked
                        text: I18n.languageCode, qsTr(modelData.key)
                        onClicked: picker.tab = modelData.tab // qmllint disable unqualified
                    }
                }
            }

            ProgressBar {
                objectName: "mediaLibraryProgress"
                Layout.fillWidth: true
                visible: picker.loading
                indeterminate: true
            }

            Text {
                objectName: "mediaLibraryError"
                Layout.fillWidth: true
                visible: picker.error !== ""
                text: picker.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
                font: Theme.bodyMedium
            }

            ListView {
                id: list
                objectName: "mediaLibraryList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: picker.items
                keyNavigationEnabled: true
                ScrollBar.vertical: ScrollBar {}
                Keys.onReturnPressed: dialog.choose(currentIndex)
                Keys.onEnterPressed: dialog.choose(currentIndex)

                delegate: ItemDelegate {
                    id: row

                    required property int index
                    required property string title
                    required property string subtitle
                    required property string picture
                    required property bool showsPicture

                    objectName: "mediaLibraryRow_" + index
                    width: ListView.view.width
                    height: 68
                    highlighted: ListView.isCurrentItem && list.activeFocus // qmllint disable unqualified
                    onClicked: dialog.choose(index) // qmllint disable unqualified

                    contentItem: RowLayout { // qmllint disable deferred-property-id
                        spacing: 12

                        Rectangle {
                            Layout.preferredWidth: 52
                            Layout.preferredHeight: 52
                            radius: 8
                            clip: true
                            color: Tones.field

                            Image {
                                id: thumb
                                objectName: "mediaLibraryPicture"
                                anchors.fill: parent
                                visible: row.showsPicture && status !== Image.Error
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                source: row.showsPicture ? NetworkImages.source(row.picture) : ""
                            }
                            IconImage {
                                anchors.centerIn: parent
                                visible: !thumb.visible
                                width: 24
                                height: 24
                                sourceSize.width: 24
                                sourceSize.height: 24
                                source: dialog.icon(row.showsPicture ? "image" : "music") // qmllint disable unqualified
                                color: Tones.muted
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Text {
                                Layout.fillWidth: true
                                text: row.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Tones.title
                                font: Theme.bodyLarge
                            }
                            Text {
                                Layout.fillWidth: true
                                visible: row.subtitle !== ""
                                text: row.subtitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Tones.muted
                                font: Theme.bodySmall
                            }
                        }
                    }
                }
            }
        }
    }

    footer: RowLayout {
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "mediaLibraryClose"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            flat: true
            text: I18n.languageCode, qsTr("desktop_close")
            onClicked: dialog.close()
        }
    }

    function choose(row) {
        const item = picker.itemAt(row);
        if (Object.keys(item).length === 0)
            return;
        chosen = item;
        close();
    }
}
