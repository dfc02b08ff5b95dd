import QtQuick
import QtQuick.Dialogs
import Parlohaus.Workspace

// The system's save dialog for a download: the proposed file in the
// downloads folder, any file type. It finishes with the chosen local path
// (empty when cancelled).
FileDialog {
    id: dialog
    objectName: "saveFileDialog"

    property url folder
    property url proposedFile

    signal finished(var result)

    fileMode: FileDialog.SaveFile
    currentFolder: folder
    selectedFile: proposedFile
    Component.onCompleted: open()
    onAccepted: finished(WorkspaceRules.localPaths([selectedFile]))
    onRejected: finished([])
}
