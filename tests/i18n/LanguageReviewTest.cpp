#include "auth/AuthApi.h"
#include "auth/AuthController.h"
#include "auth/AuthSessionStore.h"
#include "auth/SecretStore.h"
#include "calls/CallSignalling.h"
#include "calls/CallsWorkspace.h"
#include "calls/RtcEngineProvider.h"
#include "chat/state/MessageListModel.h"
#include "core/AppRootState.h"
#include "core/AppRootView.h"
#include "core/DetachedTask.h"
#include "i18n/AppTranslations.h"
#include "i18n/I18n.h"
#include "support/TestSupport.h"
#include "support/ViewHarness.h"
#include "workspace/PagesInboxState.h"
#include "workspace/WorkspaceController.h"

#include "../calls/CallTestSupport.h"
#include "../calls/FakeRtcEngine.h"

#include <QDir>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <functional>

// Every folder's views, as the app links them: the window's sections show
// the feature pages that are built.
#include "AppPlugins.h"

class LanguageReviewTest;

namespace {

const QString kPassword = QStringLiteral("parlohaus-demo");

// The marks the review leaves on the items English shows.
constexpr const char *kEnglishSide = "languageReviewSide";
constexpr const char *kEnglishWhole = "languageReviewWhole";

// Ends a screen's opening at its first failed step.
#define REVIEW_STEP(step)                                                                                              \
    do {                                                                                                               \
        step;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

// The first item named `name` below `root` that `accept` takes.
QQuickItem *findWhere(QQuickItem *root, const QString &name, const std::function<bool(QQuickItem *)> &accept)
{
    if (root->objectName() == name && accept(root))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findWhere(child, name, accept))
            return found;
    }
    return nullptr;
}

// Every visible item below `item`, depth first. Popups live in the window's
// overlay, a child of its content item, so open dialogs and menus are found too.
void collectVisible(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (!item->isVisible() || qFuzzyIsNull(item->opacity()))
        return;
    out.append(item);
    for (QQuickItem *child : item->childItems())
        collectVisible(child, out);
}

// "languageButton > QQuickText" for a failure message.
QString pathOf(QQuickItem *item)
{
    QStringList parts;
    for (QQuickItem *at = item; at && parts.size() < 4; at = at->parentItem()) {
        const QString name = at->objectName();
        if (!name.isEmpty() || at == item)
            parts.prepend(name.isEmpty() ? QString::fromLatin1(at->metaObject()->className()) : name);
    }
    return parts.join(QLatin1String(" > "));
}

// A label that must never be elided: the text of a button, tab, menu item
// or chip (a few levels up, as controls wrap their text in a content item).
bool isControlLabel(QQuickItem *item)
{
    int depth = 0;
    for (QQuickItem *at = item->parentItem(); at && depth < 6; at = at->parentItem(), ++depth) {
        const QString type = QString::fromLatin1(at->metaObject()->className());
        if (at->inherits("QQuickAbstractButton") || type.contains(QLatin1String("Chip")))
            return true;
    }
    return false;
}

// Whether an ancestor that clips has no area, so that the item cannot be seen
// although it is visible.
bool clippedAway(QQuickItem *item)
{
    for (QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
        if (at->clip() && (at->width() <= 0 || at->height() <= 0))
            return true;
    }
    return false;
}

// How much of the item's width its clipping ancestors show. Only across:
// a taller script pushes rows further down a list, which mirroring does not.
enum class InView { Whole, Part, None };
InView inView(QQuickItem *item)
{
    InView shown = InView::Whole;
    for (QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
        if (!at->clip())
            continue;
        const QRectF rect = item->mapRectToItem(at, QRectF(0, 0, item->width(), item->height()));
        const qreal left = qMax(rect.left(), 0.0);
        const qreal right = qMin(rect.right(), at->width());
        if (right <= left)
            return InView::None;
        if (left > rect.left() || right < rect.right())
            shown = InView::Part;
    }
    return shown;
}

// -1, 0 or 1: which side of its parent an item sits on (0 when centred or as
// wide as the parent). The items of a list or other flickable are measured
// against the flickable, as their content item has no fixed place.
int sideInParent(QQuickItem *item)
{
    QQuickItem *frame = item->parentItem();
    if (!frame)
        return 0;
    if (QQuickItem *flickable = frame->parentItem(); flickable && flickable->inherits("QQuickFlickable")
        && flickable->property("contentItem").value<QQuickItem *>() == frame) {
        frame = flickable;
    }
    // A Repeater or other item without area shows nothing to mirror.
    if (item->width() <= 0 || item->height() <= 0 || item->width() + 16 > frame->width())
        return 0;
    const QPointF centre = item->mapToItem(frame, QPointF(item->width() / 2, item->height() / 2));
    const qreal offset = centre.x() - frame->width() / 2;
    if (qAbs(offset) < 8)
        return 0;
    return offset < 0 ? -1 : 1;
}

