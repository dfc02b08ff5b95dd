import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Parlohaus.Core

Page {
    id: page
    required property string pictureUrl
    width: 760
    height: 460
    font: Theme.bodyMedium
    background: Rectangle { color: Theme.background }

    Column {
        x: 16
        y: 16
        spacing: 18

        Row {
            spacing: 14
            AppAvatar { objectName: "avatarPlain"; name: "anna maria berg"; size: 56; color: "#E11D48"; online: true }
            AppAvatar { objectName: "avatarGroup"; name: "Team"; size: 56; color: "#0EA5E9"; isGroup: true }
            AppAvatar { objectName: "avatarBlank"; name: "   "; size: 56; color: "#6366F1"; pictureUrl: "   " }
            AppAvatar { objectName: "avatarBroken"; name: "Bob Stone"; size: 56; color: "#22C55E"; pictureUrl: "http://127.0.0.1:9/nope.png" }
            AppAvatar { objectName: "avatarWithPicture"; name: "Pic"; size: 56; color: "#F59E0B"; pictureUrl: page.pictureUrl; online: true }
            AppAvatar { objectName: "avatarFileUrl"; name: "File Url"; size: 56; color: "#A855F7"; pictureUrl: "file:///etc/hostname" }
            AppLogo { objectName: "logoDefault"; logoWidth: 56; logoHeight: 56 }
        }

        Row {
            spacing: 8
            ToolbarIconButton { objectName: "toolActive"; iconSource: "qrc:/assets/logo.png"; active: true; tooltip: "Active"; pressAction: function() {} }
            ToolbarIconButton { objectName: "toolInactive"; iconSource: "qrc:/assets/logo.png"; tooltip: "Inactive"; pressAction: function() {} }
            ToolbarIconButton { objectName: "toolDisabled"; iconSource: "qrc:/assets/logo.png"; active: true; tooltip: "Disabled" }
        }

        Text {
            objectName: "emojiOnly"
            textFormat: Text.RichText
            text: EmojiText.format("\u{1F600}\u{1F44D}\u{1F3FD}\u2764\uFE0F")
            font.family: Theme.fontFamily
            font.pixelSize: 30
            color: Theme.text
        }

        Text {
            objectName: "emojiText"
            textFormat: Text.RichText
            text: EmojiText.format("Hi <friend> \u{1F600}\u{1F44D}\u{1F3FD} \u2764\uFE0F & \u{1F1E9}\u{1F1EA}")
            font.family: Theme.fontFamily
            font.pixelSize: 30
            color: Theme.text
        }

        EmptyStateMessage {
            objectName: "emptyState"
            width: 720
            height: 120
            title: "No conversations yet"
            subtitle: "Start a chat and it shows up here."
        }
    }
}
