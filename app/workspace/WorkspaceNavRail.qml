import QtQuick
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.Chat

// The leftmost column: the app's logo and name, the five sections with the
// unread badge on "chats", and the member's card with the app menu. It keeps
// no state of its own.
Item {
    id: rail
    objectName: "navRail"

    required property WorkspaceController workspace
    readonly property HomeShellState shellState: workspace.state
    readonly property bool compact: workspace.compactRail
    readonly property appSettings settings: workspace.appSettings

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 14

        // The brand row.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 44

            // The logo's place: the whole row when compact, else its start.
            Item {
                id: logoSlot
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: rail.compact ? parent.width : 50
            }

            Item {
                id: logo
                width: 38
                height: 38
                anchors.centerIn: logoSlot

                AppLogo {
                    objectName: "railLogo"
                    anchors.fill: parent
                    visible: rail.settings.appLogoUrl !== ""
                    settings: rail.settings
                    logoWidth: 38
                    logoHeight: 38
                }
                Image {
                    objectName: "railBrandingIcon"
                    anchors.fill: parent
                    visible: rail.settings.appLogoUrl === ""
                    source: "qrc:/assets/branding/kovrat_parlohaus_icon_1024.png"
                    sourceSize.width: 76
                    sourceSize.height: 76
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                }
            }

            Text {
                objectName: "railAppName"
                visible: !rail.compact
                anchors.left: logoSlot.right
                anchors.leftMargin: 4
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: rail.settings.appName
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Tones.title
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Bold
            }
        }

        ListView {
            id: entries
            objectName: "navEntries"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 4
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            model: rail.workspace.sectionItems
            delegate: NavRailEntry {
                id: navEntry
                width: ListView.view.width
                compact: rail.compact // qmllint disable unqualified
                selected: navEntry.index === rail.shellState.section // qmllint disable unqualified
                badgeText: navEntry.modelData.key === "chats"
                           ? WorkspaceRules.navBadgeText(rail.shellState.unreadCount) : "" // qmllint disable unqualified
                onClicked: rail.workspace.selectSection(navEntry.index) // qmllint disable unqualified
            }
        }

        AccountMenuCard {
            Layout.fillWidth: true
            compact: rail.compact
            displayName: WorkspaceRules.accountCardName(rail.workspace.signedIn, rail.shellState.currentUserName)
            pictureUrl: rail.shellState.currentUserPicture
            themeMode: rail.workspace.themeMode
            doNotDisturb: rail.shellState.doNotDisturb
            accountsAvailable: rail.workspace.accountsAvailable
            onMenuChosen: value => rail.workspace.chooseMenuEntry(value)
        }
    }
}
