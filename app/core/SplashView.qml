import QtQuick
import Parlohaus.Core
import QtQuick.Controls

// Shown while the program starts and while the stored session is checked.
Page {
    id: splash
    objectName: "splashView"

    property AppRootState rootState

    background: Rectangle {
        color: Theme.background
    }

    BusyIndicator {
        objectName: "splashProgress"
        anchors.centerIn: parent
        running: true
    }
}
