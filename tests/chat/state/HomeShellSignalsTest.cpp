// The workspace state's change signals: each change reaches only the group
// of properties it belongs to, and a change that leaves the values as they
// were reaches nobody.
#include "chat/state/HomeShellState.h"
#include "support/TestSupport.h"
#include "support/WorkspaceDoubles.h"

#include <QSignalSpy>

namespace {

using TestDoubles::FixedSession;

// One spy per group signal, read as the list of groups that fired.
class GroupSpies
{
public:
    // The order of these calls is the order of the names in fired(), so expected lists have to
    // follow it: "view" before "composer", whichever was changed first.
    explicit GroupSpies(HomeShellState *state)
    {
        add(state, "view", &HomeShellState::viewChanged);
        add(state, "lists", &HomeShellState::listsChanged);
        add(state, "conversation", &HomeShellState::conversationChanged);
        add(state, "composer", &HomeShellState::composerChanged);
        add(state, "recording", &HomeShellState::recordingChanged);
        add(state, "capabilities", &HomeShellState::capabilitiesChanged);
        add(state, "composerText", &HomeShellState::composerTextChanged);
    }
    // A group is named once however often its signal fired, so a doubled signal does not show
    // here.
    QStringList fired() const
    {
        QStringList names;
        for (const auto &[name, spy] : m_spies)
            if (!spy->isEmpty())
                names.append(name);
        return names;
    }
    void clear()
    {
        for (const auto &entry : m_spies)
            entry.second->clear();
    }

private:
    // A template, since the signal is passed as a member function pointer. The spies sit behind
    // unique_ptr because a QSignalSpy is a QObject and cannot be copied or moved when the vector
    // grows.
    template<typename Signal>
    void add(HomeShellState *state, const char *name, Signal signal)
    {
        m_spies.emplace_back(QString::fromLatin1(name), std::make_unique<QSignalSpy>(state, signal));
    }
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> m_spies;
};

// Just enough of a message to serve as a reply or edit target.
ChatMessage messageWithId(const QString &id)
{
    return ChatMessage::fromJson(QJsonObject{{"message_id", id}, {"message", "hello"}, {"user_id", "1002"}});
}

using Change = std::function<void(HomeShellState &)>;

} // namespace

// Lets the function type be a test data column. The macro has to stand at global scope, after the
// namespace that defines the type.
Q_DECLARE_METATYPE(Change)

class HomeShellSignalsTest : public QObject
{
    Q_OBJECT

private slots:
    void eachChangeReachesItsGroup_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("groups");

        const QStringList none;
        QTest::newRow("section") << Change([](HomeShellState &s) { s.setSection(3); }) << QStringList{"view"};
        // A new state starts in section 0, so setting 0 changes nothing and no signal may follow.
        // The row for an absent reply target checks the same for an optional.
        QTest::newRow("same section") << Change([](HomeShellState &s) { s.setSection(0); }) << none;
        QTest::newRow("filter") << Change([](HomeShellState &s) { s.setConversationFilter(2); }) << QStringList{"view"};
        QTest::newRow("do not disturb") << Change([](HomeShellState &s) { s.setDoNotDisturb(true); })
                                        << QStringList{"view"};
        QTest::newRow("notice") << Change([](HomeShellState &s) { s.showNotice(QStringLiteral("Saved")); })
                                << QStringList{"view"};
        QTest::newRow("reply target") << Change([](HomeShellState &s) { s.setReplyTarget(messageWithId("7")); })
                                      << QStringList{"composer"};
        QTest::newRow("no reply target to none")
            << Change([](HomeShellState &s) { s.setReplyTarget(std::nullopt); }) << none;
        QTest::newRow("edit target") << Change([](HomeShellState &s) { s.setEditTarget(messageWithId("8")); })
                                     << QStringList{"composer"};
        QTest::newRow("composer text") << Change([](HomeShellState &s) { s.setComposerText(QStringLiteral("hi")); })
                                       << QStringList{"composerText"};
        // Two setters in one change: both groups are expected, and none besides them.
        QTest::newRow("two groups at once") << Change([](HomeShellState &s) {
            s.setSection(1);
            s.setReplyTarget(messageWithId("9"));
        }) << QStringList{"view", "composer"};
    }

    void eachChangeReachesItsGroup()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, groups);

        FixedSession session;
        // The state is not initialized and the session is left at its defaults, so these rows need
        // no server.
        HomeShellState state(&session);
        // The spies are attached after construction, so nothing emitted while the state was built
        // counts.
        GroupSpies spies(&state);
        change(state);
        QCOMPARE(spies.fired(), groups);
    }

    // A typing line of the open conversation, and the voice recording's
    // ticker, touch only the conversation and the recording groups.
    void typingLineReachesOnlyTheConversation()
    {
        // The skip sits here and not in an initTestCase(), so that the rows above still run
        // without a server.
        if (!DevServer::installConfig())
            QSKIP("needs the devserver fixture (PARLOHAUS_CONFIG)");
        DevServer::control(QStringLiteral("reset"));
        FixedSession session;
        session.userId = QStringLiteral("1001");
        session.token = DevServer::sessionFor(session.userId);
        HomeShellState state(&session);
        AppSettings settings;
        // A polling tick during the check could refresh the lists and fire further groups.
        settings.chatPollingEnabled = false;
        state.setAppSettings(settings);
        state.initialize();
        // Waits until no load is running and no refresh is due. Otherwise a late answer of the
        // start could fire other groups.
        QTRY_VERIFY_WITH_TIMEOUT(state.hasOpenThread() && !state.loadingConversations() && !state.refreshing()
                && !state.openingConversation() && !state.refreshPending(),
            waitLimitMs(10000));
        const QString open = state.openConversationIdValue();
        QVERIFY(!open.isEmpty());

        GroupSpies spies(&state);
        // The event is handed straight to the handler and no event loop runs before the check, so
        // what the spies hold comes from this one call.
        state.onRealtimeEvent(RealtimeEvent(QStringLiteral("event_server_typing"),
            QJsonObject{{"conversation_id", open}, {"typing_name_list", "Bruno"}}));
        QVERIFY2(spies.fired() == QStringList{"conversation"}, qPrintable(spies.fired().join(", ")));
        QCOMPARE(state.openThreadValue().typingNameList(), QStringLiteral("Bruno"));
        state.dispose();
    }
};

PARLOHAUS_TEST(HomeShellSignalsTest)

#include "HomeShellSignalsTest.moc"
