// The story viewer in a real window (Xvfb, OpenGL) over the real stories
// state against the devserver: a three-item story (photo, video, layered)
// opened from the strip, its segments, chevrons, views and keyboard; chips,
// a reaction, a refused reaction and a reply; the right half closing the
// viewer on a last plain item; a video's controls usable over the navigation
// halves and clear of the footer; the own story's pill and activity sheet; the
// item actions (delete, highlight, report) reaching the devserver; Escape and
// the focus coming back; screenshots in English, dark and Arabic.
#include "StoriesTestSupport.h"
#include "core/AppTheme.h"
#include "i18n/AppTranslations.h"
#include "stories/StoryViewerState.h"
#include "support/PrivateSoundServer.h"
#include "support/ViewHarness.h"

#include <QMediaPlayer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

using namespace StoriesTest;

namespace {

// A story of Bruno's for the test: a photo, a video and a layered item.
QJsonObject threeItemStory()
{
    return parse(R"({'id': '39', 'story_id': 39, 'user_id': '1002', 'owner_user_id': '1002', 'name': 'Bruno Okafor',
        'author': {'user_id': '1002', 'user_name': 'bruno', 'display_name': 'Bruno Okafor'},
        'items': [
          {'id': '391', 'story_media_id': 391, 'type': 'photo', 'url': '{origin}/media/stories/322.png',
           'text': 'Harbour at noon', 'time_ago': '1 hours ago'},
          {'id': '392', 'story_media_id': 392, 'type': 'video', 'url': '{origin}/media/stories/321.webm',
           'time_ago': '1 hours ago'},
          {'id': '393', 'story_media_id': 393, 'type': 'native', 'native_story': {'id': 393, 'type': 'text',
           'background': 'sunset', 'layers': [{'type': 'text', 'text': 'Late ferry', 'x': 0.5, 'y': 0.45}],
           'can_react': true, 'can_reply': true}}]})");
}

} // namespace

// What the viewer's finished(var) signal is turned into.
class ViewerWaiter : public QObject
{
    Q_OBJECT

public slots:
    void finish(const QVariant &) { emit done(); }

signals:
    void done();
};

// Story dialogs that show the real viewer in the test's window.
class WindowViewerDialogs : public QObject, public StoryDialogs
{
    Q_OBJECT

public:
    QQuickView *view = nullptr;
    QPointer<QObject> dialog;
    int closed = 0;
    // Reaction types added after the workspace's own (to reach ten).
    QList<ReactionType> extraTypes;

    QCoro::Task<void> showStoryViewer(StoryViewerRequest request) override
    {
        QQmlComponent component(
            view->engine(), QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Stories/StoryViewerDialog.qml")));
        QVariantList types;
        for (const ReactionType &type : request.reactionTypes + extraTypes)
            types.append(QVariant::fromValue(type));
        QObject *shown = component.createWithInitialProperties({{"story", QVariant::fromValue(request.story)},
            {"sessionToken", request.token}, {"currentUserId", request.currentUserId}, {"reactionTypes", types},
            {"stories", QVariant::fromValue<QObject *>(request.stories)},
            {"parent", QVariant::fromValue<QObject *>(view->rootObject())}});
        if (!shown) {
            qWarning().noquote() << component.errorString();
            co_return;
        }
        auto *waiter = new ViewerWaiter;
        connect(shown, SIGNAL(finished(QVariant)), waiter, SLOT(finish(QVariant)));
        dialog = shown;
        co_await qCoro(waiter, &ViewerWaiter::done);
        delete waiter;
        shown->deleteLater();
        ++closed;
    }
    bool hasLayeredComposer() const override { return false; }
    QCoro::Task<bool> showStoryComposer(QString, AppCapabilities) override { co_return false; }
    QCoro::Task<bool> showCreateStory(CreateStoryState *) override { co_return false; }
};

class StoryViewerViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickView> m_view;
    WindowViewerDialogs m_dialogs;
    std::unique_ptr<Shell> m_shell;
    QList<QJsonObject> m_seen;
    // The video plays its sound here (a player without a sound server shows no frames).
    PrivateSoundServer m_sound;
    bool m_soundStarted = false;

