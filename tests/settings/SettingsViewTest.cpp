// The settings page in the real window (Xvfb), with the real root view,
// session controller and workspace state against the devserver: the blocked
// list of a member with 23 blocked accounts, the device dropdowns over a
// scripted device source, the language switch in place (Arabic mirrors the
// page), the section choice, and screenshots of every section.
#include "chat/state/HomeShellState.h"
#include "chat/voice/MediaDevicePreferences.h"
#include "i18n/AppTranslations.h"
#include "i18n/I18n.h"
#include "settings/SettingsPageState.h"
#include "settings/SettingsViewRules.h"
#include "support/WindowHarness.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroSignal>

Q_IMPORT_QML_PLUGIN(Parlohaus_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_StoriesPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

namespace {

const QString kPassword = QStringLiteral("parlohaus-demo");

enum Section { permissions, language, blockedUsers, voiceNotes, callDevices };

// The voice-note inputs the workspace lists.
class ScriptedRecorder : public VoiceNoteRecorder
{
public:
    QList<VoiceNoteInputDevice> devices;
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QList<VoiceNoteInputDevice> listInputDevices() override { return devices; }
    QCoro::Task<void> start(VoiceNoteRecordingConfig, QString) override { co_return; }
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    void dispose() override { }
};

// Holds a device load until opened.
class Gate : public QObject
{
    Q_OBJECT

signals:
    void opened();
};

class ScriptedLoader : public CallDeviceLoader
{
public:
    CallDeviceLists lists;
    Gate *gate = nullptr; // set: a load waits until it opens

    QCoro::Task<CallDeviceLists> listCallDevices(QString) override
    {
        if (gate)
            co_await qCoro(gate, &Gate::opened);
        co_return CallDeviceLists(lists); // a copy: QCoro 0.8 moves from a co_returned lvalue
    }
};

} // namespace

class SettingsViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    WindowHarness m_window;
    // Lent to the workspace, so they outlive the window.
    std::unique_ptr<ScriptedRecorder> m_recorder;
    std::shared_ptr<ScriptedLoader> m_loader;

    QString prefsPath() const { return m_dir.filePath(QStringLiteral("prefs.conf")); }
    QString devicesPath() const { return m_dir.filePath(QStringLiteral("devices.conf")); }

    SettingsPageState *pageState() const
    {
        QQuickItem *page = m_window.item(QStringLiteral("settingsPage"));
        return page ? page->property("pageState").value<SettingsPageState *>() : nullptr;
    }
    QQuickItem *content() const
    {
        QQuickItem *loader = m_window.item(QStringLiteral("settingsContent"));
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }
    int blockedRows() const
    {
        QQuickItem *rows = m_window.item(QStringLiteral("blockedRows"));
        return rows ? rows->property("count").toInt() : -1;
    }

    // Clicks an item of the page, scrolled into view first (once the page
    // has laid out what changed, so that its place is known).
    void click(const QString &name)
    {
        m_window.view->grabWindow();
        QQuickItem *target = m_window.item(name);
        QVERIFY2(target, qPrintable(name));
        QVERIFY2(target->isVisible(), qPrintable(name));
        reveal(target);
        QVERIFY2(m_window.click(target), qPrintable(name));
    }
    // Scrolls the section's content so that the item is on screen, as the
    // wheel would.
    void reveal(QQuickItem *target)
    {
        QQuickItem *panel = content();
        if (panel && panel->isAncestorOf(target)) {
            auto *inner = panel->property("contentItem").value<QQuickItem *>();
            const qreal y = target->mapToItem(inner, QPointF(0, 0)).y();
            const qreal bottom = qMax(0.0, panel->property("contentHeight").toReal() - panel->height());
            panel->setProperty("contentY", qBound(0.0, y - 20, bottom));
        }
        m_window.view->grabWindow();
    }

    // Ada (23 blocked accounts) signed in, her devices from the scripted
    // source, the settings section shown.
    void openSettings(int width = 1280, int height = 860)
    {
        QVERIFY(m_window.open(prefsPath(), width, height));
        QVERIFY(m_window.signIn(QStringLiteral("ada"), kPassword));
        m_recorder = std::make_unique<ScriptedRecorder>();
        m_recorder->devices
            = {{QStringLiteral("mic-a"), QStringLiteral("Desk microphone")}, {QStringLiteral("mic-b"), QString()}};
        m_loader = std::make_shared<ScriptedLoader>();
        m_loader->lists.video = {{QStringLiteral("cam-1"), QStringLiteral("Front camera")}};
        m_window.state()->setVoiceNoteRecorder(m_recorder.get());
        const QString path = devicesPath();
        m_window.state()->mediaDevices()->setStore(
            MediaDevicePreferenceStore([path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); }));
        m_window.state()->mediaDevices()->setCallDeviceLoader(m_loader);
        click(QStringLiteral("navEntry-settings"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("settingsPage")));
        QTRY_VERIFY(pageState());
    }

    void showSection(int section)
    {
        // The strip makes only the tiles it shows (4: ListView.Contain).
        QVERIFY(QMetaObject::invokeMethod(
            m_window.item(QStringLiteral("sectionList")), "positionViewAtIndex", Q_ARG(int, section), Q_ARG(int, 4)));
        click(QStringLiteral("sectionTile_%1").arg(section));
        QTRY_COMPARE(pageState()->selectedSection(), section);
    }

    // The blocked list with every page loaded.
    void loadAllBlocked()
    {
        showSection(blockedUsers);
        QTRY_COMPARE(blockedRows(), 20);
        QTRY_VERIFY(m_window.shown(QStringLiteral("blockedLoadMoreButton")));
        QVERIFY(!m_window.shown(QStringLiteral("blockedCountLine")));
        click(QStringLiteral("blockedLoadMoreButton"));
        QTRY_COMPARE(blockedRows(), 23);
        QTRY_VERIFY(!m_window.shown(QStringLiteral("blockedLoadMoreButton")));
    }

    QVariant storedDevice(const QString &key) const
    {
        return QSettings(devicesPath(), QSettings::IniFormat).value(key);
    }

    // A device dropdown's combo box.
    QQuickItem *box(const QString &dropdown) const { return m_window.item(dropdown + QStringLiteral("Box")); }

    // Opens the combo box with the mouse and clicks the item at `index`.
    void chooseWithMouse(const QString &dropdown, int index)
    {
        QQuickItem *combo = box(dropdown);
        QVERIFY(combo);
        QVERIFY(m_window.click(combo));
        auto *popup = combo->property("popup").value<QObject *>();
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        auto *list = popup->property("contentItem").value<QQuickItem *>();
        QVERIFY(list);
        QQuickItem *entry = nullptr;
        QTRY_VERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index))
            && entry);
        QVERIFY(m_window.click(entry));
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

    void saveShot(const QString &name) { QVERIFY(m_window.saveShot(name)); }

