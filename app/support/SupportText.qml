pragma Singleton
import QtQuick
import Parlohaus.Support

// The shown text of a status (filter chips, status chips and the dropdown):
// the translation of its key, or its own label. Looked up here with qsTr so
// that a language switch updates every binding that calls it.
QtObject {
    function status(value: string, label: string): string {
        const key = SupportRules.statusKey(value, label);
        return key !== "" ? qsTr(key) : SupportRules.statusLiteral(value, label);
    }
}
