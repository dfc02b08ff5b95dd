import QtQuick
import QtQuick.Dialogs
import Parlohaus.Workspace

// The system's file dialog for one file or several, with the name filters of
// the kind asked for. It finishes with the chosen local paths (empty when
// cancelled).
FileDialog {
    id: dialog
    objectName: "filePickerDialog"

    property bool multiple: false

    signal finished(var result)

    fileMode: multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
    Component.onCompleted: open()
    onAccepted: finished(WorkspaceRules.localPaths(multiple ? selectedFiles : [selectedFile]))
    onRejected: finished([])
}