    QQuickItem *item(const QString &name) const { return findItem(m_view->contentItem(), name); }
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing>");
    }
    bool viewerOpen() const { return m_dialogs.dialog && m_dialogs.dialog->property("opened").toBool(); }
    StoryViewerState *viewer() const
    {
        return m_dialogs.dialog ? m_dialogs.dialog->property("viewer").value<StoryViewerState *>() : nullptr;
    }
    // A popup the viewer opened (a prompt or the activity sheet), by name.
    QObject *popup(const QString &name) const
    {
        // A closed one may still wait for its deletion.
        for (QObject *found : m_view->rootObject()->findChildren<QObject *>(name)) {
            if (found->property("opened").toBool())
                return found;
        }
        return nullptr;
    }
    // No popup of this name shows any more (its exit transition is over).
    bool popupGone(const QString &name) const
    {
        for (QObject *found : m_view->rootObject()->findChildren<QObject *>(name)) {
            if (found->property("visible").toBool())
                return false;
        }
        return true;
    }

    // Runs an entry of the item menu once the menu has opened.
    void openMenu()
    {
        click(QStringLiteral("storyMenuButton"));
        QObject *menu = m_dialogs.dialog->findChild<QObject *>(QStringLiteral("storyMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
    }
    void chooseMenuEntry(const QString &value)
    {
        openMenu();
        if (QTest::currentTestFailed())
            return;
        click(QStringLiteral("storyMenu-") + value);
    }

    void open(const QString &userId, bool dark = false)
    {
        ThemeProvider::instance()->setTheme(buildAppTheme(dark, AppColors::defaults()));
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->setColor(dark ? QColor(0x11, 0x14, 0x1a) : QColor(0xf3, 0xf4, 0xf6));
        QQmlComponent root(m_view->engine());
        // The strip tile stands in for the item that opens the viewer.
        root.setData("import QtQuick\nItem { width: 960; height: 720\n"
                     "Rectangle { objectName: 'stripTile'; width: 60; height: 60; activeFocusOnTab: true } }",
            QUrl());
        m_view->setContent(QUrl(), &root, root.create());
        m_view->resize(960, 720);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_dialogs.view = m_view.get();
        m_shell = std::make_unique<Shell>(userId, true, &m_dialogs);
        QVERIFY(m_shell->waitLoaded());
        QTRY_VERIFY(!m_shell->state->reactionTypes().isEmpty());
    }

    // Opens the viewer on the strip's story with this id.
    void openStory(const QString &storyId)
    {
        const int row = int(m_shell->storyIds().indexOf(storyId));
        QVERIFY2(row >= 0, qPrintable(storyId));
        item(QStringLiteral("stripTile"))->forceActiveFocus();
        m_shell->stories->openViewer(row);
        QTRY_VERIFY(viewerOpen());
        QVERIFY(viewer());
    }

    QPointF centreOf(QQuickItem *target) const
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    }

    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        QTRY_VERIFY2(target->isVisible() && target->isEnabled(), qPrintable(name));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, centreOf(target).toPoint());
    }

    void key(int key) { QTest::keyClick(m_view.get(), Qt::Key(key)); }

    void type(const QString &text)
    {
        for (const QChar ch : text)
            QTest::keyClick(m_view.get(), ch.toLatin1());
    }

    // Forgets the story requests seen so far.
    void clearRequests()
    {
        takeStoryRequests();
        m_seen.clear();
    }

    // The bodies of the story requests to this path (under the API base)
    // since clearRequests(); calling it again gives the same and more.
    QList<QJsonObject> seen(const QString &path)
    {
        for (const QJsonValue &value : takeStoryRequests())
            m_seen.append(value.toObject());
        QList<QJsonObject> bodies;
        for (const QJsonObject &request : std::as_const(m_seen)) {
            if (request.value("url").toString() == QStringLiteral("/api-addon-parlohaus") + path)
                bodies.append(request.value("body").toObject());
        }
        return bodies;
    }

    void saveShot(const QString &name) { QVERIFY(saveForReview(m_view->grabWindow(), name)); }

    QRectF sceneRect(QQuickItem *target) const
    {
        return target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
    }

