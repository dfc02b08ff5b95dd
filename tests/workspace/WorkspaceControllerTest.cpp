// The workspace's owner without a window: the notice rules, modal views and
// the confirmation, the section switch, Ctrl+K's state side, the app menu's
// entries, and that nothing reaches a workspace that has ended.
#include "workspace/WorkspaceController.h"
#include "chat/realtime/RealtimeClient.h"
#include "core/DetachedTask.h"
#include "support/TestSupport.h"
#include "support/WorkspaceDoubles.h"

#include <QPointer>
#include <QSignalSpy>

#include <QCoroTimer>

#include <chrono>

namespace {

using TestDoubles::FixedSession;

// Becomes true once `ms` have passed (a condition for QTRY_VERIFY).
class Later
{
public:
    explicit Later(int ms)
    {
        QTimer::singleShot(ms, &m_context, [this] { m_passed = true; });
    }
    bool passed() const { return m_passed; }

private:
    QObject m_context;
    bool m_passed = false;
};

// Answers every modal view at once with `answer`, recording what it was asked.
struct ModalScript
{
    QVariant answer;
    QList<QUrl> views;
    QList<QVariantMap> properties;

    void attach(WorkspaceController &workspace)
    {
        QObject::connect(&workspace, &WorkspaceController::modalRequested, &workspace,
            [this, &workspace](int id, const QUrl &view, const QVariantMap &props) {
                views.append(view);
                properties.append(props);
                workspace.finishModal(id, answer);
            });
    }
};

} // namespace

class WorkspaceControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void noticesLastOrStay()
    {
        WorkspaceController workspace;
        QSignalSpy changes(&workspace, &WorkspaceController::noticeChanged);

        // Without an action: gone after its duration.
        workspace.state()->showNotice(QStringLiteral("Saved"), 40);
        QCOMPARE(workspace.state()->statusTextValue(), QStringLiteral("Saved"));
        QVERIFY(workspace.noticeShown());
        QVERIFY(!workspace.noticeSticky());
        QTRY_VERIFY(!workspace.noticeShown());

        // With an action: stays past its duration until taken.
        int runs = 0;
        workspace.showNotice(QStringLiteral("Camera access is blocked by the system."), 30,
            NoticeAction{QStringLiteral("Open Settings"), [&runs] { ++runs; }});
        QCOMPARE(workspace.noticeActionLabel(), QStringLiteral("Open Settings"));
        const Later later(120);
        QTRY_VERIFY(later.passed());
        QVERIFY(workspace.noticeShown());
        workspace.takeNoticeAction();
        QCOMPARE(runs, 1);
        QVERIFY(!workspace.noticeShown());
        workspace.takeNoticeAction();
        QCOMPARE(runs, 1);

        // Dismissed without taking the action; a new notice replaces the shown one.
        workspace.showNotice(QStringLiteral("One"), 4000, NoticeAction{QStringLiteral("Undo"), [&runs] { ++runs; }});
        workspace.showNotice(QStringLiteral("Two"), 4000, std::nullopt);
        QCOMPARE(workspace.noticeText(), QStringLiteral("Two"));
        QVERIFY(!workspace.noticeSticky());
        workspace.dismissNotice();
        QVERIFY(!workspace.noticeShown());
        QCOMPARE(runs, 1);
        QVERIFY(changes.size() >= 6);

        // After the workspace ended, notices go nowhere.
        workspace.dispose();
        changes.clear();
        workspace.state()->showNotice(QStringLiteral("Late"), 4000);
        workspace.showNotice(QStringLiteral("Late"), 4000, std::nullopt);
        QVERIFY(!workspace.noticeShown());
        QCOMPARE(workspace.state()->statusTextValue(), QStringLiteral("Saved"));
        QCOMPARE(changes.size(), 0);
    }

    void confirmationAsksTheView_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirm") << QVariant(true) << true;
        QTest::newRow("cancel") << QVariant(false) << false;
        QTest::newRow("dismissed") << QVariant() << false;
    }

    void confirmationAsksTheView()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, confirmed);
        WorkspaceController workspace;
        ModalScript script{answer};
        script.attach(workspace);
        const bool result = runTask(workspace.confirm(ConfirmationRequest{QStringLiteral("Delete message?"),
            QStringLiteral("It goes for everyone."), QStringLiteral("Delete"), true}));
        QCOMPARE(result, confirmed);
        QCOMPARE(
            script.views, (QList<QUrl>{QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Workspace/ConfirmDialog.qml"))}));
        QCOMPARE(script.properties.first().value("title").toString(), QStringLiteral("Delete message?"));
        QCOMPARE(script.properties.first().value("destructive").toBool(), true);
        QCOMPARE(workspace.openModalCount(), 0);
    }

    void reportChoiceAsksTheView_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<qint64>("categoryId"); // 0: no answer
        QTest::addColumn<QString>("reason");
        QTest::newRow("submit") << QVariant(QVariantMap{{"categoryId", 6}, {"reason", "  for money \n"}}) << qint64(6)
                                << QStringLiteral("for money");
        QTest::newRow("submit without details")
            << QVariant(QVariantMap{{"categoryId", 2}, {"reason", ""}}) << qint64(2) << QString();
        QTest::newRow("dismissed") << QVariant() << qint64(0) << QString();
        QTest::newRow("no category") << QVariant(QVariantMap{{"reason", "x"}}) << qint64(0) << QString();
        QTest::newRow("category 0") << QVariant(QVariantMap{{"categoryId", 0}}) << qint64(0) << QString();
    }

    // The reasons reach the view with their description and the entry that
    // choosing them selects (the first with the same id); the answer is the
    // chosen id and the trimmed details.
    void reportChoiceAsksTheView()
    {
        QFETCH(QVariant, answer);
        QFETCH(qint64, categoryId);
        QFETCH(QString, reason);
        const auto category = [](qint64 id, const QString &name, const QString &description) {
            return ReportCategory::fromJson(
                QJsonObject{{"category_id", id}, {"category_name", name}, {"category_description", description}});
        };
        const QList<ReportChoice> choices{{category(6, "Scam", " Asks for money. "), "Scam"},
            {category(2, "Spam", ""), "Spam"}, {category(21, "Links", ""), "  Links"},
            {category(6, "Scam (again)", "Other text"), "Scam (again)"}};
        WorkspaceController workspace;
        ModalScript script{answer};
        script.attach(workspace);
        const std::optional<ReportChoiceResult> result
            = runTask(workspace.chooseReport(choices, QStringLiteral("Bruno Costa")));
        QCOMPARE(result.has_value(), categoryId != 0);
        if (result)
            QCOMPARE(*result, (ReportChoiceResult{categoryId, reason}));
        QCOMPARE(script.views, (QList<QUrl>{QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Workspace/ReportDialog.qml"))}));
        QCOMPARE(script.properties.first().value("title").toString(), QStringLiteral("Report Bruno Costa"));
        QList<int> targets;
        QStringList descriptions;
        for (const QVariant &entry : script.properties.first().value("choices").toList()) {
            targets.append(entry.toMap().value("target").toInt());
            descriptions.append(entry.toMap().value("description").toString());
        }
        QCOMPARE(targets, (QList<int>{0, 1, 2, 0}));
        QCOMPARE(descriptions, (QStringList{"Asks for money.", "", "", "Other text"}));

        // No reasons: no dialog.
        QVERIFY(!runTask(workspace.chooseReport({}, QStringLiteral("Bruno Costa"))));
        QCOMPARE(script.views.size(), 1);
    }

    // A step waiting for a modal view resumes when the view answers (also when
    // deferred deletions run first), and with no answer when the workspace ends first.
    void modalViewsEnd()
    {
        WorkspaceController workspace;
        QSignalSpy requests(&workspace, &WorkspaceController::modalRequested);
        QSignalSpy closed(&workspace, &WorkspaceController::modalClosed);
        std::optional<QVariant> first;
        std::optional<QVariant> second;
        startDetached(
            [](WorkspaceController *w, std::optional<QVariant> *out) -> QCoro::Task<void> {
                *out = co_await w->openModal(QUrl(QStringLiteral("qrc:/a.qml")), {});
            }(&workspace, &first),
            QStringLiteral("first"));
        startDetached(
            [](WorkspaceController *w, std::optional<QVariant> *out) -> QCoro::Task<void> {
                *out = co_await w->openModal(QUrl(QStringLiteral("qrc:/b.qml")), {});
            }(&workspace, &second),
            QStringLiteral("second"));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(workspace.openModalCount(), 2);

        workspace.finishModal(requests.at(0).at(0).toInt(), QStringLiteral("chosen"));
        // A wait loop may run deferred deletions before the queued resumption.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(first.has_value());
        QCOMPARE(first->toString(), QStringLiteral("chosen"));
        QVERIFY(!second);
        workspace.finishModal(requests.at(0).at(0).toInt(), QStringLiteral("again")); // answered already

        workspace.dispose();
        QTRY_VERIFY(second.has_value());
        QVERIFY(!second->isValid());
        QCOMPARE(closed.size(), 2);
        QCOMPARE(workspace.openModalCount(), 0);
        // Once ended, a modal view is not even asked for.
        const QVariant late = runTask(workspace.openModal(QUrl(QStringLiteral("qrc:/c.qml")), {}));
        QVERIFY(!late.isValid());
        QCOMPARE(requests.size(), 2);
    }

    // The window going away destroys the workspace with a view still open:
    // the waiting step still resumes, with no answer, and finds it gone.
    void modalViewOutlivedByItsStep()
    {
        auto workspace = std::make_unique<WorkspaceController>();
        std::optional<QVariant> answer;
        bool sawWorkspace = true;
        startDetached(
            [](QPointer<WorkspaceController> w, std::optional<QVariant> *out, bool *saw) -> QCoro::Task<void> {
                *out = co_await w->openModal(QUrl(QStringLiteral("qrc:/a.qml")), {});
                *saw = !w.isNull();
            }(workspace.get(), &answer, &sawWorkspace),
            QStringLiteral("open"));
        QCOMPARE(workspace->openModalCount(), 1);
        workspace.reset();
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->isValid());
        QVERIFY(!sawWorkspace);
    }

    void sectionSwitchAndSearchShortcut()
    {
        WorkspaceController workspace;
        HomeShellState *state = workspace.state();
        QSignalSpy focus(&workspace, &WorkspaceController::searchFocusRequested);
        QSignalSpy routed(&workspace, &WorkspaceController::sectionRouted);

        state->setConversationFilter(2);
        workspace.selectSection(int(HomeShellState::WorkspaceSection::settings));
        QCOMPARE(state->section(), 3);
        QVERIFY(!state->listRequested());
        QCOMPARE(state->conversationFilter(), 2);
        QCOMPARE(routed.size(), 1);
        QVERIFY(!workspace.hasMainPage()); // the settings page is not built into this program
        QCOMPARE(workspace.sectionTitleKey(), QStringLiteral("settings"));

        // Ctrl+K from settings: chats, "All", the list, then the field.
        workspace.focusSearch();
        QCOMPARE(state->section(), 0);
        QCOMPARE(state->conversationFilter(), 0);
        QVERIFY(state->listRequested());
        QCOMPARE(focus.size(), 1);
        QCOMPARE(
            workspace.mainPaneSource(), QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Workspace/ConversationPane.qml")));

        // In contacts it stays there and only brings the list back.
        workspace.selectSection(int(HomeShellState::WorkspaceSection::contacts));
        state->setConversationFilter(3);
        state->setListRequested(false);
        workspace.focusSearch();
        QCOMPARE(state->section(), 2);
        QCOMPARE(state->conversationFilter(), 3);
        QVERIFY(state->listRequested());
        QCOMPARE(focus.size(), 2);

        // The start-conversation button: contacts, then the field.
        workspace.selectSection(0);
        workspace.startConversation();
        QCOMPARE(state->section(), 2);
        QCOMPARE(focus.size(), 3);

        // An index outside the sections changes nothing.
        workspace.selectSection(7);
        QCOMPARE(state->section(), 2);
        // Without an open conversation the info action does nothing.
        QSignalSpy dialogs(&workspace, &WorkspaceController::infoDialogRequested);
        state->setInfoPanelOpen(false);
        workspace.openInfoPanel();
        QVERIFY(!state->infoPanelOpen());
        QCOMPARE(dialogs.size(), 0);
    }

    // Signed out: the state ends at once, without resetting itself for no
    // session, and starts nothing afterwards.
    void signOutEndsTheStateWithoutReset()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver fixture (PARLOHAUS_CONFIG)");
        DevServer::control(QStringLiteral("reset"));
        FixedSession session;
        session.userId = QStringLiteral("1001");
        session.token = DevServer::sessionFor(session.userId);
        HomeShellState state(&session);
        AppSettings settings;
        settings.chatPollingEnabled = false;
        state.setAppSettings(settings);
        QList<std::pair<std::optional<QString>, bool>> calls;
        state.setCallStarter([&calls](std::optional<QString> userId, bool video) { calls.append({userId, video}); });
        state.initialize();
        QTRY_VERIFY_WITH_TIMEOUT(state.realtime()->readyToEmit(), waitLimitMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(state.hasOpenThread() && !state.loadingConversations() && !state.refreshing()
                && !state.openingConversation() && !state.refreshPending(),
            waitLimitMs(10000));

        // The call buttons reach the calls subsystem while the state runs.
        state.startVideoCall(QStringLiteral(" 1002 "));
        state.startAudioCall(QString());
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).first, std::optional<QString>(QStringLiteral("1002")));
        QVERIFY(calls.at(0).second);
        QCOMPARE(calls.at(1).first, std::nullopt);

        const QString snapshot = state.tokenSnapshot();
        const quint64 refreshes = state.refreshRuns();
        QSignalSpy lists(&state, &HomeShellState::listsChanged);
        session.token.clear();
        state.sessionChanged();
        QVERIFY(!state.isMounted());
        QCOMPARE(state.tokenSnapshot(), snapshot); // no reset for the empty token
        QVERIFY(!state.loadingConversations());
        QVERIFY(!state.conversations().isEmpty());
        QVERIFY(!state.realtime()->readyToEmit());
        QVERIFY(!state.pollTimerActive());
        QCOMPARE(lists.size(), 0);

        state.startRefresh();
        state.startAudioCall(QStringLiteral("1002"));
        QCOMPARE(state.refreshRuns(), refreshes);
        QCOMPARE(calls.size(), 2);
    }

    void appMenuEntries()
    {
        WorkspaceController workspace;
        HomeShellState *state = workspace.state();
        workspace.chooseMenuEntry(QStringLiteral("dnd"));
        QVERIFY(state->doNotDisturb());
        workspace.chooseMenuEntry(QStringLiteral("dnd"));
        QVERIFY(!state->doNotDisturb());
        workspace.chooseMenuEntry(QStringLiteral("DND")); // values compare exactly
        QVERIFY(!state->doNotDisturb());

        // Accounts: nothing until the feature sets its hook; then one dialog
        // at a time.
        QVERIFY(!workspace.accountsAvailable());
        workspace.chooseMenuEntry(QStringLiteral("accounts"));
        int opened = 0;
        int closed = 0;
        bool closeIt = false;
        workspace.setAccountsDialog([&](WorkspaceController *) -> QCoro::Task<void> {
            ++opened;
            while (!closeIt)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            closeIt = false;
            ++closed;
        });
        QVERIFY(workspace.accountsAvailable());
        workspace.chooseMenuEntry(QStringLiteral("accounts"));
        workspace.chooseMenuEntry(QStringLiteral("accounts"));
        QCOMPARE(opened, 1);
        closeIt = true;
        QTRY_COMPARE(closed, 1);
        workspace.chooseMenuEntry(QStringLiteral("accounts"));
        QCOMPARE(opened, 2);
        closeIt = true;
        QTRY_COMPARE(closed, 2);
    }
};

PARLOHAUS_TEST(WorkspaceControllerTest)

#include "WorkspaceControllerTest.moc"
