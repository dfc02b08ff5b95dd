// The messenger window in a real window (Xvfb), with the real root view and
// session controller against the devserver: signing in and out, the columns
// at the widths of the layout table, Ctrl+K and the keyboard, the list's
// paging, the story strip's states, and screenshots in light, dark and Arabic.
#include "FakeStoryStrip.h"
#include "chat/api/ChatApiClient.h"
#include "chat/realtime/RealtimeClient.h"
#include "chat/state/MessageListModel.h"
#include "chat/voice/VoiceNoteRecorder.h"
#include "core/ApiTransport.h"
#include "core/ExternalUrl.h"
#include "i18n/AppTranslations.h"
#include "support/WindowHarness.h"
#include "workspace/ListPager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTime>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Parlohaus_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_CallsPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_StoriesPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

namespace {

const QString kPassword = QStringLiteral("parlohaus-demo");

// A recorder that only records what the workspace asks of it.
class ScriptedRecorder : public VoiceNoteRecorder
{
public:
    int disposed = 0;
    bool running = false;
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QList<VoiceNoteInputDevice> listInputDevices() override { return {}; }
    QCoro::Task<void> start(VoiceNoteRecordingConfig, QString) override
    {
        running = true;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        running = false;
        co_return std::nullopt;
    }
    void dispose() override
    {
        ++disposed;
        running = false;
    }
};

QCoro::Task<DesktopMicrophonePermissionStatus> granted()
{
    co_return DesktopMicrophonePermissionStatus::Granted;
}

QJsonArray activity(bool clear = false)
{
    return DevServer::control(QStringLiteral("activity"), QJsonObject{{"clear", clear}})
        .value(QStringLiteral("entries"))
        .toArray();
}

// Requests of a member to a path, with a query value when given.
int requestsTo(const QJsonArray &entries, const QString &userId, const QString &path, const QString &offset = {})
{
    int n = 0;
    for (const QJsonValue &value : entries) {
        const QJsonObject e = value.toObject();
        if (e.value("kind") == QLatin1String("request") && e.value("user_id").toString() == userId
            && e.value("path").toString() == path
            && (offset.isEmpty() || e.value("query").toObject().value("offset").toString() == offset)) {
            ++n;
        }
    }
    return n;
}

} // namespace

class WorkspaceViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    WindowHarness m_window;
    // Lent to the workspace, so it outlives the window.
    std::unique_ptr<ScriptedRecorder> m_recorder;

    // Whether any item of that name below `root` is visible.
    static bool anyShown(QQuickItem *root, const QString &name)
    {
        if (!root)
            return false;
        if (root->objectName() == name && root->isVisible())
            return true;
        const auto children = root->childItems();
        return std::any_of(children.begin(), children.end(), [&](QQuickItem *c) { return anyShown(c, name); });
    }

    void click(const QString &name) { QVERIFY2(m_window.click(name), qPrintable(name)); }
    void openRoot(int width = 1280, int height = 800)
    {
        QVERIFY(m_window.open(m_dir.filePath(QStringLiteral("prefs.conf")), width, height));
    }
    void signIn(const QString &userName) { QVERIFY(m_window.signIn(userName, kPassword)); }
    void resizeTo(int innerWidth, int height = 800) { QVERIFY(m_window.resizeTo(innerWidth, height)); }
    // Opens a conversation the way a list row does and waits for it.
    void openConversation(const QString &id) { QVERIFY(m_window.openConversation(id)); }

    QStringList listedTitles() const
    {
        QStringList titles;
        const ConversationEntryModel *entries = m_window.workspace()->conversationEntries();
        for (int row = 0; row < entries->rowCount(); ++row)
            titles.append(entries->data(entries->index(row, 0), ConversationEntryModel::TitleRole).toString());
        titles.sort();
        return titles;
    }

    QObject *composerState() const
    {
        return m_window.view->rootObject()->findChild<QObject *>(QStringLiteral("composerState"));
    }

    void saveShot(const QString &name) { QVERIFY(m_window.saveShot(name)); }

    // ---- message bubbles ----

    // Ada's conversation with Bruno: a message of every kind.
    void openBrunoConversation()
    {
        m_window.state()->startOpenConversation(QStringLiteral("1"), QStringLiteral("1002"));
        QTRY_COMPARE(m_window.state()->openConversationIdValue(), QStringLiteral("1"));
        QVERIFY(m_window.settle());
        QTRY_VERIFY(m_window.state()->messageModel()->rowCount() >= 18);
    }

    // The bubble of a message, scrolled into view and laid out.
    QQuickItem *bubbleOf(const QString &messageId)
    {
        const MessageListModel *model = m_window.state()->messageModel();
        int row = -1;
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->data(model->index(i, 0), MessageListModel::MessageIdRole).toString() == messageId)
                row = i;
        }
        if (row < 0)
            return nullptr;
        QQuickItem *list = m_window.item(QStringLiteral("messageList"));
        QQuickItem *bubble = nullptr;
        // A row in the list's cache buffer is made asynchronously: wait until it is there.
        const bool made = QTest::qWaitFor([&] {
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 3 /* Contain */));
            m_window.view->grabWindow(); // lays it out
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, bubble), Q_ARG(int, row));
            return bubble != nullptr;
        });
        return made ? bubble : nullptr;
    }

    static QQuickItem *shownIn(QQuickItem *root, const QString &name)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root->isVisible() ? root : nullptr;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = shownIn(child, name))
                return found;
        }
        return nullptr;
    }

    void clickAt(QQuickItem *target, QPointF local = {-1, -1}, Qt::MouseButton button = Qt::LeftButton)
    {
        if (local.x() < 0)
            local = QPointF(target->width() / 2, target->height() / 2);
        QTest::mouseClick(m_window.view.get(), button, Qt::NoModifier, target->mapToScene(local).toPoint());
    }

    QObject *messageMenu() const { return m_window.openPopup(QStringLiteral("messageMenu")); }
    QRectF sceneRect(QQuickItem *target) const
    {
        return QRectF(target->mapToScene(QPointF(0, 0)), QSizeF(target->width(), target->height()));
    }
    // The menu's panel, in window coordinates.
    QRectF menuRect() const
    {
        QObject *menu = messageMenu();
        return menu ? QRectF(menu->property("x").toReal(), menu->property("y").toReal(),
                   menu->property("width").toReal(), menu->property("height").toReal())
                    : QRectF();
    }
    QQuickItem *menuItem(const QString &name) const
    {
        QObject *menu = messageMenu();
        auto *content = menu ? menu->property("contentItem").value<QQuickItem *>() : nullptr;
        return shownIn(content, name);
    }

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
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // Signing in shows the window with the member's conversations; the app
    // menu's sign-out shows the sign-in screen at once, closes the socket and
    // sends nothing more for that session; the next member sees only theirs.
    void signInAndOut()
    {
        openRoot();
        signIn(QStringLiteral("ada"));
        QVERIFY(!m_window.item(QStringLiteral("homePlaceholder")));
        QTRY_COMPARE(m_window.item(QStringLiteral("conversationList"))->property("count").toInt(), 6);
        QCOMPARE(listedTitles(),
            (QStringList{"Bruno Okafor", "Chiara Ferri", "Dmitri Volkov", "Elif Demir", "Harbour crew",
                QStringLiteral("Parlohaus Café")}));

        // A voice note being recorded when the member signs out.
        m_recorder = std::make_unique<ScriptedRecorder>();
        ScriptedRecorder &recorder = *m_recorder;
        m_window.state()->setVoiceNoteRecorder(&recorder);
        m_window.state()->setMicrophoneAccessRequest(granted);
        QTRY_VERIFY(m_window.state()->hasOpenThread());
        runTask(m_window.state()->toggleVoiceRecording());
        QVERIFY(m_window.state()->recording());

        // Sign out while no refresh is on its way: with the socket live,
        // polling refreshes only in the first seconds of each half minute.
        QTRY_VERIFY(m_window.state()->realtime()->readyToEmit());
        QTRY_VERIFY_WITH_TIMEOUT(
            QTime::currentTime().second() % 30 >= 5 && QTime::currentTime().second() % 30 < 20, waitLimitMs(31000));
        QVERIFY(m_window.settle());
        click(QStringLiteral("appMenuButton"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("appMenu-signout")));
        QPointer<WorkspaceController> ended = m_window.workspace();
        click(QStringLiteral("appMenu-signout"));
        QTRY_COMPARE(m_window.screenName(), QStringLiteral("authScreen"));
        QVERIFY(!ended || ended->disposed());
        QCOMPARE(recorder.disposed, 1);
        QVERIFY(!recorder.running);

        // The next member: her conversations only.
        signIn(QStringLiteral("chiara"));
        ChatApiClient api;
        const ConversationPage hers
            = runTask(api.fetchConversations(QString(), DevServer::sessionFor(QStringLiteral("1003"))));
        QStringList expected;
        for (const ConversationSummary &c : hers.items())
            expected.append(c.name());
        expected.sort();
        QTRY_COMPARE(listedTitles(), expected);
        QVERIFY(!expected.contains(QStringLiteral("Parlohaus Café")));

        // The site saw ada's socket close, and no request of hers after it.
        const QJsonArray log = activity();
        qsizetype closedAt = -1;
        for (qsizetype i = 0; i < log.size(); ++i) {
            const QJsonObject e = log.at(i).toObject();
            if (e.value("kind") == QLatin1String("socket_closed") && e.value("user_id") == QLatin1String("1001"))
                closedAt = i;
        }
        QVERIFY2(closedAt >= 0, "ada's socket did not close");
        for (qsizetype i = closedAt + 1; i < log.size(); ++i) {
            const QJsonObject e = log.at(i).toObject();
            QVERIFY2(e.value("user_id") != QLatin1String("1001"), qPrintable(e.value("path").toString()));
        }
        QVERIFY(requestsTo(log, "1003", "/chat/conversations") > 0);
    }

    // The columns at the widths of the layout table, by objectName and width.
    void columnsAtTheTableWidths()
    {
        openRoot(1732, 900);
        signIn(QStringLiteral("ada"));
        QTRY_VERIFY(m_window.state()->hasOpenThread());
        const auto width = [this](const QString &name) {
            QQuickItem *found = m_window.shown(name);
            return found ? int(found->width()) : 0;
        };

        resizeTo(1700);
        QCOMPARE(width("navRail"), 208);
        QCOMPARE(width("listColumn"), 336);
        QCOMPARE(width("infoPanel"), 304);
        QCOMPARE(width("mainPane"), 1700 - 208 - 336 - 304 - 3);

        resizeTo(1320);
        QCOMPARE(width("navRail"), 208);
        QCOMPARE(width("listColumn"), 312);
        QCOMPARE(width("infoPanel"), 288);
        QCOMPARE(width("mainPane"), 1320 - 208 - 312 - 288 - 3);

        // Below 1320 the panel does not dock: the conversation menu's info
        // entry opens it as a dialog.
        resizeTo(1300);
        QCOMPARE(width("listColumn"), 312);
        QCOMPARE(width("infoPanel"), 0);
        QVERIFY(!m_window.openPopup(QStringLiteral("contactInfoDialog")));
        click(QStringLiteral("conversationMenuButton"));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("conversationMenu")));
        click(QStringLiteral("conversationMenu_0"));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("contactInfoDialog")));
        QVERIFY(m_window.openPopup(QStringLiteral("contactInfoDialog"))->property("width").toDouble() <= 380);
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("contactInfoDialog")));

        resizeTo(1100);
        QCOMPARE(width("navRail"), 72);
        QCOMPARE(width("listColumn"), 288);
        QCOMPARE(width("infoPanel"), 0);
        QVERIFY(anyShown(
            m_window.item(QStringLiteral("navEntry-chats")), QStringLiteral("navBadge"))); // on the compact icon

        // One pane: the open conversation alone, with its back control.
        resizeTo(900);
        QCOMPARE(width("listColumn"), 0);
        QCOMPARE(width("mainPane"), 900 - 72 - 1);
        click(QStringLiteral("paneBackButton"));
        QTRY_COMPARE(width("listColumn"), 900 - 72 - 1);
        QCOMPARE(width("mainPane"), 0);

        // Calls: the recent-calls column from 980 px.
        click(QStringLiteral("navEntry-calls"));
        QTRY_COMPARE(m_window.state()->section(), 1);
        resizeTo(970);
        QCOMPARE(width("listColumn"), 0);
        // The call history is the section's main pane.
        QTRY_VERIFY(m_window.shown(QStringLiteral("callHistoryPanel")));
        QTRY_COMPARE(m_window.item(QStringLiteral("callHistoryList"))->property("count").toInt(), 4);
        resizeTo(990);
        QCOMPARE(width("listColumn"), 288);
        QVERIFY(m_window.shown(QStringLiteral("recentCallsColumn")));
        QCOMPARE(m_window.item(QStringLiteral("recentCallsList"))->property("count").toInt(), 4);

        // Settings and help: the rail and the section's page.
        for (const char *section : {"navEntry-settings", "navEntry-help_support"}) {
            click(QString::fromLatin1(section));
            QTRY_COMPARE(width("listColumn"), 0);
            QCOMPARE(width("mainPane"), 990 - 72 - 1);
            QVERIFY(m_window.shown(QStringLiteral("sectionPlaceholder")));
        }

        // Nothing selected in a narrow window: the list over the rest, even
        // though the list was not asked for.
        click(QStringLiteral("navEntry-chats"));
        resizeTo(900);
        m_window.state()->setListRequested(false);
        m_window.workspace()->setSearchText(QStringLiteral("no such conversation"));
        m_window.workspace()->submitSearch();
        QTRY_VERIFY(m_window.settle() && m_window.state()->openConversationIdValue().isEmpty()
            && !m_window.state()->hasOpenThread());
        QVERIFY(!m_window.state()->listRequested());
        QCOMPARE(width("listColumn"), 900 - 72 - 1);
        QVERIFY(m_window.shown(QStringLiteral("listEmpty")));
    }

    // Ctrl+K (and Meta+K) from settings: chats, "All", and the search field,
    // before any click; then the keyboard moves through the list.
    void searchShortcutAndKeyboard()
    {
        openRoot();
        signIn(QStringLiteral("ada"));
        click(QStringLiteral("filterTab-2"));
        QTRY_COMPARE(m_window.state()->conversationFilter(), 2);

        for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::MetaModifier}) {
            click(QStringLiteral("navEntry-settings"));
            QTRY_COMPARE(m_window.state()->section(), 3);
            m_window.state()->setConversationFilter(2);
            m_window.key(Qt::Key_K, modifier);
            QTRY_COMPARE(m_window.state()->section(), 0);
            QCOMPARE(m_window.state()->conversationFilter(), 0);
            QTRY_VERIFY(m_window.item(QStringLiteral("searchField"))->hasActiveFocus());
        }

        // Down into the list, Down again, Enter opens that conversation.
        m_window.key(Qt::Key_Down);
        QQuickItem *list = m_window.item(QStringLiteral("conversationList"));
        QTRY_VERIFY(list->hasActiveFocus());
        QCOMPARE(list->property("currentIndex").toInt(), 0);
        m_window.key(Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        const QString second = m_window.workspace()->conversationEntries()->conversationIdAt(1);
        m_window.key(Qt::Key_Return);
        QTRY_COMPARE(m_window.state()->openConversationIdValue(), second);
        QTRY_COMPARE(m_window.state()->selectedEntryKey(), QStringLiteral("c:") + second);
        // Up from the first row goes back to the field.
        m_window.key(Qt::Key_Up);
        m_window.key(Qt::Key_Up);
        QTRY_VERIFY(m_window.item(QStringLiteral("searchField"))->hasActiveFocus());

        // Escape closes the app menu.
        click(QStringLiteral("appMenuButton"));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("appMenu")));
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("appMenu")));
    }

    // A failed first load shows its text in the list's error state; a
    // refresh brings the list.
    void listErrorState()
    {
        // No realtime connection, so no refresh follows the load at once
        // (polling refreshes after its interval).
        DevServer::control(QStringLiteral("realtime"), QJsonObject{{"disabled", true}});
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/chat/conversations"}, {"status", 500}, {"count", 1},
                {"body", QJsonObject{{"status", "error"}, {"message", "The list is resting."}}}});
        openRoot();
        QVERIFY(runTask(m_window.controller->signIn(QStringLiteral("ada"), kPassword, false)));
        QTRY_COMPARE(m_window.screenName(), QStringLiteral("homeShell"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("listError")));
        QVERIFY(!m_window.shown(QStringLiteral("listSpinner")));
        QCOMPARE(findItem(m_window.item(QStringLiteral("listError")), QStringLiteral("emptyStateTitle"))
                     ->property("text")
                     .toString(),
            QStringLiteral("Unable to load conversations"));
        QCOMPARE(findItem(m_window.item(QStringLiteral("listError")), QStringLiteral("emptyStateSubtitle"))
                     ->property("text")
                     .toString(),
            QStringLiteral("The list is resting."));
        click(QStringLiteral("refreshButton"));
        QTRY_COMPARE(m_window.item(QStringLiteral("conversationList"))->property("count").toInt(), 6);
        QVERIFY(!m_window.shown(QStringLiteral("listError")));
    }

    // A short list pulls the next pages at once; a failed page is not asked
    // for again until the list reloads.
    void pagingFollowsShortLists()
    {
        DevServer::control(QStringLiteral("chat/generate"), QJsonObject{{"user_id", "1001"}, {"count", 50}});
        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        QCOMPARE(m_window.state()->conversations().size(), 20);
        QVERIFY(m_window.state()->conversationsHasMore());
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "offset=20"}, {"status", 500}, {"count", 1},
                {"body", QJsonObject{{"status", "error"}, {"message", "Injected page failure."}}}});
        activity(true);

        // "Unread" keeps one row: the list does not scroll, so it pages.
        click(QStringLiteral("filterTab-1"));
        QTRY_COMPARE(requestsTo(activity(), "1001", "/chat/conversations", "20"), 1);
        QTRY_VERIFY(!m_window.state()->loadingMoreConversations());
        QCOMPARE(m_window.state()->statusTextValue(), QStringLiteral("Injected page failure."));
        QCOMPARE(m_window.state()->conversations().size(), 20);

        // More frames and a refresh of the first page later, it was still
        // asked once.
        click(QStringLiteral("filterTab-2"));
        click(QStringLiteral("filterTab-1"));
        const int firstPages = requestsTo(activity(), "1001", "/chat/conversations");
        m_window.state()->startRefresh();
        QTRY_VERIFY(requestsTo(activity(), "1001", "/chat/conversations") > firstPages);
        QVERIFY(m_window.settle());
        QCOMPARE(requestsTo(activity(), "1001", "/chat/conversations", "20"), 1);
        auto *pager = m_window.view->rootObject()->findChild<ListPager *>(QStringLiteral("listPager"));
        QVERIFY(pager && pager->stalled());

        // A reload starts afresh and pages through to the end.
        click(QStringLiteral("refreshButton"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_window.state()->conversationsHasMore() && m_window.state()->conversations().size() == 56,
            waitLimitMs(15000));
        QCOMPARE(requestsTo(activity(), "1001", "/chat/conversations", "20"), 2);
        QCOMPARE(requestsTo(activity(), "1001", "/chat/conversations", "40"), 1);
    }

    // The story strip with a stories source the test drives.
    void storyStripStates()
    {
        openRoot(1280, 900);
        signIn(QStringLiteral("ada"));
        // Without a stories source: the own tile alone, its actions disabled.
        m_window.state()->setStoryStrip(nullptr);
        QTRY_VERIFY(!m_window.item(QStringLiteral("storyTile-0")));
        QVERIFY(m_window.shown(QStringLiteral("ownStoryTile")));
        QVERIFY(!m_window.item(QStringLiteral("ownStoryTile"))->isEnabled());
        QVERIFY(!m_window.item(QStringLiteral("storiesViewAll"))->isEnabled());

        FakeStoryStrip strip;
        m_window.state()->setStoryStrip(&strip);
        const auto count = [this](const QString &name) {
            int n = 0;
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
                if (at->objectName() == name && at->isVisible())
                    ++n;
                for (QQuickItem *child : at->childItems())
                    walk(child);
            };
            walk(m_window.item(QStringLiteral("storyStrip")));
            return n;
        };

        // First load: the own tile and three placeholders, no error line.
        strip.show({}, true, std::nullopt, false);
        QTRY_COMPARE(count("storyLoadingTile"), 3);
        QVERIFY(m_window.shown(QStringLiteral("ownStoryTile")));
        QVERIFY(!m_window.shown(QStringLiteral("storiesError")));

        // A failed load: the own tile and the error line; view all still works.
        strip.show({}, false, QStringLiteral("Stories are unavailable."), false);
        QTRY_COMPARE(count("storyLoadingTile"), 0);
        QTRY_VERIFY(m_window.shown(QStringLiteral("storiesError")));
        QCOMPARE(m_window.item(QStringLiteral("storiesError"))->property("text").toString(),
            QStringLiteral("Stories are unavailable."));
        click(QStringLiteral("storiesViewAll"));
        QCOMPARE(strip.storiesOpened, 1);
        click(QStringLiteral("ownStoryTile"));
        QCOMPARE(strip.composerOpened, 1);

        // Stories: the member's own reads "My story" on the muted ring even
        // with unviewed items; another's unviewed one is bright; has-my-story
        // turns the own ring green.
        strip.show({{QStringLiteral("Ada Lindqvist"), QString(), true, true},
                       {QStringLiteral("Bruno Okafor"), QString(), false, true},
                       {QStringLiteral("Chiara Ferri"), QString(), false, false}},
            false, std::nullopt, true);
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyTile-2")));
        // Laid out in a row.
        QTRY_VERIFY(
            m_window.item(QStringLiteral("storyTile-2"))->x() > m_window.item(QStringLiteral("storyTile-1"))->x()
            && m_window.item(QStringLiteral("storyTile-1"))->x() > m_window.item(QStringLiteral("storyTile-0"))->x());
        QVERIFY(!m_window.shown(QStringLiteral("storiesError")));
        const auto ring = [this](const QString &tile) {
            return findItem(m_window.item(tile), QStringLiteral("storyRing"))->property("startColor").value<QColor>();
        };
        const auto label = [this](const QString &tile) {
            return findItem(m_window.item(tile), QStringLiteral("storyLabel"))->property("text").toString();
        };
        QCOMPARE(label("storyTile-0"), QStringLiteral("My story"));
        QCOMPARE(label("storyTile-1"), QStringLiteral("Bruno Okafor"));
        QCOMPARE(ring("storyTile-0"), ring("storyTile-2")); // both muted
        QVERIFY(ring("storyTile-2") != QColor(0xFF, 0x4F, 0xA3));
        QCOMPARE(ring("storyTile-1"), QColor(0xFF, 0x4F, 0xA3));
        QCOMPARE(findItem(m_window.item(QStringLiteral("ownStoryTile")), QStringLiteral("ownStoryRing"))
                     ->property("startColor")
                     .value<QColor>(),
            QColor(0x22, 0xC5, 0x5E));
        click(QStringLiteral("storyTile-1"));
        QCOMPARE(strip.viewerRows, QList<int>{1});

        // The strip needs more than 520 px inside the sidebar's padding.
        resizeTo(1248, 582);
        QTRY_VERIFY(!m_window.shown(QStringLiteral("storyStrip")));
        resizeTo(1248, 583);
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyStrip")));
        // Contacts: no strip.
        click(QStringLiteral("navEntry-contacts"));
        QTRY_VERIFY(!m_window.shown(QStringLiteral("storyStrip")));
        m_window.state()->setStoryStrip(nullptr);
    }

    // Opening a direct, a group, a blocked and a cannot-send conversation
    // shows the header's states, the banners and the composer's enabling.
    void paneHeaderStates()
    {
        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        openConversation(QStringLiteral("1"));
        QCOMPARE(m_window.item(QStringLiteral("paneTitle"))->property("plainText").toString(),
            QStringLiteral("Bruno Okafor"));
        QCOMPARE(m_window.textOf(QStringLiteral("paneStatus")), QStringLiteral("Online"));
        QVERIFY(m_window.shown(QStringLiteral("panePresenceDot")));
        QVERIFY(m_window.shown(QStringLiteral("pinnedBar")));
        QCOMPARE(m_window.textOf(QStringLiteral("seenLine")), QStringLiteral("Seen by Bruno"));
        // The calls subsystem is set: the call buttons are enabled.
        QVERIFY(m_window.enabled(QStringLiteral("paneAudioCallButton")));
        QVERIFY(m_window.enabled(QStringLiteral("panePinButton")));
        QVERIFY(m_window.enabled(QStringLiteral("composerField")));
        // The newest message is at the bottom, in view.
        QTRY_VERIFY(m_window.item(QStringLiteral("messageList"))->property("atYEnd").toBool());

        openConversation(QStringLiteral("3"));
        QCOMPARE(m_window.textOf(QStringLiteral("paneStatus")), QStringLiteral("Bruno is typing…"));
        QVERIFY(!m_window.shown(QStringLiteral("panePresenceDot")));
        QVERIFY(!m_window.shown(QStringLiteral("pinnedBar")));
        QCOMPARE(m_window.textOf(QStringLiteral("seenLine")), QStringLiteral("Seen by Bruno, Chiara"));

        openConversation(QStringLiteral("5"));
        QCOMPARE(m_window.item(QStringLiteral("composerField"))->property("placeholderText").toString(),
            QStringLiteral("You blocked this user. Unblock them to send messages."));
        QVERIFY(!m_window.enabled(QStringLiteral("composerField")));
        QVERIFY(!m_window.enabled(QStringLiteral("composerSendButton")));
        QVERIFY(!m_window.enabled(QStringLiteral("composerEmojiButton")));
        QVERIFY(m_window.enabled(QStringLiteral("panePinButton")));

        openConversation(QStringLiteral("6"));
        QVERIFY(!m_window.enabled(QStringLiteral("composerField")));
        QVERIFY(m_window.enabled(QStringLiteral("composerSendButton")));
        QVERIFY(m_window.enabled(QStringLiteral("composerAttachButton")));

        // Reply and edit banners, and their close buttons.
        openConversation(QStringLiteral("1"));
        const ChatMessage mine = m_window.state()->openThread()->messages().last();
        m_window.state()->chooseReply(mine);
        QTRY_VERIFY(m_window.shown(QStringLiteral("replyBar")));
        click(QStringLiteral("replyBarClose"));
        QTRY_VERIFY(!m_window.state()->hasReplyTarget());
        m_window.state()->startEditing(mine);
        QTRY_VERIFY(m_window.shown(QStringLiteral("editingBanner")));
        QCOMPARE(m_window.item(QStringLiteral("composerField"))->property("placeholderText").toString(),
            QStringLiteral("Edit your message"));
        click(QStringLiteral("editingBannerClose"));
        QTRY_VERIFY(!m_window.state()->hasEditTarget());
        QVERIFY(m_window.state()->composerText().isEmpty());

        // Narrow: the header drops its pin and call buttons below 440 px.
        m_window.view->resize(500, 800);
        QTRY_VERIFY(m_window.workspace()->innerWidth() < 500);
        m_window.view->grabWindow();
        const double headerWidth = m_window.item(QStringLiteral("paneHeader"))->width() - 40;
        QVERIFY(headerWidth < 440);
        QTRY_VERIFY(!m_window.shown(QStringLiteral("panePinButton")));
        QVERIFY(!m_window.shown(QStringLiteral("paneVideoCallButton")));
        QCOMPARE(bool(m_window.shown(QStringLiteral("paneAvatar"))), headerWidth >= 340);
        QVERIFY(m_window.shown(QStringLiteral("conversationMenuButton")));
    }

    // The menu's pin, archive and delete reach the devserver with their
    // spinners; a refusal shows its text under the composer and the menu
    // works again.
    void conversationMenuRoundTrips()
    {
        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        openConversation(QStringLiteral("2"));
        const bool pinned = m_window.state()->openThread()->isPinned();

        DevServer::control(QStringLiteral("next"), QJsonObject{{"match", "/chat/conversation/2/"}, {"delayMs", 600}});
        click(QStringLiteral("conversationMenuButton"));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("conversationMenu")));
        click(QStringLiteral("conversationMenu_1"));
        QTRY_VERIFY(m_window.state()->pinning());
        click(QStringLiteral("conversationMenuButton"));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("conversationMenu")));
        m_window.view->grabWindow();
        QVERIFY(m_window.shown(QStringLiteral("conversationMenuSpinner_1")));
        QVERIFY(!m_window.enabled(QStringLiteral("conversationMenu_2")));
        QVERIFY(!m_window.enabled(QStringLiteral("conversationMenu_3")));
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(!m_window.state()->pinning());
        QTRY_COMPARE(m_window.state()->openThread()->isPinned(), !pinned);

        click(QStringLiteral("conversationMenuButton"));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("conversationMenu")));
        click(QStringLiteral("conversationMenu_2"));
        QTRY_VERIFY(!m_window.state()->archiving());
        QTRY_VERIFY(m_window.state()->openThread()->isArchived());

        // Refused: the error line shows the server's text; the menu is usable again.
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/chat/conversation/2"}, {"status", 500},
                {"body", QJsonObject{{"status", "error"}, {"message", "Delete refused by the site."}}}});
        click(QStringLiteral("conversationMenuButton"));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("conversationMenu")));
        click(QStringLiteral("conversationMenu_3"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("confirmAccept")));
        click(QStringLiteral("confirmAccept"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("paneErrorLine")));
        QTRY_COMPARE(m_window.textOf(QStringLiteral("paneErrorLine")), QStringLiteral("Delete refused by the site."));
        QTRY_VERIFY(!m_window.state()->deletingConversation());
        click(QStringLiteral("conversationMenuButton"));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("conversationMenu")));
        m_window.view->grabWindow();
        QVERIFY(m_window.enabled(QStringLiteral("conversationMenu_2")));

        // Asked again, the delete goes through.
        click(QStringLiteral("conversationMenu_3"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("confirmAccept")));
        click(QStringLiteral("confirmAccept"));
        QTRY_VERIFY(!m_window.state()->deletingConversation());
        QTRY_VERIFY(!listedTitles().contains(QStringLiteral("Chiara Ferri")));
    }

    // The panel opens on the Emoji tab; an emoji lands at the caret and the
    // next one after it; Escape closes the panel and keeps the field; Enter sends.
    void composerPanelAndKeys()
    {
        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        openConversation(QStringLiteral("1"));
        click(QStringLiteral("composerField"));
        m_window.typeText(QStringLiteral("ab"));
        QTRY_COMPARE(m_window.state()->composerText(), QStringLiteral("ab"));
        m_window.key(Qt::Key_Left);

        click(QStringLiteral("composerEmojiButton"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("emojiPicker")));
        click(QStringLiteral("pickerTab_1"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("stickerGrid")));
        click(QStringLiteral("composerEmojiButton"));
        QTRY_VERIFY(!m_window.shown(QStringLiteral("emojiPicker")));
        click(QStringLiteral("composerEmojiButton"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("emojiPicker")));
        QCOMPARE(composerState()->property("pickerTab").toInt(), 0);
        // Recent is empty at first.
        click(QStringLiteral("emojiCategory_1"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("emojiCell_0")));
        click(QStringLiteral("emojiCell_0"));
        QTRY_COMPARE(m_window.state()->composerText(), QStringLiteral("a😀b"));
        click(QStringLiteral("emojiCell_1"));
        QTRY_COMPARE(m_window.state()->composerText(), QStringLiteral("a😀😃b"));
        QCOMPARE(m_window.workspace()->recentEmoji().first(), QStringLiteral("😃"));

        // Keyboard: the grid moves with the arrows and Enter chooses.
        m_window.item(QStringLiteral("emojiGrid"))->forceActiveFocus();
        m_window.key(Qt::Key_Right);
        m_window.key(Qt::Key_Return);
        QTRY_VERIFY(m_window.state()->composerText().size() > QStringLiteral("a😀😃b").size());
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(!m_window.shown(QStringLiteral("emojiPicker")));
        QTRY_VERIFY(m_window.item(QStringLiteral("composerField"))->hasActiveFocus());

        // Enter sends what the field holds.
        const QString text = m_window.state()->composerText();
        m_window.key(Qt::Key_Return);
        QTRY_VERIFY(m_window.state()->composerText().isEmpty());
        QTRY_VERIFY(!m_window.state()->sending());
        QTRY_COMPARE(m_window.state()->openThread()->messages().last().text(), text);

        // Escape closes the attach menu and the conversation menu, and the
        // field has the focus again.
        const std::pair<const char *, const char *> menus[]
            = {{"composerAttachButton", "composerAttachMenu"}, {"conversationMenuButton", "conversationMenu"}};
        for (const auto &[button, menu] : menus) {
            click(QString::fromLatin1(button));
            QTRY_VERIFY2(m_window.openPopup(QString::fromLatin1(menu)), menu);
            m_window.key(Qt::Key_Escape);
            QTRY_VERIFY2(!m_window.openPopup(QString::fromLatin1(menu)), menu);
            QTRY_VERIFY2(m_window.item(QStringLiteral("composerField"))->hasActiveFocus(), menu);
        }
    }

    // A sticker and a GIF address reach the devserver and the second member's
    // socket; "Choose GIF" lists the library and sends the chosen one.
    void stickersAndGifsReachThePeer()
    {
        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        openConversation(QStringLiteral("1"));
        ChatApiClient peerApi;
        RealtimeClient peer(peerApi.transport());
        QList<RealtimeEvent> events;
        connect(&peer, &RealtimeClient::realtimeEvent, this, [&events](const RealtimeEvent &e) { events.append(e); });
        peer.connect(DevServer::sessionFor(QStringLiteral("1002")));
        QTRY_VERIFY_WITH_TIMEOUT(peer.readyToEmit(), waitLimitMs(10000));
        const auto received = [&events](const QString &key) {
            for (const RealtimeEvent &e : std::as_const(events)) {
                const QJsonObject message = e.payload().value("message").toObject();
                if (e.name() == QLatin1String("event_server_new_message") && !message.value(key).toString().isEmpty())
                    return message.value(key).toString();
            }
            return QString();
        };

        click(QStringLiteral("composerEmojiButton"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("emojiPicker")));
        click(QStringLiteral("pickerTab_1"));
        click(QStringLiteral("stickerPackChip_3"));
        QTRY_COMPARE(composerState()->property("selectedPackSlug").toString(), QStringLiteral("signals"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("stickerTile_0")));
        QVERIFY(!m_window.item(QStringLiteral("stickerTile_2")));
        click(QStringLiteral("stickerTile_0"));
        QTRY_VERIFY(!m_window.shown(QStringLiteral("emojiPicker")));
        QTRY_VERIFY_WITH_TIMEOUT(received("sticker").endsWith("/media/stickers/flag.svg?v=2"), waitLimitMs(10000));

        QTRY_VERIFY(!m_window.state()->sending());
        click(QStringLiteral("composerEmojiButton"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("emojiPicker")));
        click(QStringLiteral("pickerTab_2"));
        click(QStringLiteral("gifUrlFieldInput"));
        const QString gif = DevServer::origin() + QStringLiteral("/media/gifs/waves.gif");
        m_window.typeText(gif);
        m_window.key(Qt::Key_Return);
        QTRY_VERIFY(!m_window.shown(QStringLiteral("emojiPicker")));
        QTRY_VERIFY_WITH_TIMEOUT(received("gif") == gif || received("image") == gif, waitLimitMs(10000));
        QTRY_VERIFY(composerState()->property("gifUrl").toString().isEmpty());

        // "Choose GIF": the library opens with its search focused; three
        // quick keystrokes make one search.
        QTRY_VERIFY(!m_window.state()->sending());
        DevServer::control(QStringLiteral("chat/requests"), QJsonObject{{"clear", true}});
        click(QStringLiteral("composerEmojiButton"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("emojiPicker")));
        click(QStringLiteral("pickerTab_2"));
        click(QStringLiteral("chooseGifButton"));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("mediaLibraryPicker")));
        QTRY_VERIFY(m_window.item(QStringLiteral("mediaLibrarySearch"))->hasActiveFocus());
        QTRY_COMPARE(m_window.item(QStringLiteral("mediaLibraryList"))->property("count").toInt(), 2);
        m_window.typeText(QStringLiteral("sea"));
        QTRY_COMPARE(m_window.item(QStringLiteral("mediaLibraryList"))->property("count").toInt(), 1);
        int searches = 0;
        for (const QJsonValue &r : DevServer::control(QStringLiteral("chat/requests")).value("requests").toArray()) {
            if (r.toObject().value("path").toString() == QLatin1String("/chat/gifs"))
                ++searches;
        }
        QCOMPARE(searches, 2); // the first list, then one for "sea"
        saveShot(QStringLiteral("pane-gif-library"));
        events.clear();
        m_window.key(Qt::Key_Down);
        m_window.key(Qt::Key_Return);
        QTRY_VERIFY(!m_window.openPopup(QStringLiteral("mediaLibraryPicker")));
        QTRY_VERIFY_WITH_TIMEOUT(received("gif").endsWith("/media/gifs/waves.gif"), waitLimitMs(10000));
        peer.dispose();
    }

    // The pane in light, dark and Arabic, with the panel open.
    void paneScreenshots()
    {
        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        m_window.root->changeThemeMode(QStringLiteral("light"));
        openConversation(QStringLiteral("3"));
        saveShot(QStringLiteral("pane-group-en-light"));
        click(QStringLiteral("composerEmojiButton"));
        click(QStringLiteral("emojiCategory_1"));
        saveShot(QStringLiteral("pane-emoji-en-light"));
        click(QStringLiteral("pickerTab_1"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("stickerTile_0")));
        m_window.root->changeThemeMode(QStringLiteral("dark"));
        saveShot(QStringLiteral("pane-stickers-en-dark"));
        m_window.key(Qt::Key_Escape);
        openConversation(QStringLiteral("1"));
        m_window.root->changeLanguage(QStringLiteral("ar"));
        saveShot(QStringLiteral("pane-direct-ar-dark"));
        m_window.root->changeThemeMode(QStringLiteral("light"));
        // The composer mirrors: the send button sits at the left.
        m_window.view->grabWindow();
        QTRY_VERIFY(m_window.item(QStringLiteral("composerSendButton"))->mapToScene(QPointF(0, 0)).x()
            < m_window.item(QStringLiteral("composerField"))->mapToScene(QPointF(0, 0)).x());
        saveShot(QStringLiteral("pane-direct-ar-light"));
    }

    // The window composes the stories: the strip holds the site's stories,
    // and without the layered composer the own tile opens the simple
    // create-story dialog, which Escape closes.
    void storiesFromTheSite()
    {
        DevServer::control(QStringLiteral("capabilities"), QJsonObject{{"native", false}});
        openRoot(1280, 900);
        signIn(QStringLiteral("ada"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyTile-3")));
        QVERIFY(!m_window.item(QStringLiteral("storyTile-4")));
        QVERIFY(m_window.item(QStringLiteral("ownStoryTile"))->isEnabled());
        click(QStringLiteral("ownStoryTile"));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("createStoryDialog")));
        QCOMPARE(m_window.workspace()->openModalCount(), 1);
        saveShot(QStringLiteral("workspace-create-story"));
        m_window.key(Qt::Key_Escape);
        QTRY_COMPARE(m_window.workspace()->openModalCount(), 0);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("createStoryDialog")));
    }

    // The window in light, dark and Arabic; Arabic mirrors it.
    void screenshots()
    {
        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        m_window.root->changeThemeMode(QStringLiteral("light"));
        saveShot(QStringLiteral("workspace-1280-en-light"));
        // The other widths of the layout table.
        for (const int width : {1700, 1320, 1100, 990, 900}) {
            resizeTo(width);
            if (width == 990)
                click(QStringLiteral("navEntry-calls"));
            saveShot(QStringLiteral("workspace-%1-en-light").arg(width));
        }
        click(QStringLiteral("navEntry-chats"));

        resizeTo(1248);
        m_window.root->changeThemeMode(QStringLiteral("dark"));
        QTRY_VERIFY(m_window.workspace()->property("themeMode").toString() == QLatin1String("dark"));
        saveShot(QStringLiteral("workspace-1280-en-dark"));
        click(QStringLiteral("appMenuButton"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("appMenu-signout")));
        saveShot(QStringLiteral("workspace-1280-en-dark-menu"));
        m_window.key(Qt::Key_Escape);

        m_window.root->changeLanguage(QStringLiteral("ar"));
        m_window.root->changeThemeMode(QStringLiteral("light"));
        QTRY_VERIFY(m_window.item(QStringLiteral("navRail"))->mapToScene(QPointF(0, 0)).x() > 1000);
        // The badge sits at the entry's end: left of its label, right to left.
        QQuickItem *badge = nullptr;
        for (QQuickItem *candidate : m_window.item(QStringLiteral("navEntry-chats"))->childItems()) {
            if (candidate->objectName() == QLatin1String("navBadge") && candidate->isVisible())
                badge = candidate;
        }
        QVERIFY(badge);
        QVERIFY(badge->mapToScene(QPointF(0, 0)).x()
            < findItem(m_window.item(QStringLiteral("navEntry-chats")), QStringLiteral("navEntryLabel"))
                  ->mapToScene(QPointF(0, 0))
                  .x());
        saveShot(QStringLiteral("workspace-1280-ar-light"));
        m_window.root->changeThemeMode(QStringLiteral("dark"));
        saveShot(QStringLiteral("workspace-1280-ar-dark"));
    }

    // Every kind of message in its bubble, each part by its name; the hostile
    // body shows its text without image, script or handler.
    void bubblesShowEveryKind_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::newRow("text") << "101" << QStringList{"senderName", "messageBody", "bubbleMenuButton", "messageTime"}
                              << QStringList{"ownMark", "reactionPill", "editedMark"};
        QTest::newRow("own html") << "102" << QStringList{"messageBody", "ownMark"} << QStringList{"senderName"};
        QTest::newRow("photo with reactions")
            << "103" << QStringList{"photoTile", "reactionPill"} << QStringList{"messageBody"};
        QTest::newRow("video with text") << "104" << QStringList{"videoCard", "messageBody"} << QStringList{};
        QTest::newRow("voice note") << "105" << QStringList{"voiceNoteCard"} << QStringList{"messageBody"};
        QTest::newRow("sticker") << "106" << QStringList{"stickerBubble"} << QStringList{"messageBody"};
        QTest::newRow("file") << "107" << QStringList{"fileCard"} << QStringList{"messageBody"};
        QTest::newRow("native photos") << "109" << QStringList{"attachment-photo", "messageBody"}
                                       << QStringList{"photoTile-own"};
        QTest::newRow("story reaction") << "111" << QStringList{"storyReferenceCard", "storyHeading"} << QStringList{};
        QTest::newRow("story reply") << "112" << QStringList{"storyReferenceCard", "storyVideoMark"} << QStringList{};
        QTest::newRow("call") << "113" << QStringList{"callRow", "callRowTitle"} << QStringList{};
        QTest::newRow("reply quote") << "114" << QStringList{"replyQuote", "replyQuoteBar"} << QStringList{};
        QTest::newRow("hostile html") << "115" << QStringList{"messageBody", "replyQuote"} << QStringList{};
        QTest::newRow("edited, a plain less-than")
            << "116" << QStringList{"editedMark", "messageBody"} << QStringList{};
        QTest::newRow("locked") << "117" << QStringList{"lockedRow"}
                                << QStringList{"photoTile", "replyQuote", "fileCard"};
    }
    void bubblesShowEveryKind()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        openBrunoConversation();
        QQuickItem *bubble = bubbleOf(id);
        QVERIFY(bubble);
        for (const QString &name : shown)
            QVERIFY2(shownIn(bubble, name), qPrintable(name));
        for (const QString &name : hidden)
            QVERIFY2(!shownIn(bubble, name), qPrintable(name));

        QQuickItem *body = shownIn(bubble, QStringLiteral("messageBody"));
        const QString html = body ? body->property("text").toString() : QString();
        if (id == QLatin1String("115")) {
            for (const char *word : {"<img", "script", "alert", "onclick", "onmouseover", "javascript", "display"})
                QVERIFY2(!html.contains(QLatin1String(word), Qt::CaseInsensitive), word);
            QVERIFY(html.contains(QLatin1String("<a href=\"https://parlohaus.test/boats\">")));
        }
        if (id == QLatin1String("116"))
            QVERIFY2(html.contains(QLatin1String("if a &lt; b then c")), qPrintable(html));
        if (id == QLatin1String("103"))
            QCOMPARE(findItem(bubble, QStringLiteral("reactionPillCount"))->property("text").toString(),
                QStringLiteral("3"));
    }

    // A click on a photo opens it over the window; Escape, the close button
    // and a click beside the photo close it.
    void lightboxOpensAndCloses()
    {
        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        openBrunoConversation();
        QQuickItem *tile = shownIn(bubbleOf(QStringLiteral("103")), QStringLiteral("photoTile"));
        QVERIFY(tile);
        // The box belongs to its tile and goes when it has closed.
        const auto lightboxOf = [](QQuickItem *owner) {
            QObject *box = owner->findChild<QObject *>(QStringLiteral("photoLightbox"));
            return box && box->property("opened").toBool() ? box : nullptr;
        };
        const auto goneFrom
            = [](QQuickItem *owner) { return !owner->findChild<QObject *>(QStringLiteral("photoLightbox")); };
        clickAt(tile);
        QTRY_VERIFY(lightboxOf(tile));
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(goneFrom(tile));

        clickAt(tile);
        QTRY_VERIFY(lightboxOf(tile));
        QTRY_VERIFY(m_window.shown(QStringLiteral("lightboxClose")));
        click(QStringLiteral("lightboxClose"));
        QTRY_VERIFY(goneFrom(tile));

        // A press on the barrier beside the photo closes the box; one on the
        // photo keeps it. The attachment's address has no host: it is the site's,
        // and the tile and the box both load it.
        QQuickItem *attachment = shownIn(bubbleOf(QStringLiteral("109")), QStringLiteral("photoTile"));
        QVERIFY(attachment);
        QTRY_COMPARE(shownIn(attachment, QStringLiteral("photoTileImage"))->property("status").toInt(), 1 /* Ready */);
        clickAt(attachment);
        QTRY_VERIFY(lightboxOf(attachment));
        auto *photo = attachment->findChild<QQuickItem *>(QStringLiteral("lightboxImage"));
        QVERIFY(photo);
        QTRY_COMPARE(photo->property("status").toInt(), 1 /* Ready */);
        const qreal painted = photo->property("paintedWidth").toReal();
        QVERIFY2(painted < m_window.view->width() - 40, "the photo leaves a barrier beside it");
        const int beside = int((m_window.view->width() - painted) / 4);
        QTest::mouseClick(
            m_window.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(beside, m_window.view->height() / 2));
        QTRY_VERIFY(goneFrom(attachment));
        clickAt(attachment);
        QTRY_VERIFY(lightboxOf(attachment));
        QTest::mouseClick(m_window.view.get(), Qt::LeftButton, Qt::NoModifier,
            QPoint(m_window.view->width() / 2, m_window.view->height() / 2));
        QVERIFY(lightboxOf(attachment));
        // The press stays in the box: the photo below it opens no second one.
        QCOMPARE(attachment->findChildren<QObject *>(QStringLiteral("photoLightbox")).size(), 1);
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(goneFrom(attachment));
    }

    // Right click, the meta row's button, the pill and the Menu key open the
    // menu inside the window: above the anchor where there is room, below
    // it near the top. Escape and a click outside close it without a choice.
    void menuOpensInsideTheWindow()
    {
        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        openBrunoConversation();
        const QRectF window(0, 0, m_window.view->width(), m_window.view->height());

        QQuickItem *bubble = shownIn(bubbleOf(QStringLiteral("118")), QStringLiteral("bubble"));
        QVERIFY(bubble);
        clickAt(bubble, QPointF(10, 10), Qt::RightButton);
        QTRY_VERIFY(messageMenu());
        QTRY_VERIFY(window.contains(menuRect()));
        QVERIFY(menuRect().bottom() <= bubble->mapToScene(QPointF(10, 10)).y());
        QVERIFY(menuItem(QStringLiteral("menuEdit")) && menuItem(QStringLiteral("menuDelete")));
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("messageMenu")));

        // Another member's message offers neither edit nor delete.
        QQuickItem *theirs = bubbleOf(QStringLiteral("113"));
        clickAt(shownIn(theirs, QStringLiteral("bubbleMenuButton")));
        QTRY_VERIFY(messageMenu());
        QVERIFY(menuItem(QStringLiteral("menuCopy")));
        QVERIFY(!menuItem(QStringLiteral("menuEdit")) && !menuItem(QStringLiteral("menuDelete")));
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("messageMenu")));

        // The pill opens it too.
        QQuickItem *pill = shownIn(bubbleOf(QStringLiteral("103")), QStringLiteral("reactionPill"));
        QVERIFY(pill);
        clickAt(pill);
        QTRY_VERIFY(messageMenu());
        QTRY_VERIFY(window.contains(menuRect()));
        // A click outside closes it.
        QTest::mouseClick(m_window.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 790));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("messageMenu")));

        // Near the top of the window it opens 10 px below its anchor.
        QQuickItem *first = bubbleOf(QStringLiteral("101"));
        QMetaObject::invokeMethod(m_window.item(QStringLiteral("messageList")), "positionViewAtIndex", Q_ARG(int, 0),
            Q_ARG(int, 1 /* Beginning */));
        m_window.view->grabWindow();
        QQuickItem *top = shownIn(first, QStringLiteral("bubble"));
        const QPointF pointer = top->mapToScene(QPointF(10, 10));
        QVERIFY2(pointer.y() < 160, qPrintable(QString::number(pointer.y())));
        clickAt(top, QPointF(10, 10), Qt::RightButton);
        QTRY_VERIFY(messageMenu());
        QTRY_VERIFY(window.contains(menuRect()));
        QCOMPARE(menuRect().top(), qRound(pointer.y()) + 2 + 10.0);
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("messageMenu")));

        // The keyboard: Shift+F10 and the Menu key on a focused bubble.
        QQuickItem *row = bubbleOf(QStringLiteral("101"));
        row->forceActiveFocus();
        m_window.key(Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(messageMenu());
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("messageMenu")));
        // The Menu key, down from the reactions to the first action (reply), Return.
        m_window.key(Qt::Key_Menu);
        QTRY_VERIFY(messageMenu());
        QVERIFY(menuItem(QStringLiteral("menuReply")));
        m_window.key(Qt::Key_Down);
        m_window.key(Qt::Key_Return);
        QTRY_VERIFY(m_window.state()->replyTarget());
        QCOMPARE(m_window.state()->replyTarget()->messageId(), QStringLiteral("101"));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("messageMenu")));
    }

    // Messages that move conversations to the top of the list leave one row
    // each: none is drawn twice while the rows move.
    void conversationListShowsEachConversationOnce()
    {
        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        QQuickItem *list = m_window.item(QStringLiteral("conversationList"));
        QTRY_VERIFY(list && list->property("count").toInt() >= 5);
        const auto shownKeys = [list] {
            QStringList keys;
            auto *content = list->property("contentItem").value<QQuickItem *>();
            for (QQuickItem *row : content->childItems()) {
                if (row->isVisible() && row->objectName().startsWith(QLatin1String("conversationRow-")))
                    keys.append(row->property("entryKey").toString());
            }
            return keys;
        };
        const auto once = [&shownKeys] {
            QStringList keys = shownKeys();
            const qsizetype all = keys.size();
            keys.removeDuplicates();
            return all > 0 && keys.size() == all;
        };
        ChatApiClient api;
        for (const auto &[member, conversation] :
            {std::pair{"1003", "4"}, std::pair{"1002", "1"}, std::pair{"1003", "4"}}) {
            OutgoingMessage message;
            message.text = QStringLiteral("News from %1").arg(QLatin1String(member));
            runTask(api.sendMessage(
                QLatin1String(conversation), QString(), DevServer::sessionFor(QLatin1String(member)), message));
            QTRY_VERIFY_WITH_TIMEOUT(
                m_window.workspace()->conversationEntries()->conversationIdAt(0) == QLatin1String(conversation)
                    || m_window.workspace()->conversationEntries()->conversationIdAt(1) == QLatin1String(conversation),
                waitLimitMs(10000));
            m_window.view->grabWindow();
            QTRY_VERIFY2(once(), qPrintable(shownKeys().join(QLatin1Char(' '))));
        }
    }

    // Sent to its beginning (Home, the scroll bar dragged to the top), the
    // message list stays there while the rows it comes to get their
    // heights, and a message that arrives meanwhile shows the cue instead of
    // taking the member back down.
    void messageListStaysAtItsBeginning()
    {
        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        openBrunoConversation();
        QQuickItem *list = m_window.item(QStringLiteral("messageList"));
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QVERIFY(list->property("contentHeight").toDouble() > 2 * list->height());
        const auto fromTop
            = [list] { return list->property("contentY").toDouble() - list->property("originY").toDouble(); };

        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        m_window.view->grabWindow(); // lays out the rows it came to
        m_window.view->grabWindow();
        QVERIFY2(!list->property("atYEnd").toBool(), qPrintable(QString::number(fromTop())));
        QVERIFY2(fromTop() < 60, qPrintable(QString::number(fromTop())));

        ChatApiClient api;
        OutgoingMessage message;
        message.text = QStringLiteral("Are you still up there?");
        runTask(
            api.sendMessage(QStringLiteral("1"), QString(), DevServer::sessionFor(QStringLiteral("1002")), message));
        QTRY_VERIFY_WITH_TIMEOUT(m_window.shown(QStringLiteral("newMessagesCue")), waitLimitMs(10000));
        m_window.view->grabWindow();
        QVERIFY(!list->property("atYEnd").toBool());
        QVERIFY2(fromTop() < 60, qPrintable(QString::number(fromTop())));

        // The cue takes the member to the newest message.
        m_window.click(QStringLiteral("newMessagesCue"));
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QTRY_VERIFY(!m_window.shown(QStringLiteral("newMessagesCue")));
    }

    // A quick reaction reaches the site and another member's socket.
    void reactionReachesTheSiteAndAnotherMember()
    {
        ApiTransport transport{ApiClientProfile::chat()};
        RealtimeClient bruno(&transport);
        QList<RealtimeEvent> events;
        connect(&bruno, &RealtimeClient::realtimeEvent, this, [&events](const RealtimeEvent &e) { events.append(e); });
        bruno.connect(DevServer::sessionFor(QStringLiteral("1002")));
        QTRY_VERIFY_WITH_TIMEOUT(bruno.connected(), waitLimitMs(10000));

        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        openBrunoConversation();
        QTRY_VERIFY(m_window.state()->realtime()->readyToEmit());
        clickAt(shownIn(bubbleOf(QStringLiteral("101")), QStringLiteral("bubble")), QPointF(10, 10), Qt::RightButton);
        QTRY_VERIFY(messageMenu());
        QQuickItem *wow = menuItem(QStringLiteral("quickReaction-wow"));
        QVERIFY(wow);
        clickAt(wow);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("messageMenu")));

        const auto reacted = [&events] {
            return std::any_of(events.cbegin(), events.cend(), [](const RealtimeEvent &e) {
                return e.name() == QLatin1String("event_server_message_reacted")
                    && e.payload().value("message_id").toVariant().toString() == QLatin1String("101");
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(reacted(), waitLimitMs(10000));
        // The site holds it: Bruno reads the message with ada's reaction.
        ChatApiClient api;
        const MessagePage page
            = runTask(api.fetchMessages(QStringLiteral("1"), DevServer::sessionFor(QStringLiteral("1002"))));
        bool found = false;
        for (const ChatMessage &m : page.messages()) {
            if (m.messageId() == QLatin1String("101"))
                found = m.reactions().value(QStringLiteral("wow")) == 1;
        }
        QVERIFY(found);
        // Ada's bubble shows the pill.
        QTRY_VERIFY(shownIn(bubbleOf(QStringLiteral("101")), QStringLiteral("reactionPill")));
    }

    // Copy puts the body's plain text on the clipboard with a notice; links
    // in a body open through the opener only when they are http or https.
    void copyAndLinks()
    {
        QStringList opened;
        const ExternalUrlOpener previous = setExternalUrlOpener([&opened](const QUrl &url) {
            opened.append(url.toString());
            return true;
        });
        const auto restore = qScopeGuard([previous] { setExternalUrlOpener(previous); });

        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        openBrunoConversation();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        clickAt(shownIn(bubbleOf(QStringLiteral("102")), QStringLiteral("bubble")), QPointF(10, 10), Qt::RightButton);
        QTRY_VERIFY(messageMenu());
        clickAt(menuItem(QStringLiteral("menuCopy")));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Yes &mdash; bring the map & a flask"));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("messageMenu")));

        // The hostile body: its https link opens, the rest (the sanitised
        // "javascript:" link among it) opens nothing.
        QQuickItem *body = shownIn(bubbleOf(QStringLiteral("115")), QStringLiteral("messageBody"));
        QVERIFY(body);
        QHash<QString, QPointF> links;
        QList<QPointF> plain;
        for (qreal y = 2; y < body->height(); y += 4) {
            for (qreal x = 2; x < body->width(); x += 6) {
                QString link;
                QMetaObject::invokeMethod(
                    body, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
                if (link.isEmpty())
                    plain.append(QPointF(x, y));
                else if (!links.contains(link))
                    links.insert(link, QPointF(x, y));
            }
        }
        QCOMPARE(links.keys(), QStringList{QStringLiteral("https://parlohaus.test/boats")});
        for (qsizetype i = 0; i < plain.size(); i += std::max<qsizetype>(1, plain.size() / 20))
            clickAt(body, plain.at(i));
        QCOMPARE(opened, QStringList());
        clickAt(body, links.value(QStringLiteral("https://parlohaus.test/boats")));
        QTRY_COMPARE(opened, QStringList{QStringLiteral("https://parlohaus.test/boats")});
    }

    // Ada's conversation in light, dark and Arabic: own bubbles at the
    // trailing edge (the left in Arabic).
    void bubbleScreenshots()
    {
        openRoot(1280, 800);
        signIn(QStringLiteral("ada"));
        m_window.root->changeThemeMode(QStringLiteral("light"));
        openBrunoConversation();
        const QString own = QStringLiteral("114");
        const QString theirs = QStringLiteral("113");
        for (const QString &at :
            {QStringLiteral("101"), QStringLiteral("107"), QStringLiteral("113"), QStringLiteral("118")}) {
            bubbleOf(at);
            saveShot(QStringLiteral("bubbles-%1-en-light").arg(at));
        }
        QVERIFY(sceneRect(shownIn(bubbleOf(own), QStringLiteral("bubble"))).left()
            > sceneRect(shownIn(bubbleOf(theirs), QStringLiteral("bubble"))).left());

        m_window.root->changeThemeMode(QStringLiteral("dark"));
        QTRY_VERIFY(m_window.workspace()->property("themeMode").toString() == QLatin1String("dark"));
        for (const QString &at : {QStringLiteral("101"), QStringLiteral("113")}) {
            bubbleOf(at);
            saveShot(QStringLiteral("bubbles-%1-en-dark").arg(at));
        }
        clickAt(shownIn(bubbleOf(QStringLiteral("118")), QStringLiteral("bubble")), QPointF(10, 10), Qt::RightButton);
        QTRY_VERIFY(messageMenu());
        saveShot(QStringLiteral("bubbles-menu-en-dark"));
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("messageMenu")));

        m_window.root->changeLanguage(QStringLiteral("ar"));
        m_window.root->changeThemeMode(QStringLiteral("light"));
        QTRY_VERIFY(m_window.item(QStringLiteral("navRail"))->mapToScene(QPointF(0, 0)).x() > 1000);
        QTRY_VERIFY(sceneRect(shownIn(bubbleOf(own), QStringLiteral("bubble"))).left()
            < sceneRect(shownIn(bubbleOf(theirs), QStringLiteral("bubble"))).left());
        for (const QString &at : {QStringLiteral("101"), QStringLiteral("113"), QStringLiteral("118")}) {
            bubbleOf(at);
            saveShot(QStringLiteral("bubbles-%1-ar-light").arg(at));
        }
    }
};

PARLOHAUS_TEST_ALONE(WorkspaceViewTest)

#include "WorkspaceViewTest.moc"