// A Flow places its items per line, and a language whose labels are longer
// or shorter moves an item to another line and so to another side: its items
// are not compared with English. Mirrored, a Flow starts each line at the right.
// A grid that puts its items under each other when they do not fit side by
// side (the device bar) likewise: its items are compared only while they
// keep their English row.
constexpr const char *kEnglishRow = "languageReviewRow";
bool inFlow(QQuickItem *item)
{
    return item->parentItem() && item->parentItem()->inherits("QQuickFlow");
}
bool inGrid(QQuickItem *item)
{
    return item->parentItem() && item->parentItem()->inherits("QQuickGridLayout");
}
bool flowStartsAtRight(QQuickItem *flow)
{
    const QList<QQuickItem *> children = flow->childItems();
    const auto first = std::find_if(
        children.cbegin(), children.cend(), [](QQuickItem *child) { return child->isVisible() && child->width() > 0; });
    if (first == children.cend())
        return true;
    const qreal end = flow->width() - flow->property("rightPadding").toReal();
    return qAbs((*first)->x() + (*first)->width() - end) < 1;
}

struct Screen
{
    const char *name;
    // Brings the screen up from the sign-in screen.
    std::function<void(LanguageReviewTest *)> open;
    // A dialog whose texts are filled in when it opens (a confirmation)
    // keeps them until it closes, as the member cannot switch languages
    // while it is open: it is opened again in each language.
    std::function<void(LanguageReviewTest *)> reopen = nullptr;
};

} // namespace

// Every built screen in all thirteen languages at 1280x800: no visible text
// is a translation key, no control label is elided, and Arabic mirrors the
// layout. A screenshot per screen and language goes under the build tree for
// a person to read. Later screens join the table in screens().
class LanguageReviewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QQuickView> m_view;
    AppRootState *m_root = nullptr;
    std::shared_ptr<MemorySecretStore> m_secrets;
    QPointer<AuthController> m_controller;
    QSet<QString> m_keys;
    // The window's calls run over a scripted engine; Bruno calls and answers.
    std::unique_ptr<RtcEngineProvider> m_engines;
    std::unique_ptr<CallTest::Member> m_bruno;

