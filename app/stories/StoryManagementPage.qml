import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Stories

// The member's own stories: the archive, the highlights and the two
// audience lists, in a 600 x 450 dialog that a click outside closes. The
// page's state does the work; the inner dialogs (the contact chooser, the
// delete confirmation, the highlight chooser and title, the preview) open
// when it asks for them.
Dialog {
    id: dialog
    objectName: "storyManagementPage"

    required property StoryManagementState pageState
    readonly property var sectionEntries: (I18n.languageCode, pageState.sections)
    readonly property var audienceEntries: (I18n.languageCode, pageState.audienceLists)
    // The inner dialog open now (one at a time).
    property var inner: null

    signal finished(var result)

    function indexOf(entries, id) {
        for (let i = 0; i < entries.length; ++i) {
            if (entries[i].id === id)
                return i;
        }
        return -1;
    }

    // Opens the inner dialog the state asks for and answers with its result.
    function ask(kind, args) {
        const views = {
            "contact": "StoryChoiceDialog",
            "confirm": "StoryConfirmDialog",
            "highlight": "HighlightChooserDialog",
            "title": "HighlightTitleDialog",
            "preview": "StoryPreviewDialog"
        };
        let properties = {};
        if (kind === "contact") {
            const options = [];
            for (let i = 0; i < args.labels.length; ++i)
                options.push({
                    "label": args.labels[i],
                    "value": i
                });
            properties = {
                "title": qsTr("desktop_add"),
                "options": options
            };
        } else if (kind === "confirm") {
            properties = {
                "title": qsTr("desktop_delete_highlight"),
                "confirmKey": "desktop_remove"
            };
        } else if (kind === "highlight") {
            properties = {
                "highlights": args.highlights
            };
        } else if (kind === "title") {
            properties = {
                "title": args.title
            };
        } else if (kind === "preview") {
            properties = {
                "frames": args.frames,
                "api": dialog.pageState.api,
                "sessionToken": dialog.pageState.sessionToken
            };
        }
        const component = Qt.createComponent("qrc:/qt/qml/Parlohaus/Stories/" + views[kind] + ".qml");
        const shown = component.status === Component.Ready ? component.createObject(dialog.parent, properties)
                                                           : null;
        if (!shown) {
            console.warn("The dialog could not open:", kind, component.errorString());
            dialog.pageState.prompts.finish(undefined);
            return;
        }
        dialog.inner = shown;
        shown.finished.connect(result => {
            dialog.inner = null;
            shown.destroy();
            dialog.pageState.prompts.finish(result);
        });
    }

    modal: true
    focus: true
    anchors.centerIn: parent
    // 600 x 450 of content, inside the window.
    width: Math.min(600 + leftPadding + rightPadding, (parent ? parent.width : 664) - 32)
    contentHeight: Math.min(450, (parent ? parent.height : 650) - 200)
    padding: 16
    font.family: Theme.fontFamily
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    title: (I18n.languageCode, dialog.pageState.title)
    Component.onCompleted: {
        open();
        pageState.start();
    }
    onOpened: sectionBox.forceActiveFocus(Qt.TabFocusReason)
    onClosed: {
        if (dialog.inner)
            dialog.inner.close();
        finished(undefined);
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    background: Rectangle {
        radius: 20
        color: Tones.canvas
        border.color: Tones.border
    }

    header: Text {
        objectName: "storyManagementTitle"
        LayoutMirroring.enabled: I18n.rtl
        horizontalAlignment: Text.AlignLeft
        topPadding: 18
        leftPadding: 20
        rightPadding: 20
        text: dialog.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Tones.title
        font: Theme.titleMedium
    }

    footer: RowLayout {
        LayoutMirroring.enabled: I18n.rtl
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "storyManagementClose"
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            flat: true
            text: (I18n.languageCode, dialog.pageState.closeLabel)
            font.capitalization: Font.MixedCase
            onClicked: dialog.close()
        }
    }

    Connections {
        target: dialog.pageState.prompts

        function onRequested(kind, args) {
            dialog.ask(kind, args);
        }
    }

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 10
        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            ComboBox {
                id: sectionBox
                objectName: "storySectionSelector"
                Layout.fillWidth: true
                enabled: !dialog.pageState.loading
                model: dialog.sectionEntries
                textRole: "label"
                valueRole: "id"
                currentIndex: dialog.indexOf(dialog.sectionEntries, dialog.pageState.tab)
                Accessible.name: dialog.title
                onActivated: index => dialog.pageState.chooseSection(valueAt(index))
            }
            ToolButton {
                objectName: "storyAudienceAdd"
                visible: dialog.pageState.tab === "audience"
                enabled: !dialog.pageState.loading
                display: AbstractButton.IconOnly
                icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/person-add.svg"
                icon.color: Tones.title
                Accessible.name: qsTr("desktop_add")
                ToolTip.visible: hovered
                ToolTip.delay: Theme.tooltipDelay
                ToolTip.text: qsTr("desktop_add")
                onClicked: dialog.pageState.addMember()
            }
        }

        ComboBox {
            objectName: "storyAudienceSelector"
            Layout.fillWidth: true
            visible: dialog.pageState.tab === "audience"
            enabled: !dialog.pageState.loading
            model: dialog.audienceEntries
            textRole: "label"
            valueRole: "id"
            currentIndex: dialog.indexOf(dialog.audienceEntries, dialog.pageState.audienceType)
            onActivated: index => dialog.pageState.chooseAudience(valueAt(index))
        }

        ProgressBar {
            objectName: "storyManagementLoading"
            Layout.fillWidth: true
            Layout.preferredHeight: 4
            visible: dialog.pageState.loading
            indeterminate: true
            Material.accent: Theme.brand
        }

        Text {
            objectName: "storyManagementError"
            Layout.fillWidth: true
            visible: dialog.pageState.hasError
            text: dialog.pageState.error
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            color: Theme.error
            font: Theme.bodyMedium
        }

        ListView {
            id: rows
            objectName: "storyManagementRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: dialog.pageState.rows
            keyNavigationEnabled: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Text {
                objectName: "storyManagementEmpty"
                anchors.centerIn: parent
                visible: rows.count === 0 && !dialog.pageState.loading && !dialog.pageState.hasError
                text: "Nothing here yet."
                textFormat: Text.PlainText
                color: Tones.muted
                font: Theme.bodyMedium
            }

            delegate: ItemDelegate {
                id: row

                required property int index
                required property string title
                readonly property string section: dialog.pageState.tab // qmllint disable unqualified

                objectName: "storyManagementRow_" + index
                width: ListView.view.width
                highlighted: ListView.isCurrentItem && rows.activeFocus // qmllint disable unqualified
                Accessible.name: title
                onClicked: {
                    if (row.section !== "audience")
                        dialog.pageState.preview(row.index); // qmllint disable unqualified
                }
                Keys.onReturnPressed: clicked()

                contentItem: RowLayout {
                    spacing: 12

                    StoryIcon {
                        glyph: "story"
                        size: 22
                        color: Theme.brand
                    }
                    Text {
                        Layout.fillWidth: true
                        text: row.title
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        color: Tones.title
                        font: Theme.bodyMedium
                    }
                    ToolButton {
                        objectName: "storyRowAction_" + row.index
                        visible: row.section !== "archive" || dialog.pageState.highlightsOffered // qmllint disable unqualified
                        display: AbstractButton.IconOnly
                        icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/"
                                     + (row.section === "archive" ? "bookmark-add" : row.section === "highlights"
                                                                     ? "delete" : "person-remove") + ".svg"
                        icon.color: row.section === "highlights" ? Theme.error : Tones.title
                        Accessible.name: row.section === "archive" ? (I18n.languageCode, dialog.pageState.highlightsLabel) // qmllint disable unqualified
                                                                   : qsTr("desktop_remove")
                        ToolTip.visible: hovered
                        ToolTip.delay: Theme.tooltipDelay
                        ToolTip.text: Accessible.name
                        onClicked: {
                            if (row.section === "archive")
                                dialog.pageState.highlightStory(row.index); // qmllint disable unqualified
                            else if (row.section === "highlights")
                                dialog.pageState.removeHighlight(row.index);
                            else
                                dialog.pageState.removeMember(row.index);
                        }
                    }
                }
            }

            footer: Item {
                width: rows.width // qmllint disable unqualified
                height: loadMore.visible ? loadMore.implicitHeight + 8 : 0

                Button {
                    id: loadMore
                    objectName: "storyLoadMore"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: dialog.pageState.more // qmllint disable unqualified
                    flat: true
                    text: I18n.languageCode, qsTr("desktop_load_more")
                    font.capitalization: Font.MixedCase
                    onClicked: dialog.pageState.loadMore() // qmllint disable unqualified
                }
            }
        }
    }
}
