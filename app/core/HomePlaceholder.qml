import QtQuick
import Parlohaus.Core
import QtQuick.Controls

// Stands in for the signed-in workspace until the workspace views are built.
Page {
    id: home
    objectName: "homePlaceholder"

    property AppRootState rootState

    background: Rectangle {
        color: Theme.background
    }

    EmptyStateMessage {
        anchors.fill: parent
        title: home.rootState ? home.rootState.appName : ""
        subtitle: ""
    }
}