public:
    // The visible item of that name (the docked contact panel and its dialog
    // share names), else any.
    QQuickItem *item(const QString &name) const
    {
        QQuickItem *visible = findWhere(m_view->contentItem(), name, [](QQuickItem *at) { return at->isVisible(); });
        return visible ? visible : findItem(m_view->contentItem(), name);
    }

    void click(const QString &name)
    {
        // Lays out what changed since the last frame, so that the target is
        // where it will be drawn.
        m_view->grabWindow();
        clickOn(item(name), name);
    }
    void clickOn(QQuickItem *target, const QString &name, Qt::MouseButton button = Qt::LeftButton)
    {
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_view.get(), button, Qt::NoModifier, centre.toPoint());
    }

    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }

    // A popup (menu, dialog) by objectName, once it is fully open.
    QObject *openPopup(const QString &name) const
    {
        QObject *found = m_view->rootObject()->findChild<QObject *>(name);
        return found && found->property("opened").toBool() ? found : nullptr;
    }

    WorkspaceController *workspace() const
    {
        QQuickItem *home = item(QStringLiteral("homeShell"));
        return home ? home->findChild<WorkspaceController *>() : nullptr;
    }

    bool idle() const
    {
        const HomeShellState *s = workspace() ? workspace()->state() : nullptr;
        return s && !s->loadingConversations() && !s->refreshing() && !s->openingConversation()
            && !s->loadingMoreConversations();
    }

    // Signs a devserver member in through the session controller, as the
    // sign-in form does, and waits for the window's first lists.
    void signIn(const QString &login = QStringLiteral("ada"))
    {
        QVERIFY(m_controller);
        QVERIFY(runTask(m_controller->signIn(login, kPassword, false), waitLimitMs(15000)));
        QTRY_VERIFY_WITH_TIMEOUT(workspace(), waitLimitMs(15000));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waitLimitMs(15000));
    }

    // Opens a conversation the way a list row does.
    void openConversation(const QString &id)
    {
        workspace()->selectEntry(id, QString());
        HomeShellState *state = workspace()->state();
        QTRY_VERIFY_WITH_TIMEOUT(state->hasOpenThread() && state->openConversationIdValue() == id, waitLimitMs(15000));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waitLimitMs(15000));
    }

    // Clicks a control and waits for the popup it opens.
    void openFrom(const QString &control, const QString &popup)
    {
        click(control);
        QTRY_VERIFY2(openPopup(popup), qPrintable(popup));
    }

    // A popup is gone once its closing transition has ended.
    bool popupGone(const QString &name) const
    {
        QObject *found = m_view->rootObject()->findChild<QObject *>(name);
        return !found || !found->property("visible").toBool();
    }

    void openDeleteConfirmation()
    {
        REVIEW_STEP(openFrom(QStringLiteral("conversationMenuButton"), QStringLiteral("conversationMenu")));
        openFrom(QStringLiteral("conversationMenu_3"), QStringLiteral("confirmDialog"));
    }

    void openSection(const QString &key, int section)
    {
        click(QStringLiteral("navEntry-") + key);
        QTRY_COMPARE(workspace()->state()->section(), section);
    }

    // Opens the composer's picker in Ada's conversation with Bruno on a tab
    // (0 emoji, 1 stickers, 2 GIFs).
    void openComposerPicker(int tab)
    {
        REVIEW_STEP(signIn());
        REVIEW_STEP(openConversation(QStringLiteral("1")));
        click(QStringLiteral("composerEmojiButton"));
        QTRY_VERIFY(shown(QStringLiteral("emojiPicker")));
        if (tab > 0)
            click(QStringLiteral("pickerTab_%1").arg(tab));
    }

    // Ada's conversation with Bruno and its contact information, which opens
    // as a dialog at this width.
    void openContactInfo()
    {
        REVIEW_STEP(signIn());
        REVIEW_STEP(openConversation(QStringLiteral("1")));
        REVIEW_STEP(openFrom(QStringLiteral("conversationMenuButton"), QStringLiteral("conversationMenu")));
        openFrom(QStringLiteral("conversationMenu_0"), QStringLiteral("contactInfoDialog"));
    }

    // The contact's More menu and one of its entries, which opens `popup`.
    void openFromContactMenu(const QString &entry, const QString &popup)
    {
        REVIEW_STEP(openContactInfo());
        REVIEW_STEP(openFrom(QStringLiteral("infoMore"), QStringLiteral("infoMoreMenu")));
        openFrom(entry, popup);
    }

    // Closes the open dialog with Escape and opens it again through the
    // workspace's own action.
    void reopenWith(const QString &popup, void (HomeShellState::*action)())
    {
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_VERIFY(popupGone(popup));
        HomeShellState *state = workspace()->state();
        QTRY_VERIFY(!state->reportActionBusy() && !state->blockActionBusy());
        (state->*action)();
        QTRY_VERIFY2(openPopup(popup), qPrintable(popup));
    }

    // The flickable around `target` scrolled so that it shows whole.
    void scrollTo(QQuickItem *target)
    {
        QVERIFY(target);
        QQuickItem *flickable = target->parentItem();
        while (flickable && !flickable->inherits("QQuickFlickable"))
            flickable = flickable->parentItem();
        QVERIFY(flickable);
        auto *content = flickable->property("contentItem").value<QQuickItem *>();
        const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
        const qreal most = qMax(0.0, flickable->property("contentHeight").toReal() - flickable->height());
        flickable->setProperty("contentY", qBound(0.0, top - 24, most));
    }

    // A message's bubble in the open conversation, scrolled into view.
    QQuickItem *bubbleOf(const QString &messageId)
    {
        const MessageListModel *model = workspace()->state()->messageModel();
        int row = -1;
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->data(model->index(i, 0), MessageListModel::MessageIdRole).toString() == messageId)
                row = i;
        }
        QQuickItem *list = item(QStringLiteral("messageList"));
        if (row < 0 || !list)
            return nullptr;
        QQuickItem *bubble = nullptr;
        // A row in the list's cache buffer is made asynchronously.
        QTest::qWaitFor([&] {
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 3 /* Contain */));
            m_view->grabWindow();
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, bubble), Q_ARG(int, row));
            return bubble != nullptr;
        });
        return bubble;
    }

    // The window's calls go through a scripted engine that joins as a real
    // one does (this machine has no call devices to show), the camera is
    // granted, and calls ring until the screen is done.
    void useScriptedCalls()
    {
        m_engines = std::make_unique<RtcEngineProvider>([] {
            auto *engine = new FakeRtcEngine;
            engine->reportsJoin = true;
            return engine;
        });
        CallsWorkspace::Options options;
        options.engines = m_engines.get();
        options.cameraRequest
            = []() -> QCoro::Task<DesktopCameraPermissionStatus> { co_return DesktopCameraPermissionStatus::Granted; };
        workspace()->calls()->setOptions(options);
        CallTest::callSettings({{"ring_ms", 600000}});
    }

    QQuickItem *callPage() const { return shown(QStringLiteral("callSessionPage")); }

    // Whether the tooltip of `control` shows (one tooltip serves all controls).
    static bool toolTipShown(QQuickItem *control)
    {
        const QVariant tip = QQmlProperty::read(control, QStringLiteral("ToolTip.toolTip"), qmlContext(control));
        auto *popup = tip.value<QObject *>();
        return popup && popup->property("visible").toBool()
            && QQmlProperty::read(control, QStringLiteral("ToolTip.visible"), qmlContext(control)).toBool();
    }

    // Ada calls Bruno from the conversation's header and waits for the page.
    // The pointer rests on the button until its tooltip shows; the page that
    // opens over the window takes the hover, so the tooltip closes and is not
    // left over the page.
    void callBruno(const QString &button)
    {
        REVIEW_STEP(signIn());
        REVIEW_STEP(useScriptedCalls());
        REVIEW_STEP(openConversation(QStringLiteral("1")));
        m_view->grabWindow();
        QQuickItem *control = item(button);
        QVERIFY(control);
        QTest::mouseMove(
            m_view.get(), control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint());
        QTRY_VERIFY(toolTipShown(control));
        click(button);
        QTRY_VERIFY_WITH_TIMEOUT(callPage() && m_engines->current(), waitLimitMs(15000));
        QTRY_VERIFY(shown(QStringLiteral("callEnd")));
        QTRY_VERIFY2(
            !toolTipShown(control), qPrintable(button + QStringLiteral("'s tooltip stays over the call page")));
    }

    // A section of the settings page by its place in the section list.
    void openSettingsSection(int index)
    {
        REVIEW_STEP(signIn());
        REVIEW_STEP(openSection(QStringLiteral("settings"), 3));
        click(QStringLiteral("sectionTile_%1").arg(index));
        QObject *pageState = m_view->rootObject()->findChild<QObject *>(QStringLiteral("settingsPageState"));
        QVERIFY(pageState);
        QTRY_COMPARE(pageState->property("selectedSection").toInt(), index);
        QTRY_VERIFY_WITH_TIMEOUT(!pageState->property("devicesLoading").toBool(), waitLimitMs(15000));
    }

    void openSupportCenter()
    {
        openSection(QStringLiteral("help_support"), 4);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("supportTicketView")), waitLimitMs(15000));
        QTRY_COMPARE(item(QStringLiteral("detailSlotCurrent"))->opacity(), 1.0);
    }

    // The screens in the order a member meets them. Each opens from a fresh
    // window on the sign-in screen; those of the workspace sign "ada" in.
    static const QList<Screen> &screens()
    {
        using T = LanguageReviewTest;
        static const QList<Screen> list{
            {"sign-in", [](T *) {}},
            {"appearance-menu",
                [](T *test) {
                    test->click(QStringLiteral("appearanceButton"));
                    QTRY_VERIFY(test->item(QStringLiteral("appearance_dark")));
                }},
            {"language-menu",
                [](T *test) {
                    test->click(QStringLiteral("languageButton"));
                    QTRY_VERIFY(test->item(QStringLiteral("language_pt_BR")));
                }},
            {"sign-up",
                [](T *test) {
                    test->click(QStringLiteral("openSignUp"));
                    QTRY_VERIFY(test->item(QStringLiteral("signUpPanel"))->isVisible());
                }},
            {"password-recovery",
                [](T *test) {
                    test->click(QStringLiteral("forgotPassword"));
                    QTRY_VERIFY(test->item(QStringLiteral("recoveryEmailStep")));
                    QTRY_VERIFY(test->item(QStringLiteral("recoveryEmailStep"))->isVisible());
                }},
            {"chats",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    test->openConversation(QStringLiteral("3"));
                }},
            {"chats-archive-empty",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    test->click(QStringLiteral("filterTab-3"));
                    QTRY_VERIFY(test->shown(QStringLiteral("listEmpty")));
                }},
            {"app-menu",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    test->openFrom(QStringLiteral("appMenuButton"), QStringLiteral("appMenu"));
                }},
            {"conversation-menu",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    REVIEW_STEP(test->openConversation(QStringLiteral("1")));
                    test->openFrom(QStringLiteral("conversationMenuButton"), QStringLiteral("conversationMenu"));
                }},
            {"contact-info", [](T *test) { test->openContactInfo(); }},
            {"contact-info-more",
                [](T *test) {
                    REVIEW_STEP(test->openContactInfo());
                    test->openFrom(QStringLiteral("infoMore"), QStringLiteral("infoMoreMenu"));
                }},
            {"block-confirmation",
                [](T *test) {
                    test->openFromContactMenu(QStringLiteral("infoToggleBlock"), QStringLiteral("confirmDialog"));
                },
                [](T *test) {
                    test->reopenWith(QStringLiteral("confirmDialog"), &HomeShellState::startToggleBlockActiveUser);
                }},
            {"report-dialog",
                [](T *test) {
                    test->openFromContactMenu(QStringLiteral("infoReport"), QStringLiteral("reportDialog"));
                },
                [](T *test) {
                    test->reopenWith(QStringLiteral("reportDialog"), &HomeShellState::startReportActiveUser);
                }},
            {"audio-viewer",
                [](T *test) {
                    REVIEW_STEP(test->openContactInfo());
                    QQuickItem *files = test->item(QStringLiteral("infoFilesSection"));
                    QVERIFY(files);
                    QQuickItem *audio = nullptr;
                    QTRY_VERIFY((audio = findWhere(files, QStringLiteral("sharedItemRow"), [](QQuickItem *at) {
                        return at->isVisible() && at->property("glyph").toString() == QLatin1String("music");
                    })));
                    REVIEW_STEP(test->scrollTo(audio));
                    REVIEW_STEP(test->clickOn(audio, QStringLiteral("sharedItemRow")));
                    QTRY_VERIFY(test->openPopup(QStringLiteral("attachmentViewerDialog")));
                }},
            {"shared-content",
                [](T *test) {
                    REVIEW_STEP(test->openContactInfo());
                    QQuickItem *media = test->item(QStringLiteral("infoMediaSection"));
                    QVERIFY(media);
                    QQuickItem *seeAll = nullptr;
                    QTRY_VERIFY((seeAll = findWhere(media, QStringLiteral("sectionSeeAll"),
                                     [](QQuickItem *at) { return at->isVisible(); })));
                    REVIEW_STEP(test->clickOn(seeAll, QStringLiteral("sectionSeeAll")));
                    QTRY_VERIFY(test->openPopup(QStringLiteral("sharedContentDialog")));
                    QTRY_VERIFY_WITH_TIMEOUT(test->shown(QStringLiteral("sharedLoadMore")), waitLimitMs(15000));
                }},
            {"delete-conversation",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    REVIEW_STEP(test->openConversation(QStringLiteral("1")));
                    test->openDeleteConfirmation();
                },
                [](T *test) {
                    QTest::keyClick(test->m_view.get(), Qt::Key_Escape);
                    QTRY_VERIFY(test->popupGone(QStringLiteral("confirmDialog")));
                    test->openDeleteConfirmation();
                }},
            {"message-menu",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    REVIEW_STEP(test->openConversation(QStringLiteral("1")));
                    QQuickItem *bubble = test->bubbleOf(QStringLiteral("118"));
                    QVERIFY(bubble);
                    REVIEW_STEP(test->clickOn(
                        findWhere(bubble, QStringLiteral("bubble"), [](QQuickItem *at) { return at->isVisible(); }),
                        QStringLiteral("bubble"), Qt::RightButton));
                    QTRY_VERIFY(test->openPopup(QStringLiteral("messageMenu")));
                }},
            {"attach-menu",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    REVIEW_STEP(test->openConversation(QStringLiteral("1")));
                    test->openFrom(QStringLiteral("composerAttachButton"), QStringLiteral("composerAttachMenu"));
                }},
            {"emoji-picker", [](T *test) { test->openComposerPicker(0); }},
            {"sticker-picker",
                [](T *test) {
                    REVIEW_STEP(test->openComposerPicker(1));
                    QTRY_VERIFY(test->shown(QStringLiteral("stickerTile_0")));
                }},
            {"gif-picker",
                [](T *test) {
                    REVIEW_STEP(test->openComposerPicker(2));
                    QTRY_VERIFY(test->shown(QStringLiteral("chooseGifButton")));
                }},
            {"gif-library",
                [](T *test) {
                    REVIEW_STEP(test->openComposerPicker(2));
                    REVIEW_STEP(
                        test->openFrom(QStringLiteral("chooseGifButton"), QStringLiteral("mediaLibraryPicker")));
                    QTRY_COMPARE(test->item(QStringLiteral("mediaLibraryList"))->property("count").toInt(), 2);
                }},
            {"lightbox",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    REVIEW_STEP(test->openConversation(QStringLiteral("1")));
                    QQuickItem *bubble = test->bubbleOf(QStringLiteral("109"));
                    QVERIFY(bubble);
                    QQuickItem *tile = findWhere(
                        bubble, QStringLiteral("photoTile"), [](QQuickItem *at) { return at->isVisible(); });
                    QVERIFY(tile);
                    // The bubble is taller than the list: scroll its photo into view.
                    QQuickItem *list = test->item(QStringLiteral("messageList"));
                    const qreal top = tile->mapToItem(list, QPointF(0, 0)).y();
                    list->setProperty("contentY", list->property("contentY").toReal() + top - 16);
                    QTRY_COMPARE(tile->mapToItem(list, QPointF(0, 0)).y(), 16.0);
                    REVIEW_STEP(test->clickOn(tile, QStringLiteral("photoTile")));
                    // The box belongs to its tile, not to the window's tree of objects.
                    QTRY_VERIFY(tile->findChild<QObject *>(QStringLiteral("photoLightbox"))
                        && tile->findChild<QObject *>(QStringLiteral("photoLightbox"))->property("opened").toBool());
                    QTRY_COMPARE(
                        test->item(QStringLiteral("lightboxImage"))->property("status").toInt(), 1 /* Ready */);
                }},
            {"create-story",
                [](T *test) {
                    // Without the native composer the own tile opens the simple dialog.
                    DevServer::control(QStringLiteral("capabilities"), QJsonObject{{"native", false}});
                    REVIEW_STEP(test->signIn());
                    QTRY_VERIFY(test->item(QStringLiteral("ownStoryTile"))->isEnabled());
                    test->openFrom(QStringLiteral("ownStoryTile"), QStringLiteral("createStoryDialog"));
                }},
            {"story-viewer",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    // Chiara's story: another member's, with the reply bar and its chips.
                    QQuickItem *tile = nullptr;
                    QTRY_VERIFY((
                        tile = findWhere(test->m_view->contentItem(), QStringLiteral("storyLabel"), [](QQuickItem *at) {
                            return at->isVisible() && at->property("text").toString().contains(QLatin1String("Chiara"));
                        })));
                    REVIEW_STEP(test->clickOn(tile, QStringLiteral("Chiara's story")));
                    QTRY_VERIFY_WITH_TIMEOUT(test->openPopup(QStringLiteral("storyViewerDialog")), waitLimitMs(15000));
                    QTRY_VERIFY(test->shown(QStringLiteral("storyReplyField")));
                }},
            {"story-composer",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    QTRY_VERIFY(test->shown(QStringLiteral("ownStoryTile")));
                    REVIEW_STEP(test->openFrom(QStringLiteral("ownStoryTile"), QStringLiteral("storyComposer")));
                    // A text layer, so that its style controls show too.
                    REVIEW_STEP(test->openFrom(QStringLiteral("storyAddLayer_text"), QStringLiteral("storyPrompt")));
                    QTRY_VERIFY(test->item(QStringLiteral("storyPromptField"))->hasActiveFocus());
                    for (const QChar ch : QStringLiteral("Open studio"))
                        QTest::keyClick(test->m_view.get(), ch.toLatin1());
                    REVIEW_STEP(test->click(QStringLiteral("storyPromptAdd")));
                    QTRY_VERIFY(test->popupGone(QStringLiteral("storyPrompt")));
                    QTRY_VERIFY(test->shown(QStringLiteral("storyTextBackground")));
                }},
            {"group-members",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    REVIEW_STEP(test->openConversation(QStringLiteral("3")));
                    REVIEW_STEP(
                        test->openFrom(QStringLiteral("conversationMenuButton"), QStringLiteral("conversationMenu")));
                    REVIEW_STEP(
                        test->openFrom(QStringLiteral("conversationMenu_4"), QStringLiteral("groupMembersPanel")));
                    QTRY_VERIFY_WITH_TIMEOUT(test->shown(QStringLiteral("groupMemberRow_1")), waitLimitMs(15000));
                }},
            {"pages-inbox",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    REVIEW_STEP(test->openConversation(QStringLiteral("1")));
                    REVIEW_STEP(
                        test->openFrom(QStringLiteral("conversationMenuButton"), QStringLiteral("conversationMenu")));
                    REVIEW_STEP(
                        test->openFrom(QStringLiteral("conversationMenu_5"), QStringLiteral("pagesInboxDialog")));
                    // A managed page's conversation with its messages and composer.
                    auto *inbox = qobject_cast<PagesInboxState *>(
                        test->openPopup(QStringLiteral("pagesInboxDialog"))->property("inbox").value<QObject *>());
                    QVERIFY(inbox);
                    QTRY_VERIFY_WITH_TIMEOUT(!inbox->loading() && !inbox->pages().isEmpty(), waitLimitMs(15000));
                    inbox->choosePage(QStringLiteral("501"));
                    QTRY_VERIFY_WITH_TIMEOUT(!inbox->conversationObjects().isEmpty(), waitLimitMs(15000));
                    inbox->openInboxConversation(QStringLiteral("8602"));
                    QTRY_COMPARE_WITH_TIMEOUT(inbox->messages().size(), 2, waitLimitMs(15000));
                    QTRY_VERIFY(!inbox->threadLoading() && !inbox->loading());
                }},
            {"contacts",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    test->openSection(QStringLiteral("contacts"), 2);
                    QTRY_VERIFY_WITH_TIMEOUT(
                        test->idle() && !test->workspace()->state()->loadingMoreContacts(), waitLimitMs(15000));
                }},
            {"calls",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    test->openSection(QStringLiteral("calls"), 1);
                    QTRY_VERIFY(test->item(QStringLiteral("recentCallsList"))->property("count").toInt() > 0);
                }},
            {"call-outgoing", [](T *test) { test->callBruno(QStringLiteral("paneVideoCallButton")); }},
            {"call-incoming",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    REVIEW_STEP(test->useScriptedCalls());
                    test->m_bruno = std::make_unique<CallTest::Member>(QStringLiteral("1002"));
                    CallTest::placeCall(*test->m_bruno, QStringLiteral("1001"));
                    startDetached(test->workspace()->calls()->checkIncomingCall(), QStringLiteral("incoming call"));
                    QTRY_VERIFY_WITH_TIMEOUT(test->callPage(), waitLimitMs(15000));
                    QTRY_VERIFY(test->shown(QStringLiteral("callAnswer")));
                }},
            {"call-in-call",
                [](T *test) {
                    REVIEW_STEP(test->callBruno(QStringLiteral("paneAudioCallButton")));
                    test->m_bruno = std::make_unique<CallTest::Member>(QStringLiteral("1002"));
                    const QJsonArray calls = CallTest::serverCalls();
                    QCOMPARE(calls.size(), 1);
                    const QString callId = calls.first()[QStringLiteral("call_id")].toVariant().toString();
                    runTask(CallSignalling(&test->m_bruno->client).answerCall(callId, false, test->m_bruno->token));
                    auto *engine = qobject_cast<FakeRtcEngine *>(test->m_engines->current());
                    QVERIFY(engine);
                    engine->emitEvent([](RtcEventHandler &handler) { handler.onUserJoined(77, 5); });
                    QTRY_VERIFY_WITH_TIMEOUT(test->callPage()->property("active").toBool(), waitLimitMs(15000));
                }},
            {"settings",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    test->openSection(QStringLiteral("settings"), 3);
                }},
            {"settings-language", [](T *test) { test->openSettingsSection(1); }},
            {"settings-blocked-users",
                [](T *test) {
                    REVIEW_STEP(test->openSettingsSection(2));
                    QTRY_VERIFY_WITH_TIMEOUT(test->shown(QStringLiteral("blockedUsersSection")), waitLimitMs(15000));
                }},
            {"settings-voice-notes", [](T *test) { test->openSettingsSection(3); }},
            {"settings-call-devices", [](T *test) { test->openSettingsSection(4); }},
            {"connected-accounts",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    REVIEW_STEP(test->openFrom(QStringLiteral("appMenuButton"), QStringLiteral("appMenu")));
                    test->openFrom(QStringLiteral("appMenu-accounts"), QStringLiteral("connectedAccountsDialog"));
                    QTRY_VERIFY(test->shown(QStringLiteral("accountRow-1003")));
                }},
            {"connected-accounts-remove",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    REVIEW_STEP(test->openFrom(QStringLiteral("appMenuButton"), QStringLiteral("appMenu")));
                    test->openFrom(QStringLiteral("appMenu-accounts"), QStringLiteral("connectedAccountsDialog"));
                    QTRY_VERIFY(test->shown(QStringLiteral("accountRow-1003")));
                    REVIEW_STEP(test->clickOn(
                        findItem(test->item(QStringLiteral("accountRow-1003")), QStringLiteral("accountRemove")),
                        QStringLiteral("accountRemove")));
                    QTRY_VERIFY(test->openPopup(QStringLiteral("accountsQuestion")));
                }},
            {"support-center",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    test->openSupportCenter();
                }},
            {"support-ticket-status",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    REVIEW_STEP(test->openSupportCenter());
                    test->click(QStringLiteral("ticketStatusDropdown"));
                    QTRY_VERIFY(test->shown(QStringLiteral("statusChoice-solved")));
                }},
            {"support-new-ticket",
                [](T *test) {
                    REVIEW_STEP(test->signIn());
                    REVIEW_STEP(test->openSupportCenter());
                    test->openFrom(QStringLiteral("supportNewTicket"), QStringLiteral("newTicketDialog"));
                }},
        };
        return list;
    }

