import QtQuick
import QtQuick.Controls
import Parlohaus.Core
import Parlohaus.I18n

// The signed-in member's card at the foot of the rail. It opens the app menu:
// from the menu button when expanded, from the whole card when compact.
Rectangle {
    id: card
    objectName: "accountCard"

    property string displayName
    property string pictureUrl
    property bool compact: false
    property string themeMode
    property bool doNotDisturb: false
    property bool accountsAvailable: false

    signal menuChosen(string value)

    readonly property bool menuOpen: menu.opened
    readonly property string menuLabel: I18n.languageCode, qsTr("app_menu")

    function openMenu() {
        const rtl = I18n.rtl;
        if (card.compact) {
            menu.x = rtl ? card.width - 46 - menu.width : 46;
            menu.y = -176;
        } else {
            menu.x = rtl ? menuButton.x + menuButton.width - menu.width : menuButton.x;
            menu.y = menuButton.y + 44;
        }
        menu.open();
    }

    height: compact ? 52 : 66
    radius: 16
    color: compactArea.hovered ? Theme.hoverTint : "transparent"
    border.color: compactArea.visualFocus ? Theme.brand : Tones.border
    border.width: compactArea.visualFocus ? 2 : 1

    // Compact: the whole card is the trigger.
    AbstractButton {
        id: compactArea
        objectName: "accountCardButton"
        anchors.fill: parent
        enabled: card.compact
        visible: card.compact
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.name: card.menuLabel
        ToolTip.visible: hovered
        ToolTip.delay: Theme.tooltipDelay
        ToolTip.text: card.displayName === "" ? card.menuLabel : card.displayName + "\n" + card.menuLabel
        onClicked: card.openMenu()
    }

    // The avatar's place: the whole card when compact, else its start.
    Item {
        id: avatarSlot
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: card.compact ? card.width : 64

        AppAvatar {
            objectName: "accountAvatar"
            anchors.centerIn: parent
            size: 42
            name: card.displayName
            color: ViewRules.avatarColorFor(card.displayName)
            online: true
            pictureUrl: card.pictureUrl
        }
    }

    Column {
        visible: !card.compact
        anchors.left: avatarSlot.right
        anchors.leftMargin: 0
        anchors.right: menuButton.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            objectName: "accountName"
            width: parent.width
            text: card.displayName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            wrapMode: Text.Wrap
            maximumLineCount: 2
            color: Tones.title
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
        }

        Row {
            spacing: 6

            Text {
                text: I18n.languageCode, qsTr("online")
                textFormat: Text.PlainText
                color: Tones.muted
                font: Theme.bodySmall
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle {
                width: 7
                height: 7
                radius: 3.5
                color: Tones.online
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    ToolButton {
        id: menuButton
        objectName: "appMenuButton"
        visible: !card.compact
        width: 36
        height: 36
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        display: AbstractButton.IconOnly
        icon.source: "qrc:/qt/qml/Parlohaus/Workspace/icons/menu.svg"
        icon.color: Tones.muted
        icon.width: 20
        icon.height: 20
        Accessible.name: card.menuLabel
        ToolTip.visible: hovered
        ToolTip.delay: Theme.tooltipDelay
        ToolTip.text: card.menuLabel
        onClicked: card.openMenu()
    }

    AppMenu {
        id: menu
        themeMode: card.themeMode
        doNotDisturb: card.doNotDisturb
        accountsAvailable: card.accountsAvailable
        onChosen: value => card.menuChosen(value)
    }
}
