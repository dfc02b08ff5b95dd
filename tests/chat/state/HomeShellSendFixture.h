/*
 * Wires a real HomeShellState to recording doubles and to the devserver, so a test can act as one
 * member and watch as another. A test builds a Shell, and a Peer when it needs the other side,
 * waits in settle() and live(), then opens a conversation and calls the state directly. The
 * state's questions go to ScriptedDialogs and its notices to Notices. failNext() and delayNext()
 * arm the server for one later request, so they belong after the setup traffic and just before the
 * action under test.
 */
#pragma once

// A workspace for a fixture member against the devserver, with scripted
// views and notices, and a second member listening on its own socket.
#include "chat/api/ChatApiClient.h"
#include "chat/realtime/RealtimeClient.h"
#include "chat/state/HomeShellState.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"
#include "support/WorkspaceDoubles.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTimer>

namespace SendTest {

using TestSession = TestDoubles::FixedSession;
using TestDoubles::SilentSink;

// One recorded showNotice call; of the action only its presence and label are kept.
struct Notice
{
    QString text;
    int durationMs = 0;
    bool hasAction = false;
    QString actionLabel;
};

class Notices : public NoticePresenter
{
public:
    void showNotice(const QString &text, int durationMs, std::optional<NoticeAction> action) override
    {
        // The values follow the field order of Notice. The label is read only when there is an
        // action.
        shown.append({text, durationMs, action.has_value(), action ? action->label : QString()});
    }
    // Oldest first, so last() on the result is the newest notice; it must not be called on an
    // empty list.
    QStringList texts() const
    {
        QStringList out;
        for (const Notice &notice : shown)
            out.append(notice.text);
        return out;
    }
    // Public so that a test can clear it between steps and compare the whole list again.
    QList<Notice> shown;
};

// The views' side, scripted: answers given in advance, calls recorded.
class ScriptedDialogs : public HomeShellDialogs
{
public:
    // Answers stay in force until a test changes them; they are not used up by a call.
    bool confirmAnswer = true;
    QString file;
    QStringList files;
    // Unset means that the library returns no choice.
    std::optional<QJsonObject> libraryChoice;
    int pickerDelayMs = 0; // the picker stays open this long
    std::function<void()> whilePicking; // runs while the picker is open

    // One entry per call in call order, so the size doubles as a call count.
    QList<ConfirmationRequest> confirmations;
    QList<ChatFileType> pickedTypes;
    QList<MediaLibraryRequest> libraryRequests;
    int focusCleared = 0;
    int composerFocused = 0;
    // The panels share one list, which also shows the order in which they were opened.
    QStringList panels;

    // Unset stands for a cancelled dialog.
    std::optional<ReportChoiceResult> reportAnswer;
    QList<QList<ReportChoice>> reportChoices;
    QStringList reportNames;