private:
    void openRoot()
    {
        m_view = std::make_unique<QQuickView>();
        m_view->resize(1280, 800);
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        const QString path = m_dir.filePath(QStringLiteral("prefs.conf"));
        QFile::remove(path);
        m_secrets = std::make_shared<MemorySecretStore>();
        m_root = showAppRoot(m_view.get(), [this, path](AppRootState *state) {
            state->setStoreOpener([path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); });
            state->setSessionControllerFactory([this](AppPreferences *preferences, QObject *parent) {
                m_controller = new AuthController(new AuthApi, new AuthSessionStore(preferences, m_secrets), parent);
                return m_controller.data();
            });
        });
        QVERIFY(m_view->status() == QQuickView::Ready);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QTRY_VERIFY_WITH_TIMEOUT(
            item(QStringLiteral("signInPanel")) && item(QStringLiteral("signInPanel"))->isVisible(),
            waitLimitMs(15000));
        QTRY_VERIFY(m_root->isFinished());
    }

    // Renders the window (which lays it out) and saves the picture. A language
    // switch starts no animation, so only the screen's opening waits for its
    // transitions to end.
    void saveShot(const QString &name)
    {
        const QImage image = m_view->grabWindow();
        QVERIFY(!image.isNull());
        const QString dir = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PARLOHAUS_SCREENSHOT_DIR"));
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir + QStringLiteral("/languages"));
        QVERIFY(image.save(QStringLiteral("%1/languages/%2.png").arg(dir, name)));
    }

    // What is wrong with the visible texts. English marks every named item
    // with its side off the centre of its parent and whether it is wholly in
    // view, and Arabic is compared with those marks; an item made since (a
    // list's row) has none. Returns the number of items marked with a side.
    QStringList review(const QString &language, int &sides)
    {
        QStringList problems;
        QList<QQuickItem *> items;
        collectVisible(m_view->contentItem(), items);
        const bool inEnglish = language == QLatin1String("en");
        const bool arabic = language == QLatin1String("ar");
        for (QQuickItem *at : std::as_const(items)) {
            for (const char *property : {"text", "placeholderText", "title"}) {
                const QVariant value = at->property(property);
                if (value.typeId() == QMetaType::QString && m_keys.contains(value.toString()))
                    problems.append(QStringLiteral("shows the key \"%1\": %2").arg(value.toString(), pathOf(at)));
            }
            if (at->inherits("QQuickText") && !at->property("text").toString().isEmpty() && clippedAway(at))
                problems.append(QStringLiteral("text clipped away: %1").arg(pathOf(at)));
            // Other elided texts (a long placeholder) are listed for the person
            // who looks through the screenshots.
            if (at->inherits("QQuickText") && at->property("truncated").toBool() && !isControlLabel(at))
                qInfo().noquote() << language << "elided text:" << at->property("text").toString() << pathOf(at);
            if (at->inherits("QQuickText") && at->property("truncated").toBool() && isControlLabel(at))
                problems.append(
                    QStringLiteral("elided label \"%1\": %2").arg(at->property("text").toString(), pathOf(at)));
            // An empty field shows its placeholder, which must start at the right.
            if (arabic && at->inherits("QQuickText") && at->parentItem()
                && at->parentItem()->inherits("QQuickTextInput")
                && at->property("effectiveHorizontalAlignment").toInt() != Qt::AlignRight) {
                problems.append(QStringLiteral("field not aligned right: %1").arg(pathOf(at)));
            }
            if (arabic && at->inherits("QQuickFlow") && !flowStartsAtRight(at))
                problems.append(QStringLiteral("flow not mirrored: %1").arg(pathOf(at)));
            if (at->objectName().isEmpty())
                continue;
            const bool movedRow = arabic && inGrid(at) && qAbs(at->y() - at->property(kEnglishRow).toReal()) > 1;
            const int side = inFlow(at) || movedRow ? 0 : sideInParent(at);
            if (inEnglish) {
                at->setProperty(kEnglishRow, at->y());
                at->setProperty(kEnglishSide, side);
                at->setProperty(kEnglishWhole, inView(at) == InView::Whole);
                sides += side != 0 ? 1 : 0;
            }
            if (arabic && side != 0 && at->property(kEnglishSide).toInt() == side)
                problems.append(QStringLiteral("not mirrored: %1").arg(pathOf(at)));
            if (arabic && at->property(kEnglishWhole).toBool() && inView(at) == InView::None)
                problems.append(QStringLiteral("scrolled out of view: %1").arg(pathOf(at)));
        }
        return problems;
    }

