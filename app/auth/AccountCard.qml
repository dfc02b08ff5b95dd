import QtQuick
import QtQuick.Layouts
import Parlohaus.Core

// A card of the connected-accounts dialog: a neutral fill and border; a
// highlighted card (the signed-in account's row) has a stronger fill and a
// brand border. Its children are laid out in a column.
Rectangle {
    id: card

    default property alias content: column.data
    property bool highlighted: false

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 28
    radius: 16
    color: highlighted ? Theme.brandTint : Tones.field
    border.width: highlighted ? 1.5 : 1
    border.color: highlighted ? Theme.brand : Tones.border

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10
    }
}
