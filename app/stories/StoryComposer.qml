import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Stories

// The layered story composer: the live 9:16 preview (the frame, the drawing
// and a move handle per layer, or the drawing area in drawing mode) beside
// the control panel, or above it in a narrow window. It finishes with true
// after a publish; only its close button closes it otherwise (not while
// something runs). Keys: arrows move the selected layer, Delete removes it,
// Ctrl+Z takes back the last stroke, Escape closes a prompt.
Dialog {
    id: dialog
    objectName: "storyComposer"

    required property StoryComposerState composerState
    property bool published: false

    signal finished(var result)

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(850, (parent ? parent.width : 882) - 32)
    height: Math.min((parent ? parent.height : 778) - 48, 730)
    padding: 0
    topPadding: 0
    closePolicy: Popup.NoAutoClose
    font.family: Theme.fontFamily
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand
    Component.onCompleted: open()
    onClosed: finished(published)

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    background: Rectangle {
        radius: 20
        color: Tones.canvas
        border.color: Tones.border
    }

    Connections {
        target: dialog.composerState

        function onFinished(published) {
            dialog.published = published;
            dialog.close();
        }
    }

    Shortcut {
        sequence: "Ctrl+Z"
        enabled: dialog.opened && !dialog.composerState.prompt.open
        onActivated: dialog.composerState.undoStroke()
    }

    header: RowLayout {
        spacing: 8
        LayoutMirroring.enabled: I18n.rtl

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.topMargin: 14
            text: I18n.languageCode, qsTr("desktop_create_story")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            color: Tones.title
            font: Theme.titleMedium
        }
        ToolButton {
            objectName: "storyComposerClose"
            Layout.rightMargin: 8
            Layout.topMargin: 8
            enabled: !dialog.composerState.publishing
            display: AbstractButton.IconOnly
            icon.source: "qrc:/qt/qml/Parlohaus/Stories/icons/close.svg"
            icon.color: Tones.muted
            Accessible.name: qsTr("desktop_close")
            ToolTip.visible: hovered
            ToolTip.delay: Theme.tooltipDelay
            ToolTip.text: qsTr("desktop_close")
            onClicked: dialog.composerState.close()

            FocusRing {
                shape: parent.background
                radiusOfShape: height / 2
                shown: parent.visualFocus
            }
        }
    }

    contentItem: Item { // qmllint disable deferred-property-id
        id: body

        readonly property bool wide: width > 650

        LayoutMirroring.enabled: I18n.rtl
        LayoutMirroring.childrenInherit: true

        // Where the preview may lie: beside the panel (inset by 16), or above
        // it at 0.4 of the height.
        Item {
            id: previewArea
            // Explicit places are not mirrored by themselves: the panel goes
            // to the left in a right-to-left language.
            x: body.wide ? (I18n.rtl ? 360 + 16 : 16) : 0
            y: body.wide ? 16 : 0
            width: body.wide ? body.width - 360 - 32 : body.width
            height: body.wide ? body.height - 32 : body.height * 0.4

            Item {
                id: canvas
                objectName: "storyComposerPreview"
                readonly property real fitHeight: Math.min(previewArea.height, previewArea.width / 0.5625)
                anchors.centerIn: parent
                width: Math.floor(fitHeight * 0.5625)
                height: Math.floor(fitHeight)
                clip: true
                onWidthChanged: dialog.composerState.canvasSize = Qt.size(width, height)
                onHeightChanged: dialog.composerState.canvasSize = Qt.size(width, height)
                Component.onCompleted: dialog.composerState.canvasSize = Qt.size(width, height)

                LayeredStoryView {
                    id: preview
                    anchors.fill: parent
                    document: dialog.composerState.previewDocument
                    musicRevision: dialog.composerState.musicRevision
                    showControls: false
                    playMusic: true
                }

                StoryDrawingCanvas {
                    objectName: "storyComposerCanvas"
                    anchors.fill: parent
                    composer: dialog.composerState
                }

                // The move handles, one per layer, beside what the layer
                // draws (above it, or below near the top) so they never
                // cover its content.
                Repeater {
                    objectName: "storyLayerHandles"
                    model: dialog.composerState.drawingMode ? null : dialog.composerState.layers

                    delegate: Item {
                        id: handle

                        required property int index
                        required property real layerX
                        required property real layerY
                        required property bool layerSelected
                        required property string layerType
                        property vector2d lastTranslation: Qt.vector2d(0, 0)
                        // Where the layer is drawn (canvas pixels); an empty box while unknown.
                        readonly property rect layerBox: preview.view.layerBoxes[index] ?? Qt.rect(0, 0, 0, 0) // qmllint disable unqualified
                        readonly property rect place: dialog.composerState.handleRect(layerBox, Qt.point(layerX * canvas.width, layerY * canvas.height), Qt.size(canvas.width, canvas.height), 44) // qmllint disable unqualified

                        objectName: "storyLayerHandle_" + index
                        // The canvas is not mirrored: positions are fractions from the left.
                        LayoutMirroring.enabled: false
                        x: place.x
                        y: place.y
                        width: place.width
                        height: place.height
                        activeFocusOnTab: true
                        enabled: !dialog.composerState.publishing // qmllint disable unqualified
                        Accessible.role: Accessible.Button
                        Accessible.name: (index + 1) + " · " + qsTr("desktop_" + layerType)
                        onActiveFocusChanged: {
                            if (activeFocus)
                                dialog.composerState.selectLayer(index); // qmllint disable unqualified
                        }
                        Keys.onPressed: event => {
                            const steps = event.modifiers & Qt.ShiftModifier ? 5 : 1;
                            if (event.key === Qt.Key_Left)
                                dialog.composerState.nudgeSelected(-steps, 0);
                            else if (event.key === Qt.Key_Right)
                                dialog.composerState.nudgeSelected(steps, 0);
                            else if (event.key === Qt.Key_Up)
                                dialog.composerState.nudgeSelected(0, -steps);
                            else if (event.key === Qt.Key_Down)
                                dialog.composerState.nudgeSelected(0, steps);
                            else if (event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace)
                                dialog.composerState.removeSelectedLayer();
                            else
                                return;
                            event.accepted = true;
                        }

                        Rectangle {
                            anchors.fill: parent
                            radius: 8
                            color: handle.activeFocus ? Qt.rgba(1, 1, 1, 0.18) : "transparent"
                            border.width: handle.activeFocus ? 2 : 1
                            border.color: handle.layerSelected || handle.activeFocus ? "white" : "transparent"
                        }
                        StoryIcon {
                            anchors.centerIn: parent
                            glyph: "move"
                            size: 22
                            color: "white"
                            opacity: 0.85
                        }

                        TapHandler {
                            onTapped: {
                                handle.forceActiveFocus(Qt.MouseFocusReason);
                                dialog.composerState.selectLayer(handle.index); // qmllint disable unqualified
                            }
                        }
                        DragHandler {
                            target: null
                            onActiveChanged: {
                                handle.lastTranslation = Qt.vector2d(0, 0);
                                if (active)
                                    handle.forceActiveFocus(Qt.MouseFocusReason);
                            }
                            onTranslationChanged: {
                                if (!active)
                                    return;
                                const dx = translation.x - handle.lastTranslation.x;
                                const dy = translation.y - handle.lastTranslation.y;
                                handle.lastTranslation = translation;
                                dialog.composerState.moveLayer(handle.index, dx, dy);
                            }
                        }
                    }
                }

                // In drawing mode, strokes follow the pointer.
                Item {
                    objectName: "storyDrawArea"
                    anchors.fill: parent
                    visible: dialog.composerState.drawingMode
                    enabled: visible && !dialog.composerState.publishing

                    DragHandler {
                        target: null
                        onActiveChanged: {
                            if (active)
                                dialog.composerState.startStroke(centroid.pressPosition.x, centroid.pressPosition.y);
                        }
                        onCentroidChanged: {
                            if (active)
                                dialog.composerState.extendStroke(centroid.position.x, centroid.position.y);
                        }
                    }
                    HoverHandler {
                        cursorShape: Qt.CrossCursor
                    }
                }

                CornerMask {
                    anchors.fill: parent
                    backdrop: Tones.canvas
                    radius: 16
                }
            }
        }

        StoryComposerPanel {
            objectName: "storyComposerPanel"
            x: body.wide && !I18n.rtl ? body.width - width : 0
            y: body.wide ? 0 : previewArea.height
            width: body.wide ? 360 : body.width
            height: body.wide ? body.height : body.height - previewArea.height
            composer: dialog.composerState
        }
    }

    StoryTextPromptDialog {
        prompt: dialog.composerState.prompt
        parent: Overlay.overlay
    }
}