private slots:
    void init()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        DevServer::control(QStringLiteral("reset"));
        const QStringList keys = AppTranslations::englishTable()->keys();
        m_keys = QSet<QString>(keys.cbegin(), keys.cend());
    }
    void cleanup()
    {
        m_view.reset();
        m_root = nullptr;
        m_engines.reset();
        m_bruno.reset();
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void everyScreenInEveryLanguage_data()
    {
        QTest::addColumn<int>("screen");
        for (qsizetype i = 0; i < screens().size(); ++i)
            QTest::newRow(screens().at(i).name) << int(i);
    }
    void everyScreenInEveryLanguage()
    {
        QFETCH(int, screen);
        const Screen &shown = screens().at(screen);
        openRoot();
        shown.open(this);
        if (QTest::currentTestFailed())
            return;
        stillFrame(m_view.get()); // the popup's and the composer's transitions end

        QStringList problems;
        int sides = 0;
        for (const AppLanguage &language : supportedLanguages()) {
            m_root->changeLanguage(language.locale.name());
            QTRY_COMPARE(I18n::instance()->languageCode(), language.code);
            QCOMPARE(I18n::instance()->rtl(), language.code == QLatin1String("ar"));
            if (shown.reopen && language.code != QLatin1String("en")) {
                shown.reopen(this);
                if (QTest::currentTestFailed())
                    return;
            }
            saveShot(QStringLiteral("%1-%2").arg(QLatin1String(shown.name), language.code));
            for (const QString &problem : review(language.code, sides))
                problems.append(language.code + QStringLiteral(": ") + problem);
        }
        QVERIFY2(sides > 0, "no named item off the centre to check the mirroring with");
        // The whole list, as a failure message is cut short.
        for (const QString &problem : std::as_const(problems))
            qWarning().noquote() << shown.name << problem;
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 problems, listed above").arg(problems.size())));
    }

    // Arabic texts that carry Latin names, as the workspace shows them, in a
    // picture for a person to check their reading order.
    void arabicTextsWithLatinNames()
    {
        switchUiLocale(AppLocale{QStringLiteral("ar"), QString()});
        const QStringList texts{
            translateWithParams(
                QStringLiteral("desktop_typing"), {{QStringLiteral("names"), QStringLiteral("Ada Lovelace")}}),
            translateWithParams(
                QStringLiteral("desktop_seen"), {{QStringLiteral("names"), QStringLiteral("Ada, Grace")}}),
            translateWithParams(
                QStringLiteral("block_user_confirmation"), {{QStringLiteral("name"), QStringLiteral("Nadia Kowal")}}),
            translateWithParams(
                QStringLiteral("delete_conversation_body"), {{QStringLiteral("name"), QStringLiteral("Design team")}}),
            translateWithParams(QStringLiteral("blocked_users_count"),
                {{QStringLiteral("count"), QStringLiteral("5")},
                    {QStringLiteral("userLabel"), translate(QStringLiteral("blocked_user_plural"))}}),
        };
        m_view = std::make_unique<QQuickView>();
        m_view->resize(640, 320);
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(m_view->engine());
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            Rectangle {
                property var texts: []
                color: "white"
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                Column {
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    Repeater {
                        model: texts
                        Label {
                            required property string modelData
                            width: parent.width
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 18
                        }
                    }
                }
            })",
            QUrl(QStringLiteral("qrc:/test/ArabicNames.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        auto *root
            = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{QStringLiteral("texts"), texts}}));
        QVERIFY(root);
        root->setParentItem(m_view->contentItem());
        root->setSize(m_view->size());
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        for (const QString &text : texts)
            QVERIFY2(!text.contains(QLatin1Char('@')), qPrintable(text));
        saveShot(QStringLiteral("arabic-latin-names"));
    }
};

PARLOHAUS_TEST_ALONE(LanguageReviewTest)
#include "LanguageReviewTest.moc"