private slots:
    void initTestCase()
    {
        if (viewTestMissing().isEmpty())
            m_soundStarted = m_sound.start();
    }

    void init()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
        DevServer::control(QStringLiteral("reset"));
        DevServer::control(QStringLiteral("stories/add"), QJsonObject{{"story", threeItemStory()}});
        m_dialogs.extraTypes.clear();
        m_dialogs.closed = 0;
    }

    void cleanup()
    {
        if (m_dialogs.dialog)
            QMetaObject::invokeMethod(m_dialogs.dialog, "close");
        QTRY_VERIFY(!m_dialogs.dialog);
        m_shell.reset();
        m_view.reset();
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // Segments, chevrons, view reports, the media of each kind and the keys.
    void threeItems()
    {
        open(QStringLiteral("1001"));
        clearRequests();
        openStory(QStringLiteral("39"));
        QCOMPARE(textOf(QStringLiteral("storyTitle")), QStringLiteral("Bruno Okafor"));
        QVERIFY(item(QStringLiteral("storySegment-2")) && !item(QStringLiteral("storySegment-3")));
        QTRY_COMPARE(item(QStringLiteral("storySegment-1"))->opacity(), 0.35);
        QCOMPARE(item(QStringLiteral("storySegment-0"))->opacity(), 1.0);
        QTRY_COMPARE(item(QStringLiteral("storyPrevious"))->opacity(), 0.0);
        QVERIFY(!item(QStringLiteral("storyPrevious"))->isEnabled());
        QVERIFY(item(QStringLiteral("storyNext"))->isEnabled());
        // The first item is reported viewed once the viewer has been drawn.
        QTRY_COMPARE(seen(QStringLiteral("/stories/view")).size(), 1);
        QCOMPARE(seen(QStringLiteral("/stories/view")).last().value("story_media_id").toInt(), 391);
        QTRY_COMPARE(item(QStringLiteral("storyPicture"))->property("status").toInt(), 1); // Image.Ready
        QVERIFY(shown(QStringLiteral("storyCaption")));
        QVERIFY(!shown(QStringLiteral("storyMenuButton")));
        saveShot(QStringLiteral("story-viewer-photo"));

        // Right: the video, reported as it shows.
        key(Qt::Key_Right);
        QTRY_VERIFY(item(QStringLiteral("storyVideo")));
        QVERIFY(!item(QStringLiteral("storyPicture")));
        QTRY_COMPARE(seen(QStringLiteral("/stories/view")).size(), 2);
        QCOMPARE(seen(QStringLiteral("/stories/view")).last().value("story_media_id").toInt(), 392);
        QTRY_COMPARE(item(QStringLiteral("storySegment-1"))->opacity(), 1.0);

        // Right: the layered item; the next chevron goes, a press on the
        // right half does nothing there, the menu offers a report.
        key(Qt::Key_Right);
        QTRY_VERIFY(item(QStringLiteral("storyDocument")));
        QVERIFY(!item(QStringLiteral("storyVideo")));
        QTRY_COMPARE(item(QStringLiteral("storyNext"))->opacity(), 0.0);
        QVERIFY(shown(QStringLiteral("storyMenuButton")));
        QQuickItem *nextHalf = item(QStringLiteral("storyNextHalf"));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier,
            nextHalf->mapToScene(QPointF(nextHalf->width() / 3, nextHalf->height() / 4)).toPoint());
        flushEvents();
        QVERIFY(viewerOpen());
        QCOMPARE(viewer()->index(), 2);
        saveShot(QStringLiteral("story-viewer-layered"));
        // Left works on a layered item too; the chevron comes back.
        key(Qt::Key_Left);
        QTRY_COMPARE(viewer()->index(), 1);
        QTRY_COMPARE(item(QStringLiteral("storyNext"))->opacity(), 1.0);

        // Tab reaches the chips, the reply field and send.
        QStringList reached;
        for (int i = 0; i < 14; ++i) {
            key(Qt::Key_Tab);
            if (QQuickItem *focused = m_view->activeFocusItem())
                reached.append(focused->objectName());
        }
        QVERIFY2(
            reached.contains("storyChip-0") && reached.contains("storyReplyField") && reached.contains("storySend"),
            qPrintable(reached.join(QLatin1Char(' '))));
        // Escape closes; the focus comes back to the tile.
        item(QStringLiteral("storyViewerBox"))->forceActiveFocus();
        key(Qt::Key_Escape);
        QTRY_COMPARE(m_dialogs.closed, 1);
        QTRY_VERIFY(item(QStringLiteral("stripTile"))->hasActiveFocus());
    }

    // The shown video's own controls: over the navigation halves and clear
    // of the footer, so play/pause and seek work and the page stays.
    void useVideoControls()
    {
        if (!m_soundStarted)
            QSKIP(qPrintable(m_sound.skipReason()));
        open(QStringLiteral("1001"));
        openStory(QStringLiteral("39"));
        key(Qt::Key_Right);
        QTRY_VERIFY(item(QStringLiteral("storyVideo")));
        QCOMPARE(viewer()->index(), 1);
        QQuickItem *bar = item(QStringLiteral("storyViewerVideoControls"));
        QVERIFY(bar);
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), waitLimitMs(15000));
        auto *player = item(QStringLiteral("storyVideo"))->property("player").value<QMediaPlayer *>();
        QVERIFY(player);
        const QRectF barRect = sceneRect(bar);
        QVERIFY(barRect.intersected(sceneRect(item(QStringLiteral("storyViewerBox")))) == barRect);
        for (const char *footer : {"storyChips", "storyReplyField", "storySend"}) {
            QQuickItem *part = item(QLatin1String(footer));
            QVERIFY2(part, footer);
            QVERIFY2(!part->isVisible() || !barRect.intersects(sceneRect(part)), footer);
        }
        // The bar sits where the navigation halves take presses.
        QVERIFY(barRect.intersects(sceneRect(item(QStringLiteral("storyNavigation")))));
        saveShot(QStringLiteral("story-viewer-video"));

        QQuickItem *playPause = findItem(bar, QStringLiteral("storyVideoPlayPause"));
        QVERIFY(playPause);
        // Played to its end (stopped) or playing: a press changes that.
        for (int i = 0; i < 2 && player->playbackState() != QMediaPlayer::PausedState; ++i) {
            const QMediaPlayer::PlaybackState before = player->playbackState();
            QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, centreOf(playPause).toPoint());
            QTRY_VERIFY(player->playbackState() != before);
        }
        QCOMPARE(player->playbackState(), QMediaPlayer::PausedState);
        QCOMPARE(viewer()->index(), 1);

        // A press at three quarters of the seek bar goes there.
        QQuickItem *seek = findItem(bar, QStringLiteral("storyVideoSeek"));
        QVERIFY(seek);
        QTRY_VERIFY(player->duration() > 0);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier,
            seek->mapToScene(QPointF(seek->width() * 0.75, seek->height() / 2)).toPoint());
        QTRY_VERIFY2(player->position() > player->duration() / 2, qPrintable(QString::number(player->position())));
        QCOMPARE(viewer()->index(), 1);
        QVERIFY(viewerOpen());
    }

    // A reaction, a reply and "Reply sent."; ten types give seven chips, and
    // a reaction the site refuses rolls back with its message.
    void reactAndReply()
    {
        open(QStringLiteral("1001"));
        for (int i = 0; i < 4; ++i)
            m_dialogs.extraTypes.append(ReactionType::fromJson(
                QJsonObject{{"key", QStringLiteral("extra%1").arg(i)}, {"title", ""}, {"enabled", true}}));
        openStory(QStringLiteral("39"));
        QTRY_VERIFY(item(QStringLiteral("storyChip-6")));
        QVERIFY(!item(QStringLiteral("storyChip-7")));
        // A type without a title shows its key.
        QCOMPARE(item(QStringLiteral("storyChip-6"))->property("modelData").toMap().value("tooltip"),
            QVariant(QStringLiteral("extra0")));
        clearRequests();

        // "love": selected at once, the spinner while the site answers.
        delayNext(QStringLiteral("/stories/react"), 700);
        click(QStringLiteral("storyChip-1"));
        QQuickItem *spinner = findItem(item(QStringLiteral("storyChip-1")), QStringLiteral("storyChipSpinner"));
        QTRY_VERIFY(spinner->isVisible());
        QTRY_VERIFY(!viewer()->reactionPending());
        QCOMPARE(seen(QStringLiteral("/stories/react")).size(), 1);
        QCOMPARE(seen(QStringLiteral("/stories/react")).last().value("reaction").toString(), QStringLiteral("love"));
        QCOMPARE(viewer()->currentItem().currentUserReactionText(), QStringLiteral("love"));

        // A key the site does not know: back to "love", the message shown.
        click(QStringLiteral("storyChip-6"));
        QTRY_VERIFY(!viewer()->reactionPending());
        QCOMPARE(viewer()->currentItem().currentUserReactionText(), QStringLiteral("love"));
        QCOMPARE(viewer()->currentItem().reactionsCount(), 1);
        QTRY_VERIFY(shown(QStringLiteral("storyNotice")));
        QCOMPARE(textOf(QStringLiteral("storyNotice")), QStringLiteral("Unknown reaction."));
        saveShot(QStringLiteral("story-viewer-refused-reaction"));

        // A reply by keyboard: Enter sends it.
        click(QStringLiteral("storyReplyField"));
        type(QStringLiteral("Lovely light"));
        // In the field the arrows move the cursor, not the story.
        key(Qt::Key_Home);
        key(Qt::Key_Left);
        QCOMPARE(viewer()->index(), 0);
        delayNext(QStringLiteral("/stories/reply"), 700);
        key(Qt::Key_Return);
        QTRY_VERIFY(shown(QStringLiteral("storySendSpinner")));
        QVERIFY(!item(QStringLiteral("storyReplyField"))->isEnabled());
        QTRY_COMPARE(textOf(QStringLiteral("storyTransientText")), QStringLiteral("Reply sent."));
        QVERIFY(shown(QStringLiteral("storyTransientNotice")));
        QCOMPARE(textOf(QStringLiteral("storyReplyField")), QString());
        QVERIFY(!shown(QStringLiteral("storyNotice")));
        QCOMPARE(seen(QStringLiteral("/stories/reply")).size(), 1);
        QCOMPARE(
            seen(QStringLiteral("/stories/reply")).last().value("message").toString(), QStringLiteral("Lovely light"));
        saveShot(QStringLiteral("story-viewer-reply-sent"));
    }

    // On the last plain item a press on the right half closes the viewer,
    // and the strip reloads.
    void rightHalfClosesAtTheEnd()
    {
        open(QStringLiteral("1001"));
        openStory(QStringLiteral("32"));
        click(QStringLiteral("storyNextHalf"));
        QTRY_COMPARE(viewer()->index(), 1);
        QTRY_COMPARE(item(QStringLiteral("storyNext"))->opacity(), 0.0);
        clearRequests();
        click(QStringLiteral("storyNextHalf"));
        QTRY_COMPARE(m_dialogs.closed, 1);
        QTRY_COMPARE(seen(QStringLiteral("/stories")).size(), 1);
    }

    // The own story: "My story", the pill and the activity sheet.
    void ownStoryActivity()
    {
        open(QStringLiteral("1003"));
        openStory(QStringLiteral("33"));
        QCOMPARE(textOf(QStringLiteral("storyTitle")), QStringLiteral("My story"));
        QVERIFY(shown(QStringLiteral("storyActivityButton")));
        QVERIFY(!shown(QStringLiteral("storyReplyBar")));
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        QTRY_COMPARE(viewer()->index(), 2); // item 333, viewed by Ada
        QTRY_COMPARE(textOf(QStringLiteral("storyViewsCount")), QStringLiteral("1"));
        saveShot(QStringLiteral("story-viewer-own"));

        click(QStringLiteral("storyActivityButton"));
        QTRY_VERIFY(popup(QStringLiteral("storyActivitySheet")));
        QCOMPARE(textOf(QStringLiteral("storyViewersTab")), QStringLiteral("Viewers 1"));
        QCOMPARE(textOf(QStringLiteral("storyReactionsTab")), QStringLiteral("Reactions 0"));
        QTRY_VERIFY(item(QStringLiteral("storyActivityRow-0")));
        QCOMPARE(textOf(QStringLiteral("storyActivityName")), QStringLiteral("Ada Lindqvist"));
        saveShot(QStringLiteral("story-activity-viewers"));
        click(QStringLiteral("storyReactionsTab"));
        QTRY_VERIFY(shown(QStringLiteral("storyReactionsList")));
        const QQuickItem *reactions = item(QStringLiteral("storyReactionsList"));
        QTRY_COMPARE(findItem(const_cast<QQuickItem *>(reactions), QStringLiteral("storyActivityNotice"))
                         ->property("text")
                         .toString(),
            QStringLiteral("No reactions yet."));
        key(Qt::Key_Escape);
        QTRY_VERIFY(popupGone(QStringLiteral("storyActivitySheet")));
        QVERIFY(viewerOpen());

        // Reopened: loaded again; a failed list beside a working one.
        answerNext(QStringLiteral("/stories/viewers"), 500,
            QJsonObject{{"status", "error"}, {"message", "Viewers are unavailable."}});
        click(QStringLiteral("storyActivityButton"));
        QTRY_VERIFY(popup(QStringLiteral("storyActivitySheet")));
        QQuickItem *viewers = item(QStringLiteral("storyViewersList"));
        QTRY_COMPARE(findItem(viewers, QStringLiteral("storyActivityNotice"))->property("text").toString(),
            QStringLiteral("Viewers are unavailable."));
        saveShot(QStringLiteral("story-activity-failed"));
        click(QStringLiteral("storyActivityClose"));
        QTRY_VERIFY(popupGone(QStringLiteral("storyActivitySheet")));
    }

    // The owner deletes an item: the viewer closes and the strip reloads
    // without it.
    void deleteOwnItem()
    {
        open(QStringLiteral("1003"));
        openStory(QStringLiteral("33"));
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        QTRY_COMPARE(viewer()->currentItem().storyMediaId(), qint64(333));
        // An own item's menu offers highlighting beside deletion; it is read
        // while the menu is open (a closing menu's entries go).
        openMenu();
        QVERIFY(item(QStringLiteral("storyMenu-highlight")));
        click(QStringLiteral("storyMenu-delete"));
        QTRY_VERIFY(popup(QStringLiteral("storyConfirmDialog")));
        QVERIFY(!item(QStringLiteral("storyMenuButton"))->isEnabled()); // one action at a time
        saveShot(QStringLiteral("story-viewer-confirm-delete"));
        clearRequests();
        click(QStringLiteral("storyConfirmDelete"));
        QTRY_COMPARE(m_dialogs.closed, 1);
        QCOMPARE(seen(QStringLiteral("/stories/native/delete")), (QList<QJsonObject>{QJsonObject{{"story_id", 36}}}));
        QTRY_COMPARE(m_shell->item(333).storyMediaId(), qint64(0));
        QCOMPARE(m_shell->item(334).storyMediaId(), qint64(334));
    }

    // A new highlight (its title at most 100 characters) and a report reach
    // the site; each shows "Saved".
    void highlightAndReport()
    {
        open(QStringLiteral("1003"));
        openStory(QStringLiteral("33"));
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        QTRY_COMPARE(viewer()->currentItem().storyMediaId(), qint64(333));
        chooseMenuEntry(QStringLiteral("highlight"));
        QTRY_VERIFY(popup(QStringLiteral("highlightChooserDialog")));
        QTRY_VERIFY(item(QStringLiteral("storyChoice-1")));
        saveShot(QStringLiteral("story-viewer-highlights"));
        click(QStringLiteral("storyChoice-1")); // "Create highlight"
        QTRY_VERIFY(popup(QStringLiteral("highlightTitleDialog")));
        QTRY_VERIFY(item(QStringLiteral("highlightTitleField"))->hasActiveFocus());
        type(QString(101, u'n'));
        QCOMPARE(textOf(QStringLiteral("highlightTitleField")).size(), 100);
        QTest::keyClick(m_view.get(), Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("Late nights"));
        clearRequests();
        click(QStringLiteral("highlightTitleSave"));
        QTRY_COMPARE(textOf(QStringLiteral("storyTransientText")), QStringLiteral("Saved"));
        QCOMPARE(seen(QStringLiteral("/stories/native/create-highlight")),
            (QList<QJsonObject>{QJsonObject{{"story_id", 36}, {"title", "Late nights"}}}));
        QVERIFY(viewerOpen());
        QCOMPARE(viewer()->index(), 2);
        saveShot(QStringLiteral("story-viewer-saved"));
        key(Qt::Key_Escape);
        QTRY_COMPARE(m_dialogs.closed, 1);

        // Someone else reports it under a nested category.
        m_shell.reset();
        m_view.reset();
        open(QStringLiteral("1001"));
        openStory(QStringLiteral("33"));
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        QTRY_COMPARE(viewer()->currentItem().storyMediaId(), qint64(333));
        chooseMenuEntry(QStringLiteral("report"));
        QTRY_VERIFY(popup(QStringLiteral("storyChoiceDialog")));
        QTRY_VERIFY(item(QStringLiteral("storyChoice-0")));
        // Harassment, Threats, Against me, ...: the third is "Against me" (111).
        const QVariantList options = popup(QStringLiteral("storyChoiceDialog"))->property("options").toList();
        int againstMe = -1;
        for (int i = 0; i < options.size(); ++i) {
            if (options.at(i).toMap().value("label").toString() == QLatin1String("Against me"))
                againstMe = i;
        }
        QVERIFY(againstMe > 0);
        saveShot(QStringLiteral("story-viewer-report"));
        clearRequests();
        click(QStringLiteral("storyChoice-%1").arg(againstMe));
        QTRY_COMPARE(textOf(QStringLiteral("storyTransientText")), QStringLiteral("Saved"));
        QCOMPARE(seen(QStringLiteral("/stories/native/report")),
            (QList<QJsonObject>{QJsonObject{{"story_id", 36}, {"category_id", 111}}}));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("en dark") << "en" << true;
        QTest::newRow("ar light") << "ar" << false;
    }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        open(QStringLiteral("1001"), dark);
        switchUiLocale(AppLocale{language, QString()});
        openStory(QStringLiteral("39"));
        QTRY_COMPARE(item(QStringLiteral("storyPicture"))->property("status").toInt(), 1);
        const QString suffix = language + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
        saveShot(QStringLiteral("story-viewer-") + suffix);
        // Arabic mirrors: the avatar at the right of the close button, the
        // first segment at the right, and Left moves on.
        const qreal avatarX = item(QStringLiteral("storyAvatar"))->mapToScene(QPointF()).x();
        const qreal closeX = item(QStringLiteral("storyClose"))->mapToScene(QPointF()).x();
        const qreal firstX = item(QStringLiteral("storySegment-0"))->mapToScene(QPointF()).x();
        const qreal lastX = item(QStringLiteral("storySegment-2"))->mapToScene(QPointF()).x();
        const bool rtl = language == QLatin1String("ar");
        QVERIFY(rtl ? avatarX > closeX : avatarX < closeX);
        QVERIFY(rtl ? firstX > lastX : firstX < lastX);
        item(QStringLiteral("storyViewerBox"))->forceActiveFocus();
        key(rtl ? Qt::Key_Left : Qt::Key_Right);
        QTRY_COMPARE(viewer()->index(), 1);
    }
};

PARLOHAUS_TEST_ALONE(StoryViewerViewTest)

#include "StoryViewerViewTest.moc"