    QCoro::Task<std::optional<ReportChoiceResult>> chooseReport(
        QList<ReportChoice> choices, QString conversationName) override
    {
        // Recorded before answering. Nothing here suspends, so the task is already finished when
        // the caller gets it.
        reportChoices.append(choices);
        reportNames.append(conversationName);
        co_return reportAnswer;
    }
    QCoro::Task<bool> confirm(ConfirmationRequest request) override
    {
        confirmations.append(request);
        co_return confirmAnswer;
    }
    QCoro::Task<QString> pickFile(ChatFileType type) override
    {
        // Recorded before the wait, so a test can see that the picker was opened while it is still
        // open.
        pickedTypes.append(type);
        co_await picking();
        co_return file;
    }
    QCoro::Task<QStringList> pickFiles(ChatFileType type) override
    {
        pickedTypes.append(type);
        co_await picking();
        co_return files;
    }
    QCoro::Task<std::optional<QJsonObject>> pickFromMediaLibrary(MediaLibraryRequest request) override
    {
        libraryRequests.append(request);
        co_await picking();
        co_return libraryChoice;
    }
    QCoro::Task<void> showStoryManager(QString) override
    {
        panels.append(QStringLiteral("stories"));
        // Returns at once, as if the member had closed the panel straight away.
        co_return;
    }
    QCoro::Task<void> showPagesInbox(QString) override
    {
        panels.append(QStringLiteral("pages"));
        co_return;
    }
    QCoro::Task<void> showGroupMembers(QString, ConversationThread thread) override
    {
        // The conversation id is added to show which thread was handed over.
        panels.append(QStringLiteral("members:") + thread.conversationId());
        co_return;
    }
    void clearFocus() override { ++focusCleared; }
    void focusComposerAtEnd() override { ++composerFocused; }

private:
    // Runs the hook first and then keeps the picker open for the delay. The event loop goes on
    // meanwhile, so other work can overtake the picker. With no delay it finishes without
    // suspending.
    QCoro::Task<void> picking()
    {
        if (whilePicking)
            whilePicking();
        if (pickerDelayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            // Started before the await, because QCoro does not wait on a timer that is not
            // running.
            timer.start(pickerDelayMs);
            co_await timer;
        }
    }
};

// Time limits sized for tests: the 3000 ms limits fit within the 8000 ms that settle() and live()
// allow.
inline RealtimeDurations fastRealtime()
{
    RealtimeDurations d;
    d.bootstrapLimitMs = 3000;
    d.welcomeWatchdogMs = 3000;
    d.typingStopMs = 200;
    d.ackWaitMs = 3000;
    d.retrySecondMs = 50;
    return d;
}

// One workspace for a fixture member.
struct Shell
{
    // The state keeps plain pointers to the session, sink, notices and dialogs. They are declared
    // before it, so they are destroyed after it; keep that order.
    TestSession session;
    SilentSink sink;
    Notices notices;
    ScriptedDialogs dialogs;
    std::unique_ptr<HomeShellState> state;

    explicit Shell(const QString &userId = QStringLiteral("1001"), VoiceNoteRecorder *recorder = nullptr)
    {
        session.userId = userId;
        // The token is set before the state is built, so the state starts with a complete session.
        session.token = DevServer::sessionFor(userId);
        state = std::make_unique<HomeShellState>(&session);
        state->setNotificationSink(&sink);
        state->setNoticePresenter(&notices);
        state->setDialogs(&dialogs);
        if (recorder)
            state->setVoiceNoteRecorder(recorder);
        HomeShellDurations durations;
        durations.voiceTickMs = 20;
        state->setDurations(durations);
        AppSettings settings;
        // With polling off, no background poll can use up a queued failure or add to the request
        // counts.
        settings.chatPollingEnabled = false;
        state->setAppSettings(settings);
        state->realtime()->setDurations(fastRealtime());
        // Comes last, so the first loads already meet the doubles, durations and settings set
        // above.
        state->initialize();
    }