private slots:
    void init()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        DevServer::control(QStringLiteral("reset"));
    }

    void cleanup()
    {
        m_window.close();
        m_recorder.reset();
        m_loader.reset();
        QFile::remove(devicesPath());
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // Entering the section loads the first page; "load_more" brings the rest
    // and the count line; an unblock marks only its own row busy, then the
    // row goes and the count follows.
    void blockedList()
    {
        openSettings();
        QCOMPARE(pageState()->selectedSection(), int(permissions));
        loadAllBlocked();
        QCOMPARE(m_window.textOf(QStringLiteral("blockedCountLine")), QStringLiteral("23 blocked users"));
        QVERIFY(!m_window.shown(QStringLiteral("blockedListErrorNotice")));

        // Mira's answer is held back a while, so her row shows busy.
        DevServer::control(
            QStringLiteral("next"), QJsonObject{{"match", "/user/unblock"}, {"delayMs", 1500}, {"status", 0}});
        click(QStringLiteral("unblockButton_5001"));
        QTRY_VERIFY(!m_window.enabled(QStringLiteral("unblockButton_5001")));
        QQuickItem *busyRow = m_window.item(QStringLiteral("unblockButton_5001"));
        QVERIFY(findItem(busyRow, QStringLiteral("buttonSpinner"))->isVisible());
        QVERIFY(m_window.enabled(QStringLiteral("unblockButton_1004")));
        QVERIFY(!findItem(m_window.item(QStringLiteral("unblockButton_1004")), QStringLiteral("buttonSpinner"))
                     ->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.item(QStringLiteral("blockedRow_5001")), waitLimitMs(10000));
        QVERIFY(m_window.item(QStringLiteral("blockedRow_1004")));
        // The list is read again from its first page: the rest is one
        // "load_more" away, and the count line waits for it.
        QTRY_COMPARE(blockedRows(), 20);
        QTRY_VERIFY(m_window.shown(QStringLiteral("blockedLoadMoreButton")));
        QVERIFY(!m_window.shown(QStringLiteral("blockedCountLine")));
        click(QStringLiteral("blockedLoadMoreButton"));
        QTRY_COMPARE(blockedRows(), 22);
        QVERIFY(!m_window.item(QStringLiteral("blockedRow_5001")));
        QTRY_COMPARE(m_window.textOf(QStringLiteral("blockedCountLine")), QStringLiteral("22 blocked users"));
        saveShot(QStringLiteral("settings-blocked-after-unblock"));
    }

    // A failed first load shows the notice and "retry", which loads the list;
    // a failure while rows are listed shows the notice under the rows.
    void blockedListFailures()
    {
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/user/blocked"}, {"status", 500},
                {"body", QJsonObject{{"status", "error"}, {"message", "The blocked list is resting."}}}});
        openSettings();
        showSection(blockedUsers);
        QTRY_VERIFY(m_window.shown(QStringLiteral("blockedErrorNotice")));
        QVERIFY(m_window.textOf(QStringLiteral("blockedErrorNotice")).contains(QLatin1String("resting")));
        QVERIFY(m_window.shown(QStringLiteral("blockedRetryButton")));
        QVERIFY(!m_window.shown(QStringLiteral("blockedList")));
        saveShot(QStringLiteral("settings-blocked-error"));

        click(QStringLiteral("blockedRetryButton"));
        QTRY_COMPARE(blockedRows(), 20);
        QVERIFY(!m_window.shown(QStringLiteral("blockedErrorNotice")));

        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/user/blocked"}, {"status", 500},
                {"body", QJsonObject{{"status", "error"}, {"message", "The blocked list is resting."}}}});
        click(QStringLiteral("blockedRefreshButton"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("blockedListErrorNotice")));
        QCOMPARE(blockedRows(), 20);
        QVERIFY(!m_window.shown(QStringLiteral("blockedErrorNotice")));
        m_window.view->grabWindow(); // lays the column out again
        QQuickItem *notice = m_window.item(QStringLiteral("blockedListErrorNotice"));
        QQuickItem *lastRow = m_window.item(QStringLiteral("blockedRefreshButton"));
        QVERIFY(windowRect(notice).top() < windowRect(lastRow).top());
        QVERIFY(windowRect(notice).top() > windowRect(m_window.item(QStringLiteral("blockedRow_1004"))).bottom());
        saveShot(QStringLiteral("settings-blocked-error-under-rows"));
    }

    // The dropdowns over the scripted devices: a stored camera that is gone
    // shows the default, and choosing the default passes the empty text (the
    // key goes); a choice is stored under its key; empty call lists give
    // only default items and the no-devices line; a load disables them all.
    void deviceDropdowns()
    {
        // The status bar chooses its layout from what it shows, never from
        // the layout it chose.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Polish loop")));
        QSettings(devicesPath(), QSettings::IniFormat).setValue(QStringLiteral("call_camera_device_id"), "cam-gone");
        openSettings();
        QVERIFY(storedDevice(QStringLiteral("call_camera_device_id")).isValid());
        showSection(callDevices);
        QTRY_VERIFY(!pageState()->devicesLoading());
        QCOMPARE(box(QStringLiteral("callCameraDropdown"))->property("count").toInt(), 2);
        QCOMPARE(box(QStringLiteral("callCameraDropdown"))->property("currentIndex").toInt(), 0);
        QCOMPARE(box(QStringLiteral("callCameraDropdown"))->property("displayText").toString(),
            QStringLiteral("System default camera"));
        QCOMPARE(box(QStringLiteral("callInputDropdown"))->property("count").toInt(), 1);
        QCOMPARE(box(QStringLiteral("callOutputDropdown"))->property("count").toInt(), 1);
        QCOMPARE(m_window.textOf(QStringLiteral("deviceStatusText")), QStringLiteral("Desktop devices are available."));

        chooseWithMouse(QStringLiteral("callCameraDropdown"), 0);
        QTRY_VERIFY(!storedDevice(QStringLiteral("call_camera_device_id")).isValid());

        // The keyboard picks the front camera.
        box(QStringLiteral("callCameraDropdown"))->forceActiveFocus(Qt::TabFocusReason);
        m_window.key(Qt::Key_Down);
        QTRY_COMPARE(storedDevice(QStringLiteral("call_camera_device_id")).toString(), QStringLiteral("cam-1"));
        QCOMPARE(m_window.state()->mediaDevices()->callCameraDeviceIdValue(), QStringLiteral("cam-1"));
        QCOMPARE(box(QStringLiteral("callCameraDropdown"))->property("displayText").toString(),
            QStringLiteral("Front camera"));

        // The voice-note microphone: the unnamed input keeps its empty label.
        showSection(voiceNotes);
        QCOMPARE(box(QStringLiteral("voiceNoteDropdown"))->property("count").toInt(), 3);
        chooseWithMouse(QStringLiteral("voiceNoteDropdown"), 2);
        QTRY_COMPARE(storedDevice(QStringLiteral("voice_note_input_device_id")).toString(), QStringLiteral("mic-b"));
        QCOMPARE(m_window.state()->voiceNoteInputDeviceId(), std::optional<QString>(QStringLiteral("mic-b")));

        // No call devices any more; the voice inputs stay.
        m_loader->lists = {};
        Gate gate;
        m_loader->gate = &gate;
        click(QStringLiteral("refreshDevicesButton"));
        QTRY_VERIFY(pageState()->devicesLoading());
        m_window.view->grabWindow();
        QVERIFY(!m_window.enabled(QStringLiteral("voiceNoteDropdownBox")));
        QVERIFY(!m_window.enabled(QStringLiteral("refreshDevicesButton")));
        QVERIFY(m_window.shown(QStringLiteral("deviceStatusSpinner")));
        QCOMPARE(m_window.textOf(QStringLiteral("deviceStatusText")), QStringLiteral("Refreshing desktop devices..."));
        showSection(callDevices);
        for (const char *name :
            {"callInputDropdownBox", "callOutputDropdownBox", "callCameraDropdownBox", "refreshDevicesButton"}) {
            QVERIFY2(!m_window.enabled(QString::fromLatin1(name)), name);
        }
        saveShot(QStringLiteral("settings-devices-loading"));
        emit gate.opened();
        m_loader->gate = nullptr;
        QTRY_VERIFY(!pageState()->devicesLoading());
        QTRY_VERIFY(m_window.enabled(QStringLiteral("callCameraDropdownBox")));
        for (const char *name : {"callInputDropdownBox", "callOutputDropdownBox", "callCameraDropdownBox"})
            QCOMPARE(box(QString::fromLatin1(name).chopped(3))->property("count").toInt(), 1);
        QCOMPARE(box(QStringLiteral("callCameraDropdown"))->property("displayText").toString(),
            QStringLiteral("System default camera"));
        QCOMPARE(m_window.textOf(QStringLiteral("deviceStatusText")),
            QStringLiteral("No desktop devices were detected yet. Grant permission first, then refresh."));
        showSection(voiceNotes);
        QCOMPARE(m_window.textOf(QStringLiteral("deviceStatusText")), QStringLiteral("Desktop devices are available."));
    }

    // The keyboard picks the language section; Deutsch, Arabic and
    // Brazilian Portuguese switch every text in place and the page stays on
    // the section; Arabic mirrors the page but not the count line.
    void languageSwitch()
    {
        openSettings();
        loadAllBlocked();

        // Up from the blocked users to the language, Enter shows it.
        QQuickItem *list = m_window.item(QStringLiteral("sectionList"));
        list->forceActiveFocus(Qt::TabFocusReason);
        m_window.key(Qt::Key_Up);
        QTRY_COMPARE(list->property("currentIndex").toInt(), int(language));
        QCOMPARE(pageState()->selectedSection(), int(blockedUsers));
        m_window.key(Qt::Key_Return);
        QTRY_COMPARE(pageState()->selectedSection(), int(language));
        QTRY_VERIFY(m_window.shown(QStringLiteral("languageSection")));
        QCOMPARE(m_window.textOf(QStringLiteral("settingsTitle")), QStringLiteral("Settings"));
        QCOMPARE(m_window.textOf(QStringLiteral("currentLanguageLine")), QStringLiteral("Current Language: English"));
        QVERIFY(m_window.item(QStringLiteral("languageChip_en"))->property("selected").toBool());

        click(QStringLiteral("languageChip_de"));
        QTRY_COMPARE(I18n::instance()->languageCode(), QStringLiteral("de"));
        QTRY_COMPARE(m_window.textOf(QStringLiteral("settingsTitle")), translate(QStringLiteral("settings")));
        QVERIFY(m_window.textOf(QStringLiteral("settingsTitle")) != QStringLiteral("Settings"));
        QVERIFY(m_window.textOf(QStringLiteral("currentLanguageLine")).endsWith(QStringLiteral(": Deutsch")));
        QCOMPARE(pageState()->selectedSection(), int(language));
        QVERIFY(m_window.shown(QStringLiteral("languageSection")));
        QVERIFY(m_window.item(QStringLiteral("languageChip_de"))->property("selected").toBool());

        // Space on the focused Arabic chip.
        QQuickItem *arabic = m_window.item(QStringLiteral("languageChip_ar"));
        arabic->forceActiveFocus(Qt::TabFocusReason);
        m_window.key(Qt::Key_Space);
        QTRY_VERIFY(I18n::instance()->rtl());
        QTRY_COMPARE(m_window.textOf(QStringLiteral("settingsTitle")), translate(QStringLiteral("settings")));
        QCOMPARE(pageState()->selectedSection(), int(language));
        m_window.view->grabWindow();
        QVERIFY(windowRect(m_window.item(QStringLiteral("sectionList"))).left()
            > windowRect(m_window.item(QStringLiteral("settingsContent"))).left());
        saveShot(QStringLiteral("settings-ar-language-switched"));

        // The blocked list in Arabic: the count line still starts at the left.
        showSection(blockedUsers);
        QTRY_VERIFY(m_window.shown(QStringLiteral("blockedCountLine")));
        QQuickItem *countLine = m_window.item(QStringLiteral("blockedCountLine"));
        QCOMPARE(countLine->property("text").toString(), SettingsViewRules::blockedCountLine(23, false));
        QCOMPARE(countLine->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft));
        const QRect line = windowRect(countLine);
        const QRect row = windowRect(m_window.item(QStringLiteral("blockedRow_1004")));
        QVERIFY(qAbs(line.left() - row.left()) <= 1);
        QVERIFY(countLine->property("contentWidth").toReal() < countLine->width() / 2);
        saveShot(QStringLiteral("settings-ar-blocked"));

        showSection(language);
        click(QStringLiteral("languageChip_pt_BR"));
        QTRY_COMPARE(I18n::instance()->languageCode(), QStringLiteral("pt_BR"));
        QTRY_VERIFY(!I18n::instance()->rtl());
        QCOMPARE(pageState()->selectedSection(), int(language));
        QTRY_VERIFY(m_window.item(QStringLiteral("languageChip_pt_BR"))->property("selected").toBool());
        QVERIFY(!m_window.item(QStringLiteral("languageChip_pt"))->property("selected").toBool());
        QVERIFY(
            m_window.textOf(QStringLiteral("currentLanguageLine")).endsWith(QStringLiteral(": Português (Brasil)")));
        QCOMPARE(QSettings(prefsPath(), QSettings::IniFormat).value(QStringLiteral("language_code")).toString(),
            QStringLiteral("pt_BR"));
    }

    // The tile of the section shown changes nothing; leaving the settings and
    // coming back starts at permissions.
    void sectionChoice()
    {
        openSettings();
        showSection(voiceNotes);
        QPointer<QQuickItem> shownContent = content();
        QVERIFY(shownContent);
        QSignalSpy changes(pageState(), &SettingsPageState::selectedSectionChanged);
        click(QStringLiteral("sectionTile_3"));
        flushEvents();
        QCOMPARE(changes.count(), 0);
        QCOMPARE(content(), shownContent.data());

        click(QStringLiteral("navEntry-chats"));
        QTRY_VERIFY(!m_window.item(QStringLiteral("settingsPage")));
        click(QStringLiteral("navEntry-settings"));
        QTRY_VERIFY(pageState());
        QCOMPARE(pageState()->selectedSection(), int(permissions));
        QTRY_VERIFY(m_window.shown(QStringLiteral("permissionsSection")));
        for (const char *name : {"microphonePermissionButton", "cameraPermissionButton", "notificationPermissionButton",
                 "soundSettingsButton"}) {
            QVERIFY2(m_window.enabled(QString::fromLatin1(name)), name);
        }
    }

    // Every section in English and Arabic, light and dark, 1280 and 700 wide.
    void screenshots()
    {
        for (const int width : {1280, 700}) {
            openSettings(width, 860);
            if (width == 1280)
                QVERIFY(m_window.item(QStringLiteral("settingsBody"))->width() >= 760);
            loadAllBlocked();
            for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
                m_window.root->changeThemeMode(theme);
                for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
                    m_window.root->changeLanguage(lang);
                    QTRY_COMPARE(I18n::instance()->languageCode(), lang);
                    for (int section = permissions; section <= callDevices; ++section) {
                        showSection(section);
                        saveShot(QStringLiteral("settings-%1-%2-%3-%4").arg(width).arg(theme, lang).arg(section));
                    }
                }
            }
            m_window.root->changeLanguage(QStringLiteral("en"));
            m_window.root->changeThemeMode(QStringLiteral("light"));
            m_window.close();
        }
    }
};

PARLOHAUS_TEST_ALONE(SettingsViewTest)
#include "SettingsViewTest.moc"
