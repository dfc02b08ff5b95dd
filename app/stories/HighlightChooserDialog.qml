import QtQuick
import Parlohaus.I18n
import Parlohaus.Stories

// Where a story goes among the member's highlights: one option per
// highlight in the given order, then "Create highlight". It finishes with
// the chosen highlight's value, "new" for the last option, or nothing
// (undefined) when dismissed.
StoryChoiceDialog {
    id: chooser
    objectName: "highlightChooserDialog"

    // {label, value} per highlight: its title and its id as text.
    property var highlights: []

    title: I18n.languageCode, qsTr("desktop_highlights")
    options: highlights.concat([{
                                    "label": (I18n.languageCode, qsTr("desktop_create_highlight")),
                                    "value": "new"
                                }])
}
