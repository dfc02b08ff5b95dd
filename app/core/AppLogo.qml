import QtQuick
import Parlohaus.Core

// The site's logo from the app settings, fitted inside the given size; the
// logo that ships with the program when there is none or it fails to load.
Item {
    id: logo
    objectName: "appLogo"

    property var settings
    property real logoWidth: 48
    property real logoHeight: 48

    readonly property string remoteSource: settings ? NetworkImages.source(settings.appLogoUrl) : ""
    readonly property bool showsRemote: remoteSource !== "" && remote.status !== Image.Error

    implicitWidth: logoWidth
    implicitHeight: logoHeight

    Image {
        id: remote
        objectName: "appLogoRemote"
        anchors.fill: parent
        source: logo.remoteSource
        visible: logo.showsRemote
        fillMode: Image.PreserveAspectFit
        sourceSize.width: logo.logoWidth * 2
        sourceSize.height: logo.logoHeight * 2
        smooth: true
        asynchronous: true
    }

    Image {
        objectName: "appLogoAsset"
        anchors.fill: parent
        source: logo.showsRemote ? "" : "qrc:/assets/logo.png"
        visible: !logo.showsRemote
        fillMode: Image.PreserveAspectFit
        sourceSize.width: logo.logoWidth * 2
        sourceSize.height: logo.logoHeight * 2
        smooth: true
    }
}
