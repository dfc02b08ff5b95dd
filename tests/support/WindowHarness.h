#pragma once

// The messenger window in a real window for view tests: the real root view
// and session controller against the devserver, with the helpers to find,
// click, type and screenshot its items. Header only: the test executables
// that use it link the auth and workspace folders.
#include "auth/AuthApi.h"
#include "auth/AuthController.h"
#include "auth/AuthSessionStore.h"
#include "auth/SecretStore.h"
#include "core/AppRootState.h"
#include "core/AppRootView.h"
#include "support/TestSupport.h"
#include "support/ViewHarness.h"
#include "workspace/WorkspaceController.h"

#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>

#include <memory>

class WindowHarness
{
public:
    std::unique_ptr<QQuickView> view;
    AppRootState *root = nullptr;
    QPointer<AuthController> controller;

    // Popups live in the window's overlay, which is part of its content item.
    QQuickItem *item(const QString &name) const { return findItem(view->contentItem(), name); }
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }
    bool enabled(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isEnabled();
    }
    bool focused(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->hasActiveFocus();
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    // A popup (menu, dialog) by objectName, once its entry has ended.
    QObject *openPopup(const QString &name) const
    {
        QObject *found = view->rootObject()->findChild<QObject *>(name);
        return found && found->property("opened").toBool() ? found : nullptr;
    }
    // A popup is gone once its closing transition has ended: until then a
    // modal one still takes the clicks meant for the window below.
    bool popupGone(const QString &name) const
    {
        QObject *found = view->rootObject()->findChild<QObject *>(name);
        return !found || !found->property("visible").toBool();
    }
    QString screenName() const
    {
        QQuickItem *loader = item(QStringLiteral("screenLoader"));
        auto *screen = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        return screen ? screen->objectName() : QString();
    }
    WorkspaceController *workspace() const
    {
        QQuickItem *home = item(QStringLiteral("homeShell"));
        return home ? home->findChild<WorkspaceController *>() : nullptr;
    }
    HomeShellState *state() const { return workspace() ? workspace()->state() : nullptr; }

    // Nothing of the workspace loads: the lists, the open conversation and
    // its shared-media overview (which every opening starts).
    bool idle() const
    {
        const HomeShellState *s = state();
        return s && !s->loadingConversations() && !s->refreshing() && !s->openingConversation() && !s->refreshPending()
            && !s->loadingMoreConversations() && !s->loadingSharedMedia();
    }
    // Idle, and still idle once the events that the loads posted (a refresh
    // they arm, a follow-up page) have been handled.
    bool settle()
    {
        const auto wait = [this] { return QTest::qWaitFor([this] { return idle(); }, waitLimitMs(15000)); };
        if (!wait())
            return false;
        flushEvents();
        return wait();
    }

    // Clicks the middle of a visible item, laid out first (a resize or a
    // section changed since the last frame), so that the click lands where
    // the item will be drawn.
    bool click(QQuickItem *target)
    {
        view->grabWindow();
        if (!target || !target->isVisible())
            return false;
        clickAt(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
        return true;
    }
    bool click(const QString &name) { return click(item(name)); }
    void clickAt(QPointF scenePoint, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(view.get(), button, Qt::NoModifier, scenePoint.toPoint());
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(view.get(), k, modifiers); }
    // Types Latin-1 text into the focused item, one key at a time.
    void typeText(const QString &text)
    {
        for (const QChar ch : text)
            QTest::keyClick(view.get(), ch.toLatin1());
    }

    // The root view with a fresh preferences file, on the sign-in screen.
    bool open(const QString &preferencesPath, int width, int height)
    {
        view = std::make_unique<QQuickView>();
        view->resize(width, height);
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QFile::remove(preferencesPath);
        root = showAppRoot(view.get(), [this, preferencesPath](AppRootState *state) {
            state->setStoreOpener(
                [preferencesPath] { return std::make_unique<QSettings>(preferencesPath, QSettings::IniFormat); });
            state->setSessionControllerFactory([this](AppPreferences *preferences, QObject *parent) {
                controller = new AuthController(
                    new AuthApi, new AuthSessionStore(preferences, std::make_shared<MemorySecretStore>()), parent);
                return controller.data();
            });
        });
        if (view->status() != QQuickView::Ready)
            return false;
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return false;
        view->requestActivate();
        return QTest::qWaitForWindowActive(view.get())
            && QTest::qWaitFor([this] { return root->isFinished(); }, waitLimitMs(15000))
            && QTest::qWaitFor([this] { return screenName() == QLatin1String("authScreen"); }, waitLimitMs(15000));
    }
    // Closes the window (before the next test opens its own).
    void close()
    {
        view.reset();
        root = nullptr;
    }

    // Signs a devserver member in through the session controller, as the
    // sign-in form does, and waits for the workspace to settle.
    bool signIn(const QString &userName, const QString &password = QStringLiteral("parlohaus-demo"))
    {
        return controller && runTask(controller->signIn(userName, password, false))
            && QTest::qWaitFor([this] { return screenName() == QLatin1String("homeShell"); }, waitLimitMs(15000))
            && workspace() && settle();
    }

    // The frame is 16 px inside the window on each side.
    bool resizeTo(int innerWidth, int height = 800)
    {
        view->resize(innerWidth + 32, height);
        return QTest::qWaitFor(
            [this, innerWidth] { return workspace()->innerWidth() == double(innerWidth); }, waitLimitMs(5000));
    }

    // Opens a conversation the way a list row does and waits for it.
    bool openConversation(const QString &id)
    {
        workspace()->selectEntry(id, QString());
        const bool opened = QTest::qWaitFor(
            [this, id] { return state()->hasOpenThread() && state()->openConversationIdValue() == id; },
            waitLimitMs(15000));
        view->grabWindow();
        return opened && settle();
    }

    // A screenshot for review under PARLOHAUS_SCREENSHOT_DIR, once the
    // window's transitions and colour animations have ended.
    bool saveShot(const QString &name) { return !saveScreenshot(view.get(), name).isNull(); }
};
