import QtQuick
import Parlohaus.Core
import QtQuick.Controls

// Shown while the program starts and while the stored session is checked.
// The progress indicator turns only once the wait has lasted a moment: a
// quick start shows a still page and draws no animation frames.
Page {
    id: splash
    objectName: "splashView"

    property AppRootState rootState
    property int indicatorDelayMs: 1000

    background: Rectangle {
        color: Theme.background
    }

    BusyIndicator {
        id: indicator
        objectName: "splashProgress"
        anchors.centerIn: parent
        running: false
    }

    Timer {
        interval: splash.indicatorDelayMs
        running: true
        onTriggered: indicator.running = true
    }
}
