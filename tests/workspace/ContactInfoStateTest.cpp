// The contact panel's state and the see-all dialog's over a workspace state
// against the devserver: the sections from the overview, see-all paging with
// the merge of repeated ids, a first load that waits for another page load,
// Retry after a failed first load, answers after closing, and the hooks that
// enable the panel's safety actions.
#include "workspace/ContactInfoState.h"
#include "chat/realtime/RealtimeClient.h"
#include "support/TestSupport.h"
#include "support/WorkspaceDoubles.h"

#include <QSet>
#include <QSignalSpy>

namespace {

using TestSession = TestDoubles::FixedSession;

// A workspace signed in as Ada with conversation 1 open and its overview loaded.
struct OpenShell
{
    TestSession session;
    std::unique_ptr<HomeShellState> state;

    OpenShell()
    {
        session.userId = QStringLiteral("1001");
        session.token = DevServer::sessionFor(session.userId);
        state = std::make_unique<HomeShellState>(&session);
        AppSettings settings;
        settings.chatPollingEnabled = false;
        state->setAppSettings(settings);
        state->initialize();
    }
    bool openFirst()
    {
        state->startOpenConversation(QStringLiteral("1"), QString());
        return QTest::qWaitFor(
            [this] {
                return state->hasOpenThread() && state->openConversationIdValue() == QLatin1String("1")
                    && !state->openingConversation() && !state->loadingSharedMedia() && state->sharedMedia();
            },
            30000);
    }
};

QStringList keys(const QVariantList &items)
{
    QStringList out;
    for (const QVariant &v : items)
        out << SharedContent::itemKey(v.value<SharedMediaItem>());
    return out;
}

} // namespace

class ContactInfoStateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("the devserver (CTest fixture) is not running");
    }

    void init() { DevServer::control(QStringLiteral("reset")); }

    void panelSectionsFromTheOverview()
    {
        OpenShell shell;
        ContactInfoState info;
        info.setShellState(shell.state.get());
        QVERIFY(!info.hasConversation());
        QVERIFY(shell.openFirst());
        QTRY_VERIFY(info.hasConversation());
        QCOMPARE(info.mediaItems().size(), 6);
        QCOMPARE(info.mediaCount(), QStringLiteral("81"));
        QVERIFY(info.mediaSeeAll());
        QCOMPARE(info.fileItems().size(), 2);
        QCOMPARE(info.linkItems().size(), 3);
        QVERIFY(!info.mediaLoading());
        QVERIFY(info.direct());

        // The safety actions follow their hooks.
        QVERIFY(!shell.state->profileActionAvailable());
        int reports = 0;
        shell.state->setUserSafetyActions({{}, [&reports] { ++reports; }, {}});
        QVERIFY(shell.state->reportActionAvailable());
        shell.state->requestReport();
        shell.state->requestToggleBlock(); // unset: nothing
        QCOMPARE(reports, 1);
    }

    void seeAllPagesAndMergesRepeatedIds()
    {
        OpenShell shell;
        QVERIFY(shell.openFirst());
        SharedContentDialogState dialog;
        dialog.setShellState(shell.state.get());
        dialog.setCategory(0);
        dialog.open();
        QVERIFY(dialog.loading());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.loading(), waitLimitMs(20000));
        QCOMPARE(dialog.items().size(), 72);
        QVERIFY(dialog.hasMore());
        const QStringList first = keys(dialog.items());

        dialog.loadMore();
        QVERIFY(dialog.loadingMore());
        dialog.loadMore(); // a second start is a no-op
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.loadingMore(), waitLimitMs(20000));
        QVERIFY(!dialog.hasMore());
        const QStringList merged = keys(dialog.items());
        // 81 media in all; the repeated id and the item without an id count once.
        QCOMPARE(merged.size(), 79);
        QCOMPARE(QSet<QString>(merged.cbegin(), merged.cend()).size(), merged.size());
        QCOMPARE(merged.mid(0, 72), first);
        const int repeated = int(merged.indexOf(QStringLiteral("image:9103")));
        QVERIFY(repeated >= 0 && repeated < 72); // keeps its first place...
        QCOMPARE(dialog.items().at(repeated).value<SharedMediaItem>().message(),
            QStringLiteral("Pier photo 4 (edited)")); // ...and takes the newer content
        QVERIFY(dialog.count().toInt() >= merged.size());
    }

    void aFirstLoadWaitsForAnotherPageLoad()
    {
        OpenShell shell;
        QVERIFY(shell.openFirst());
        // Another page load runs (slowed down by the server).
        DevServer::control(QStringLiteral("next"), QJsonObject{{"match", "/chat/shared"}, {"delayMs", 800}});
        auto other = shell.state->loadSharedMediaPage(QStringLiteral("files"));
        QVERIFY(shell.state->loadingSharedMediaPage());

        SharedContentDialogState dialog;
        dialog.setShellState(shell.state.get());
        dialog.setCategory(2);
        dialog.open();
        QVERIFY(dialog.loading());
        QVERIFY(dialog.loadingMore()); // follows the running load
        runTask(std::move(other), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.loading(), waitLimitMs(20000));
        QCOMPARE(dialog.items().size(), 3); // it ran once the other ended
    }

    void retryAfterAFailedFirstLoadRunsItAgain()
    {
        OpenShell shell;
        QVERIFY(shell.openFirst());
        DevServer::control(QStringLiteral("next"), QJsonObject{{"match", "/chat/shared"}, {"status", 500}});
        SharedContentDialogState dialog;
        dialog.setShellState(shell.state.get());
        dialog.setCategory(1);
        dialog.open();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.error().isEmpty(), waitLimitMs(20000));
        QVERIFY(!dialog.loading());
        QVERIFY(dialog.items().isEmpty());
        dialog.retry();
        QVERIFY(dialog.loading());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.loading(), waitLimitMs(20000));
        QVERIFY(dialog.error().isEmpty());
        QCOMPARE(dialog.items().size(), 2);
    }

    void answersAfterClosingChangeNothing()
    {
        OpenShell shell;
        QVERIFY(shell.openFirst());
        SharedContentDialogState dialog;
        dialog.setShellState(shell.state.get());
        QSignalSpy pages(&dialog, &SharedContentDialogState::pageChanged);
        dialog.open();
        dialog.close();
        pages.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!shell.state->loadingSharedMediaPage(), waitLimitMs(20000));
        QCOMPARE(pages.count(), 0);
        QVERIFY(dialog.items().isEmpty());
    }
};

PARLOHAUS_TEST(ContactInfoStateTest)
#include "ContactInfoStateTest.moc"
