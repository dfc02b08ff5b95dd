import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Parlohaus.Core
import Parlohaus.Chat
import Parlohaus.Settings

// The settings section of the workspace. The section router passes the
// workspace state, the root state (the UI locale and its language change)
// and the dark flag. The page keeps only the section on screen; everything
// else is bound to the workspace state, and every control calls back into it.
Item {
    id: page
    objectName: "settingsPage"

    property HomeShellState shellState
    property AppRootState rootState
    property bool dark: Theme.dark
    readonly property SettingsPageState pageState: settingsState

    Material.theme: page.dark ? Material.Dark : Material.Light
    Material.primary: Theme.readableBrand
    Material.accent: Theme.readableBrand

    SettingsPageState {
        id: settingsState
        objectName: "settingsPageState"
        shellState: page.shellState
        localeName: page.rootState ? page.rootState.localeName : "en"
    }

    function chooseSection(index) {
        sectionList.currentIndex = index;
        settingsState.selectSection(index);
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 24
        anchors.bottomMargin: 18
        spacing: 0

        Text {
            objectName: "settingsTitle"
            Layout.fillWidth: true
            text: qsTr("settings")
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            color: Tones.title
            font.family: Theme.fontFamily
            font.pixelSize: 26
            font.weight: Font.Black
        }

        Text {
            objectName: "settingsIntro"
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: qsTr("settings_intro")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Tones.muted
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }

        Item {
            id: body
            objectName: "settingsBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 20

            readonly property var layout: settingsState.layoutFor(width)
            readonly property bool sideBySide: layout.sideBySide

            ListView {
                id: sectionList
                objectName: "sectionList"
                anchors.left: parent.left
                anchors.top: parent.top
                width: body.sideBySide ? body.layout.listWidth : parent.width
                height: body.sideBySide ? parent.height : body.layout.stripHeight
                orientation: body.sideBySide ? ListView.Vertical : ListView.Horizontal
                spacing: 10
                clip: true
                focus: true
                activeFocusOnTab: true
                keyNavigationEnabled: true
                highlightFollowsCurrentItem: false
                currentIndex: settingsState.selectedSection
                model: settingsState.sections

                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        page.chooseSection(sectionList.currentIndex);
                        event.accepted = true;
                    }
                }

                // qmllint disable unqualified
                delegate: SettingsSectionTile {
                    required property var modelData
                    required property int index

                    objectName: "sectionTile_" + index
                    width: body.sideBySide ? sectionList.width : body.layout.tileWidth
                    height: body.sideBySide ? implicitHeight : sectionList.height
                    titleKey: modelData.titleKey
                    subtitleKey: modelData.subtitleKey
                    glyph: modelData.icon
                    selected: settingsState.selectedSection === index
                    focused: sectionList.activeFocus && sectionList.currentIndex === index
                    onClicked: {
                        sectionList.forceActiveFocus();
                        page.chooseSection(index);
                    }
                }
            }

            // qmllint enable unqualified
            DesktopScrollBehavior {
                target: sectionList
            }

            Loader {
                id: content
                objectName: "settingsContent"
                anchors.left: body.sideBySide ? sectionList.right : parent.left
                anchors.leftMargin: body.sideBySide ? body.layout.gap : 0
                anchors.right: parent.right
                anchors.top: body.sideBySide ? parent.top : sectionList.bottom
                anchors.topMargin: body.sideBySide ? 0 : body.layout.gap
                anchors.bottom: parent.bottom
                sourceComponent: [permissions, language, blockedUsers, voiceNotes, callDevices][settingsState.selectedSection]
            }
        }
    }

    // The sections' contents, made by the loader above.
    // qmllint disable unqualified
    Component {
        id: permissions

        SettingsContentPanel {
            objectName: "permissionsSection"

            SettingsCard {
                width: parent.width
                title: qsTr("permissions")
                subtitle: qsTr("permissions_subtitle")

                Flow {
                    Layout.fillWidth: true
                    spacing: 12

                    SettingsButton {
                        objectName: "microphonePermissionButton"
                        glyph: "mic"
                        text: qsTr("microphone_permission")
                        onClicked: page.shellState.grantMicrophoneAccess()
                    }
                    SettingsButton {
                        objectName: "cameraPermissionButton"
                        glyph: "videocam"
                        text: qsTr("camera_permission")
                        onClicked: page.shellState.grantCameraAccess()
                    }
                    SettingsButton {
                        objectName: "notificationPermissionButton"
                        glyph: "bell"
                        text: qsTr("notification_permission")
                        onClicked: page.shellState.enableNotifications()
                    }
                    SettingsButton {
                        objectName: "soundSettingsButton"
                        glyph: "volume"
                        text: qsTr("sound_settings")
                        onClicked: page.shellState.openSoundSettings()
                    }
                }
            }
        }
    }

    Component {
        id: language

        SettingsContentPanel {
            objectName: "languageSection"

            SettingsCard {
                width: parent.width
                title: qsTr("choose_language")
                subtitle: qsTr("language_section_subtitle")

                LanguageSection {
                    Layout.fillWidth: true
                    currentCode: settingsState.currentLanguageCode
                    currentName: settingsState.currentLanguageName
                    onLanguageChosen: localeName => {
                        if (page.rootState)
                            page.rootState.changeLanguage(localeName);
                    }
                }
            }
        }
    }

    Component {
        id: blockedUsers

        SettingsContentPanel {
            objectName: "blockedUsersSection"

            SettingsCard {
                width: parent.width
                title: qsTr("blocked_users")
                subtitle: qsTr("blocked_users_subtitle")

                BlockedUsersSection {
                    Layout.fillWidth: true
                    shellState: page.shellState
                    pageState: settingsState
                }
            }
        }
    }

    Component {
        id: voiceNotes

        SettingsContentPanel {
            objectName: "voiceNotesSection"

            SettingsCard {
                width: parent.width
                title: qsTr("voice_notes")
                subtitle: qsTr("voice_notes_subtitle")

                SettingsDropdown {
                    objectName: "voiceNoteDropdown"
                    Layout.fillWidth: true
                    label: qsTr(settingsState.dropdownLabelKey(0))
                    items: settingsState.voiceNoteItems
                    value: settingsState.voiceNoteValue
                    changeEnabled: !settingsState.devicesLoading
                    onChanged: value => page.shellState.mediaDevices.selectVoiceNoteInputDevice(value)
                }
            }

            DeviceRefreshBar {
                objectName: "voiceNoteDeviceBar"
                width: parent.width
                status: settingsState.voiceNoteStatus
                onRefreshRequested: page.shellState.mediaDevices.refresh()
            }
        }
    }

    Component {
        id: callDevices

        SettingsContentPanel {
            objectName: "callDevicesSection"

            SettingsCard {
                width: parent.width
                title: qsTr("call_devices")
                subtitle: qsTr("call_devices_subtitle")

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 14

                    SettingsDropdown {
                        objectName: "callInputDropdown"
                        Layout.fillWidth: true
                        label: qsTr(settingsState.dropdownLabelKey(1))
                        items: settingsState.callInputItems
                        value: settingsState.callInputValue
                        changeEnabled: !settingsState.devicesLoading
                        onChanged: value => page.shellState.mediaDevices.selectCallInputDevice(value)
                    }
                    SettingsDropdown {
                        objectName: "callOutputDropdown"
                        Layout.fillWidth: true
                        label: qsTr(settingsState.dropdownLabelKey(2))
                        items: settingsState.callOutputItems
                        value: settingsState.callOutputValue
                        changeEnabled: !settingsState.devicesLoading
                        onChanged: value => page.shellState.mediaDevices.selectCallOutputDevice(value)
                    }
                    SettingsDropdown {
                        objectName: "callCameraDropdown"
                        Layout.fillWidth: true
                        label: qsTr(settingsState.dropdownLabelKey(3))
                        items: settingsState.callCameraItems
                        value: settingsState.callCameraValue
                        changeEnabled: !settingsState.devicesLoading
                        onChanged: value => page.shellState.mediaDevices.selectCallCamera(value)
                    }
                }
            }

            DeviceRefreshBar {
                objectName: "callDeviceBar"
                width: parent.width
                status: settingsState.callDeviceStatus
                onRefreshRequested: page.shellState.mediaDevices.refresh()
            }
        }
    }
}
