// The block confirmation and the report dialog in a real window (Xvfb), over
// the real workspace against the devserver, opened through the workspace's
// own block and report actions: the keyboard (Tab order, Escape), a click
// outside, the reason list with its duplicate ids, what reaches the site, and
// screenshots in English and Arabic.
#include "auth/AuthApi.h"
#include "auth/AuthController.h"
#include "auth/AuthSessionStore.h"
#include "auth/SecretStore.h"
#include "core/AppRootState.h"
#include "core/AppRootView.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"
#include "ui/ViewHarness.h"
#include "workspace/WorkspaceController.h"

#include <QJsonArray>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTemporaryDir>

namespace {

const QString kPassword = QStringLiteral("parlohaus-demo");
// Ada's direct conversation with Bruno (user 1002).
const QString kConversation = QStringLiteral("1");
const QString kPeer = QStringLiteral("1002");

QJsonArray reportsMade()
{
    return DevServer::control(QStringLiteral("safety/reports")).value(QStringLiteral("reports")).toArray();
}

} // namespace

class SafetyDialogsViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QQuickView> m_view;
    AppRootState *m_root = nullptr;
    QPointer<AuthController> m_controller;

    QQuickItem *item(const QString &name) const { return findItem(m_view->contentItem(), name); }
    // A dialog that is fully open; gone() once it has closed completely.
    QObject *popup(const QString &name) const
    {
        QObject *found = m_view->rootObject()->findChild<QObject *>(name);
        return found && found->property("opened").toBool() ? found : nullptr;
    }
    bool gone(const QString &name) const
    {
        QObject *found = m_view->rootObject()->findChild<QObject *>(name);
        return !found || !found->property("visible").toBool();
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    bool focused(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->hasActiveFocus();
    }
    WorkspaceController *workspace() const
    {
        QQuickItem *home = item(QStringLiteral("homeShell"));
        return home ? home->findChild<WorkspaceController *>() : nullptr;
    }
    HomeShellState *state() const { return workspace()->state(); }

    void clickAt(QPointF scenePoint)
    {
        // Lays out what changed since the last frame first.
        m_view->grabWindow();
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, scenePoint.toPoint());
    }
    void click(const QString &name)
    {
        m_view->grabWindow();
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        clickAt(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_view.get(), k, modifiers);
    }
    // Tab (or, backwards, Shift+Tab) through the named controls, in order,
    // from the one that has the focus.
    void tabsThrough(const QStringList &names, bool backwards = false)
    {
        QTRY_VERIFY2(focused(names.first()), qPrintable(names.first()));
        for (const QString &name : names.mid(1)) {
            if (backwards)
                key(Qt::Key_Backtab, Qt::ShiftModifier);
            else
                key(Qt::Key_Tab);
            QTRY_VERIFY2(focused(name), qPrintable(name));
        }
    }
    void shot(const QString &name)
    {
        // The popup's entry and the colour animations end first.
        QTest::qWait(300);
        QVERIFY(!saveScreenshot(m_view.get(), name).isNull());
    }

    void openAsAda()
    {
        m_view = std::make_unique<QQuickView>();
        m_view->resize(1280, 820);
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        const QString path = m_dir.filePath(QStringLiteral("prefs.conf"));
        QFile::remove(path);
        m_root = showAppRoot(m_view.get(), [this, path](AppRootState *root) {
            root->setStoreOpener([path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); });
            root->setSessionControllerFactory([this](AppPreferences *preferences, QObject *parent) {
                m_controller = new AuthController(
                    new AuthApi, new AuthSessionStore(preferences, std::make_shared<MemorySecretStore>()), parent);
                return m_controller.data();
            });
        });
        QVERIFY(m_view->status() == QQuickView::Ready);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QTRY_VERIFY_WITH_TIMEOUT(m_root->isFinished(), 15000);
        QVERIFY(runTask(m_controller->signIn(QStringLiteral("ada"), kPassword, false)));
        QTRY_VERIFY(workspace());
        QTRY_VERIFY(!state()->loadingConversations());
        workspace()->selectEntry(kConversation, QString());
        QTRY_VERIFY(state()->hasOpenThread() && state()->openConversationIdValue() == kConversation);
        QTRY_VERIFY(!state()->openingConversation());
    }

    void askToBlock()
    {
        state()->startToggleBlockActiveUser();
        QTRY_VERIFY(popup(QStringLiteral("confirmDialog")));
    }
    // A report starts once the one before it has ended (the dialog closes
    // before the action does).
    void askToReport()
    {
        QTRY_VERIFY(!state()->reportActionBusy());
        state()->startReportActiveUser();
        QTRY_VERIFY(popup(QStringLiteral("reportDialog")));
    }
    int reasonIndex() const { return popup(QStringLiteral("reportDialog"))->property("selected").toInt(); }
    // Picks a reason from the open list with the mouse.
    void pickReason(int index)
    {
        click(QStringLiteral("reportReason"));
        const QString entry = QStringLiteral("reportReason-%1").arg(index);
        QTRY_VERIFY(item(entry) && item(entry)->isVisible());
        // Scrolls the entry into the list's view first.
        QQuickItem *list = item(entry)->parentItem();
        while (list && !list->inherits("QQuickListView"))
            list = list->parentItem();
        QVERIFY(list);
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 0 /* Beginning */));
        click(entry);
        QObject *listPopup = item(QStringLiteral("reportReason"))->property("popup").value<QObject *>();
        QTRY_VERIFY(listPopup && !listPopup->property("visible").toBool());
    }

