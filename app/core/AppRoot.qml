import QtQuick
import Parlohaus.Core
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.I18n

// The root view: the app shell with the theme of the root state, the
// language's layout direction, and the screen the session status asks for.
Page {
    id: root
    objectName: "appRoot"

    required property AppRootState rootState

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.brand
    Material.accent: Theme.brand
    Material.background: Theme.background
    Material.foreground: Theme.text
    font: Theme.bodyMedium
    palette.highlight: Theme.selection
    palette.highlightedText: Theme.text

    LayoutMirroring.enabled: I18n.rtl
    LayoutMirroring.childrenInherit: true

    // The window clears to the theme's background, so neither this page nor
    // a screen over it fills the whole window again: a software renderer
    // shades every pixel of such a fill in each frame, a cursor blink too,
    // where the clear is a plain memory fill.
    background: null

    Binding {
        target: root.Window.window
        property: "color"
        value: Theme.background
        when: root.Window.window !== null
    }

    Loader {
        id: screen
        objectName: "screenLoader"

        property url shownSource

        anchors.fill: parent
        asynchronous: false
    }

    // A notice of the session controller, over whichever screen shows.
    Rectangle {
        objectName: "appNotice"
        visible: root.rootState.notice !== ""
        z: 10
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(root.width - 48, 560)
        height: noticeText.implicitHeight + 24
        radius: 12
        color: Theme.tooltipBackground

        Label {
            id: noticeText
            objectName: "appNoticeText"
            anchors.fill: parent
            anchors.margins: 12
            text: root.rootState.notice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font: Theme.bodyMedium
            color: Theme.tooltipText
        }
    }

    function showScreen() {
        const source = root.rootState.screenSource;
        if (source === screen.shownSource)
            return;
        screen.shownSource = source;
        screen.setSource(source, {
            "rootState": root.rootState
        });
    }

    Connections {
        target: root.rootState
        function onRebuilt() {
            root.showScreen();
        }
    }

    Component.onCompleted: showScreen()
}
