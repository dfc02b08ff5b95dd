/*
 * Drives one QQuickView through start-up, sign-in and navigation, the way a user would. The order
 * of calls matters: open creates the view, the root state and, through a factory, the controller
 * that signIn uses; resizeTo and openConversation then need the workspace that signIn waits for.
 * Items and popups are looked up by object name on each call instead of being kept, since the QML
 * side can replace them. The steps wait with time limits and report failure as false, so a test
 * can wrap them in QVERIFY.
 */
#pragma once

// The messenger window in a real window for view tests: the real root view
// and session controller against the devserver, with the helpers to find,
// click and screenshot its items.
#include "auth/AuthApi.h"
#include "auth/AuthController.h"
#include "auth/AuthSessionStore.h"
#include "auth/SecretStore.h"
#include "core/AppRootState.h"
#include "core/AppRootView.h"
#include "support/TestSupport.h"
#include "workspace/WorkspaceController.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcessEnvironment>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

class WindowHarness
{
public:
    std::unique_ptr<QQuickView> view;
    AppRootState *root = nullptr;
    // Set by the session factory in open; as a QPointer it reads null once the controller is
    // destroyed.
    QPointer<AuthController> controller;

    // Depth-first over the visual children, a parent before its children, so with duplicate names
    // the first match in that order wins.
    static QQuickItem *findIn(QQuickItem *root, const QString &name)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        const auto children = root->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = findIn(child, name))
                return found;
        }
        return nullptr;
    }
    // Popups live in the window's overlay, which is part of its content item.
    QQuickItem *item(const QString &name) const { return findIn(view->contentItem(), name); }
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        // isVisible also counts hidden ancestors, but an item scrolled out of sight or fully
        // transparent still passes.
        return found && found->isVisible() ? found : nullptr;
    }
    // A popup is a QObject and not an item, so the object tree is searched here. Its "opened"
    // turns true after the enter transition, so a popup still animating in gives null.
    QObject *openPopup(const QString &name) const
    {
        QObject *found = view->rootObject()->findChild<QObject *>(name);
        return found && found->property("opened").toBool() ? found : nullptr;
    }
    // Not the opposite of openPopup: during the exit transition "opened" is already false while
    // "visible" still holds. A destroyed popup counts as gone too.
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
    bool idle() const
    {
        const HomeShellState *s = state();
        return s && !s->loadingConversations() && !s->refreshing() && !s->openingConversation() && !s->refreshPending()
            && !s->loadingMoreConversations() && !s->loadingSharedMedia();
    }
    bool settle()
    {
        // Idle must hold on both sides of a 50 ms pause, so that work queued by the first idle
        // moment gets a chance to start. The comma supplies a value because qWait returns void.
        return QTest::qWaitFor([this] { return idle(); }, 15000) && (QTest::qWait(50), true)
            && QTest::qWaitFor([this] { return idle(); }, 15000);
    }

    // Clicks the middle of a visible item (laid out first).
    bool click(QQuickItem *target)
    {
        view->grabWindow();
        if (!target || !target->isVisible())
            return false;
        // For a 100 by 40 item at scene position (20, 10) this gives (70, 30).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }
    bool click(const QString &name) { return click(item(name)); }
    // Types Latin-1 text into the focused item, one key at a time.
    void typeText(const QString &text)
    {
        for (const QChar ch : text)
            QTest::keyClick(view.get(), ch.toLatin1());
    }

    bool open(const QString &preferencesPath, int width, int height)
    {
        view = std::make_unique<QQuickView>();
        view->resize(width, height);
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Runs before the root is shown, so settings left by an earlier run can't affect this one.
        QFile::remove(preferencesPath);
        root = showAppRoot(view.get(), [this, preferencesPath](AppRootState *state) {
            // The path is captured by value because the opener may run after open has returned.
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
        // Key events and active focus need an active window, not just an exposed one.
        view->requestActivate();
        return QTest::qWaitForWindowActive(view.get()) && QTest::qWaitFor([this] { return root->isFinished(); }, 15000)
            && QTest::qWaitFor([this] { return screenName() == QLatin1String("authScreen"); }, 15000);
    }

    bool signIn(const QString &userName, const QString &password = QStringLiteral("parlohaus-demo"))
    {
        // The checks run left to right, and settle comes last because it reads the workspace's
        // state.
        return runTask(controller->signIn(userName, password, false))
            && QTest::qWaitFor([this] { return screenName() == QLatin1String("homeShell"); }, 15000) && workspace()
            && settle();
    }

    // The frame is 16 px inside the window on each side.
    bool resizeTo(int innerWidth, int height = 800)
    {
        view->resize(innerWidth + 32, height);
        return QTest::qWaitFor([this, innerWidth] { return workspace()->innerWidth() == double(innerWidth); }, 5000);
    }

    bool openConversation(const QString &id)
    {
        workspace()->selectEntry(id, QString());
        // The id is compared as well, since a thread opened earlier would satisfy hasOpenThread at
        // once.
        const bool opened = QTest::qWaitFor(
            [this, id] { return state()->hasOpenThread() && state()->openConversationIdValue() == id; }, 15000);
        view->grabWindow();
        return opened && settle();
    }

    bool saveShot(const QString &name)
    {
        const QString dir = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PARLOHAUS_SCREENSHOT_DIR"));
        // The theme's colour animations (200 ms) end first.
        QTest::qWait(300);
        const QImage image = view->grabWindow();
        if (image.isNull())
            return false;
        // Without a target directory the grab still has to succeed, but nothing is written.
        if (dir.isEmpty())
            return true;
        QDir().mkpath(dir);
        return image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
};