private slots:
    void init()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        DevServer::control(QStringLiteral("reset"));
        openAsAda();
    }

    void cleanup()
    {
        m_view.reset();
        m_root = nullptr;
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // Cancel has the focus, Tab goes round the two buttons; Escape, a click
    // outside and cancel send nothing; "block" blocks at once.
    void blockConfirmation()
    {
        const QString name = state()->openThread()->name();
        askToBlock();
        QCOMPARE(textOf(QStringLiteral("confirmBody")),
            translateWithParams(QStringLiteral("block_user_confirmation"), {{QStringLiteral("name"), name}}));
        QCOMPARE(textOf(QStringLiteral("confirmAccept")), translate(QStringLiteral("block")));
        QCOMPARE(textOf(QStringLiteral("confirmCancel")), translate(QStringLiteral("cancel")));
        QCOMPARE(QQmlProperty(item(QStringLiteral("confirmAccept")), QStringLiteral("icon.source"))
                     .read()
                     .toUrl()
                     .fileName(),
            QStringLiteral("block.svg"));
        tabsThrough(
            {QStringLiteral("confirmCancel"), QStringLiteral("confirmAccept"), QStringLiteral("confirmCancel")});
        tabsThrough({QStringLiteral("confirmCancel"), QStringLiteral("confirmAccept")}, true);
        shot(QStringLiteral("safety-block-confirmation-en"));

        key(Qt::Key_Escape);
        QTRY_VERIFY(gone(QStringLiteral("confirmDialog")));
        QTRY_VERIFY(!state()->blockActionBusy());
        QVERIFY(!state()->openThread()->blockedByMe());

        askToBlock();
        clickAt(QPointF(8, 8));
        QTRY_VERIFY(gone(QStringLiteral("confirmDialog")));
        askToBlock();
        click(QStringLiteral("confirmCancel"));
        QTRY_VERIFY(gone(QStringLiteral("confirmDialog")));
        QVERIFY(!state()->openThread()->blockedByMe());
        QVERIFY(!state()->blockActionBusy());

        askToBlock();
        click(QStringLiteral("confirmAccept"));
        QTRY_VERIFY(gone(QStringLiteral("confirmDialog")));
        QTRY_VERIFY(state()->openThread()->blockedByMe());
        QVERIFY(!state()->openThread()->canSendMessages());
        QTRY_VERIFY(!state()->blockActionBusy());

        // Unblocking asks nothing; in Arabic the question mirrors.
        state()->startToggleBlockActiveUser();
        QTRY_VERIFY(!state()->openThread()->blockedByMe() && !state()->blockActionBusy());
        QVERIFY(gone(QStringLiteral("confirmDialog")));
        switchUiLocale(AppLocale{QStringLiteral("ar"), QString()});
        askToBlock();
        QCOMPARE(textOf(QStringLiteral("confirmCancel")), translate(QStringLiteral("cancel")));
        shot(QStringLiteral("safety-block-confirmation-ar"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(gone(QStringLiteral("confirmDialog")));
        QVERIFY(!state()->openThread()->blockedByMe());
    }

    // The reasons in pre-order, Tab through the four controls, the
    // description following the choice, a duplicate id choosing its first
    // entry, and the report that reaches the site.
    void reportDialog()
    {
        const QString name = state()->openThread()->name();
        askToReport();
        QCOMPARE(textOf(QStringLiteral("reportTitle")), QStringLiteral("Report ") + name);
        QObject *dialog = popup(QStringLiteral("reportDialog"));
        const QVariantList choices = dialog->property("choices").toList();
        QStringList labels;
        for (const QVariant &choice : choices)
            labels.append(choice.toMap().value(QStringLiteral("label")).toString());
        QCOMPARE(labels,
            (QStringList{"Impersonation", "Harassment", "  Threats", "    Against me", "    Against others",
                "  Insults", "Spam", "  Links", "Scam", "Something else", "Scam (again)"}));
        QCOMPARE(reasonIndex(), 0);
        QCOMPARE(textOf(QStringLiteral("reportDescription")), QStringLiteral("Pretends to be someone else."));

        tabsThrough({QStringLiteral("reportReason"), QStringLiteral("reportDetails"), QStringLiteral("reportCancel"),
            QStringLiteral("reportSubmit"), QStringLiteral("reportReason")});
        tabsThrough({QStringLiteral("reportReason"), QStringLiteral("reportSubmit"), QStringLiteral("reportCancel"),
                        QStringLiteral("reportDetails")},
            true);

        // The arrow keys on the list choose too.
        click(QStringLiteral("reportDetails"));
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(focused(QStringLiteral("reportReason")));
        key(Qt::Key_Down);
        QTRY_COMPARE(reasonIndex(), 1);
        QTRY_COMPARE(
            textOf(QStringLiteral("reportDescription")), QStringLiteral("Insults, threats or unwanted contact."));

        // "Scam (again)" shares Scam's id: choosing it selects Scam.
        pickReason(10);
        QTRY_COMPARE(reasonIndex(), 8);
        QTRY_COMPARE(textOf(QStringLiteral("reportDescription")), QStringLiteral("Asks for money or passwords."));
        QCOMPARE(item(QStringLiteral("reportReason"))->property("currentIndex").toInt(), 8);

        click(QStringLiteral("reportDetails"));
        QTRY_VERIFY(focused(QStringLiteral("reportDetails")));
        for (const QChar c : QStringLiteral("  asked for my card  "))
            QTest::keyClick(m_view.get(), c.toLatin1());
        shot(QStringLiteral("safety-report-dialog-en"));
        click(QStringLiteral("reportSubmit"));
        QTRY_VERIFY(gone(QStringLiteral("reportDialog")));
        QTRY_VERIFY(!state()->reportActionBusy());
        const QJsonArray reports = reportsMade();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first()[QStringLiteral("category")].toInt(), 6);
        QCOMPARE(reports.first()[QStringLiteral("user_id")].toVariant().toString(), kPeer);
        QCOMPARE(reports.first()[QStringLiteral("reason")].toString(), QStringLiteral("asked for my card"));

        // Escape (also from the details field), a click outside and cancel report nothing.
        askToReport();
        key(Qt::Key_Escape);
        QTRY_VERIFY(gone(QStringLiteral("reportDialog")));
        askToReport();
        click(QStringLiteral("reportDetails"));
        QTRY_VERIFY(focused(QStringLiteral("reportDetails")));
        key(Qt::Key_Escape);
        QTRY_VERIFY(gone(QStringLiteral("reportDialog")));
        askToReport();
        clickAt(QPointF(8, 8));
        QTRY_VERIFY(gone(QStringLiteral("reportDialog")));
        askToReport();
        click(QStringLiteral("reportCancel"));
        QTRY_VERIFY(gone(QStringLiteral("reportDialog")));
        QTRY_VERIFY(!state()->reportActionBusy());
        QCOMPARE(reportsMade().size(), 1);

        switchUiLocale(AppLocale{QStringLiteral("ar"), QString()});
        askToReport();
        QCOMPARE(textOf(QStringLiteral("reportSubmit")), translate(QStringLiteral("submit_report")));
        pickReason(1);
        QTRY_COMPARE(
            textOf(QStringLiteral("reportDescription")), QStringLiteral("Insults, threats or unwanted contact."));
        shot(QStringLiteral("safety-report-dialog-ar"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(gone(QStringLiteral("reportDialog")));
        QCOMPARE(reportsMade().size(), 1);
    }
};

PARLOHAUS_TEST_ALONE(SafetyDialogsViewTest)
#include "SafetyDialogsViewTest.moc"
