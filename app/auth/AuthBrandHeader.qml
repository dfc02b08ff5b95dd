import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlohaus.Core

// The brand above a sign-in form: the logo in a 56 by 56 box and the app name.
ColumnLayout {
    id: header

    property var settings

    readonly property bool hasLogoUrl: settings !== undefined && settings !== null && settings.appLogoUrl !== ""

    Layout.fillWidth: true
    spacing: 10

    Item {
        objectName: "brandLogoBox"
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 56
        implicitHeight: 56

        // Only made with a logo address: it loads an image of its own.
        Loader {
            anchors.fill: parent
            active: header.hasLogoUrl
            sourceComponent: AppLogo {
                settings: header.settings // qmllint disable unqualified
                logoWidth: 56
                logoHeight: 56
            }
        }

        Image {
            objectName: "brandIcon"
            anchors.fill: parent
            visible: !header.hasLogoUrl
            source: header.hasLogoUrl ? "" : "qrc:/assets/branding/kovrat_parlohaus_icon_1024.png"
            fillMode: Image.PreserveAspectFit
            sourceSize.width: 112
            sourceSize.height: 112
            smooth: true
        }
    }

    Label {
        objectName: "brandAppName"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: header.settings ? header.settings.appName : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.titleMedium
        color: Theme.text
    }
}
