import QtQuick
import Parlohaus.Core
import Parlohaus.I18n

// The main pane of a section whose feature is not built into the program:
// the section's title, centred.
Item {
    id: placeholder
    objectName: "sectionPlaceholder"

    property string titleKey

    EmptyStateMessage {
        anchors.fill: parent
        anchors.margins: 24
        title: I18n.languageCode, qsTr(placeholder.titleKey)
        subtitle: ""
    }
}
