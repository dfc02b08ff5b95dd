import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.I18n
import Parlohaus.Stories

// One option group of the server's "story_options" as a labelled dropdown:
// it shows the current value only when it is among the options, and a pick
// answers with the option's id.
ColumnLayout {
    id: dropdown

    required property StoryComposerState composer
    required property string group
    property string value
    property bool busy: false

    signal picked(string id)

    spacing: 4

    Text {
        Layout.fillWidth: true
        text: I18n.languageCode, qsTr("desktop_" + dropdown.group)
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignLeft
        color: Tones.muted
        font: Theme.bodySmall
    }

    ComboBox {
        id: box
        objectName: "storyOption_" + dropdown.group
        Layout.fillWidth: true
        enabled: !dropdown.busy
        model: dropdown.composer.options(dropdown.group)
        textRole: "label"
        valueRole: "id"
        currentIndex: dropdown.composer.optionIndex(dropdown.group, dropdown.value)
        displayText: currentIndex < 0 ? "" : currentText
        font: Theme.bodyMedium
        Accessible.name: qsTr("desktop_" + dropdown.group)
        onActivated: index => dropdown.picked(box.valueAt(index))
    }
}