    // Covers loading only. Sending, uploading and blocking have flags of their own, which tests
    // wait for separately.
    bool idle() const
    {
        return !state->loadingConversations() && !state->refreshing() && !state->openingConversation()
            && !state->refreshPending() && !state->loadingSharedMedia();
    }
    // Idle can be a short gap between two loads, so it is checked again after 50 ms. The limit
    // applies to each pass: the default can take 10000 + 50 + 10000 ms.
    bool waitIdle(int ms = 10000)
    {
        return QTest::qWaitFor([this] { return idle(); }, ms)
            && (QTest::qWait(50), QTest::qWaitFor([this] { return idle(); }, ms));
    }
    // Live socket, capabilities loaded, lists loaded, nothing running.
    bool settle()
    {
        // Stops at the first stage that times out. The stages add up to at most 8000 + 8000 +
        // 20050 ms.
        return QTest::qWaitFor([this] { return state->realtime()->readyToEmit(); }, 8000)
            && QTest::qWaitFor([this] { return !state->capabilities().data().isEmpty(); }, 8000) && waitIdle();
    }
    bool open(const QString &conversationId)
    {
        runTask(state->openConversation(conversationId, std::nullopt, false));
        // The id is compared at the end, so an open that was refused or overtaken returns false.
        return waitIdle() && state->openConversationIdValue() == conversationId;
    }
    // Empty when no thread is open, so a check that a text is absent also holds then.
    QStringList texts() const
    {
        QStringList out;
        if (state->openThread())
            for (const ChatMessage &message : state->openThread()->messages())
                out.append(message.text());
        return out;
    }
    // Returns a copy, which stays as it was when the thread changes later. Empty when no thread is
    // open or the id is not in it.
    std::optional<ChatMessage> message(const QString &id) const
    {
        if (state->openThread())
            for (const ChatMessage &message : state->openThread()->messages())
                if (message.messageId() == id)
                    return message;
        return std::nullopt;
    }
    // Reads the conversation list, so it also works for a conversation that is not open.
    std::optional<ConversationSummary> summary(const QString &id) const
    {
        for (const ConversationSummary &c : state->conversations())
            if (c.conversationId() == id)
                return c;
        return std::nullopt;
    }
};

// The second member: a realtime connection of its own that records events.
struct Peer
{
    // Declared before the realtime client, which is built on its transport, and so destroyed after
    // it.
    ChatApiClient api;
    std::unique_ptr<RealtimeClient> realtime;
    // Collected from the connection on and not cleared by await().
    QList<RealtimeEvent> events;
    QString token;

    explicit Peer(const QString &userId = QStringLiteral("1002"))
    {
        token = DevServer::sessionFor(userId);
        realtime = std::make_unique<RealtimeClient>(api.transport());
        realtime->setDurations(fastRealtime());
        // Connected before the socket is opened, so the first events are recorded too. The lambda
        // holds this Peer's address, so the Peer has to stay where it was built.
        QObject::connect(realtime.get(), &RealtimeClient::realtimeEvent,
            [this](const RealtimeEvent &event) { events.append(event); });
        realtime->connect(token);
    }
    // The constructor merely starts the connection; call this before an action whose event the
    // peer must see.
    bool live()
    {
        return QTest::qWaitFor([this] { return realtime->readyToEmit(); }, 8000);
    }
    // Waits for an event of that name whose payload passes the check.
    std::optional<RealtimeEvent> await(
        const QString &name, const std::function<bool(const QJsonObject &)> &check, int ms = 8000)
    {
        // Searches from the first recorded event, so one that came before this call counts. The
        // check must be specific enough not to match an older event, and it may run many times on
        // the same one. On a timeout the result is empty.
        std::optional<RealtimeEvent> found;
        QTest::qWaitFor(
            [&] {
                for (const RealtimeEvent &event : std::as_const(events)) {
                    if (event.name() == name && check(event.payload())) {
                        found = event;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }
    // The newest message of a conversation as the peer reads it.
    std::optional<ChatMessage> latest(const QString &conversationId)
    {
        const MessagePage page = runTask(api.fetchMessages(conversationId, token));
        if (page.messages().isEmpty())
            return std::nullopt;
        return page.messages().last();
    }
};

// Refuses one matching request with status 500; a repeat of the same request then goes through.
// The message is what the client shows as the error.
inline void failNext(const QString &match, const QString &message = QStringLiteral("Refused by test."))
{
    DevServer::control(QStringLiteral("next"),
        QJsonObject{{"match", match}, {"status", 500},
            {"body", QJsonObject{{"status", "error"}, {"message", message}, {"data", QJsonValue()}}}});
}

// Holds back one matching request; it still gets its normal answer, just later. This opens the
// time window for tests that switch conversation or account meanwhile.
inline void delayNext(const QString &match, int ms)
{
    DevServer::control(QStringLiteral("next"), QJsonObject{{"match", match}, {"delayMs", ms}});
}

inline void resetServer()
{
    DevServer::control(QStringLiteral("reset"));
}

} // namespace SendTest
