import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Workspace
import Parlohaus.I18n

// The app menu of the account card: theme mode, do-not-disturb, connected
// accounts and sign-out. A choice closes the menu and goes to the chosen
// action with its value.
Menu {
    id: menu
    objectName: "appMenu"

    property string themeMode
    property bool doNotDisturb: false
    property bool accountsAvailable: false

    signal chosen(string value)

    // 248 wide, or as wide as the widest entry, so that no label is cut
    // short ("Benachrichtigungen stummschalten").
    width: {
        let widest = 248;
        for (let i = 0; i < count; ++i)
            widest = Math.max(widest, itemAt(i).implicitWidth);
        return widest;
    }
    // Popups take the theme of the window, not of the item they open from.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.brand

    background: Rectangle {
        implicitWidth: 248
        radius: 14
        color: Tones.canvas
        border.color: Tones.border
    }

    component Entry: MenuItem {
        id: entryItem

        property string value
        property string iconName
        property bool marked: false
        property string trailing
        property color trailingColor: Tones.muted

        objectName: "appMenu-" + value
        height: 48
        font: Theme.menuItemFont

        contentItem: RowLayout {
            spacing: 14

            WorkspaceIcon {
                glyph: entryItem.iconName
                color: entryItem.enabled ? Tones.muted : Theme.disabledIcon
            }
            Text {
                Layout.fillWidth: true
                text: entryItem.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.menuItemFont
                color: entryItem.enabled ? Tones.title : Theme.disabledIcon
            }
            WorkspaceIcon {
                objectName: "appMenuCheck"
                visible: entryItem.marked
                glyph: "check"
                color: Theme.brand
            }
            Text {
                visible: text !== ""
                text: entryItem.trailing
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Bold
                color: entryItem.trailingColor
            }
        }
    }

    component Divider: MenuSeparator {
        height: 16
        topPadding: 7
        bottomPadding: 8
        contentItem: Rectangle {
            implicitWidth: 200
            implicitHeight: 1
            color: Tones.border
        }
    }

    Entry {
        value: "light"
        onTriggered: menu.chosen("light")
        iconName: "sun"
        text: I18n.languageCode, qsTr("light")
        marked: menu.themeMode === "light"
    }
    Entry {
        value: "system"
        onTriggered: menu.chosen("system")
        iconName: "monitor"
        text: I18n.languageCode, qsTr("system")
        marked: menu.themeMode === "system"
    }
    Entry {
        value: "dark"
        onTriggered: menu.chosen("dark")
        iconName: "moon"
        text: I18n.languageCode, qsTr("dark")
        marked: menu.themeMode === "dark"
    }
    Divider {}
    Entry {
        value: "dnd"
        onTriggered: menu.chosen("dnd")
        iconName: "bell"
        text: I18n.languageCode, qsTr("do_not_disturb")
        trailing: menu.doNotDisturb ? qsTr("on") : qsTr("off")
        trailingColor: menu.doNotDisturb ? Tones.online : Tones.muted
    }
    Divider {}
    Entry {
        value: "accounts"
        onTriggered: menu.chosen("accounts")
        iconName: "accounts"
        text: I18n.languageCode, qsTr("accounts")
        // Enabled while the workspace has a connected-accounts dialog to open.
        enabled: menu.accountsAvailable
    }
    Entry {
        value: "signout"
        onTriggered: menu.chosen("signout")
        iconName: "logout"
        text: I18n.languageCode, qsTr("sign_out")
    }
}
