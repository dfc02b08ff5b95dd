// The workspace chat state under load, against a small plain-HTTP site on the
// loopback address in this process (so every figure holds the state's own
// work plus its local round trips):
// - a burst of 10,000 realtime events through the dispatch;
// - 100 refreshes of a list of 1,000 conversations, each moving a few;
// - paging an open conversation back from 20 to 10,000 messages of a
//   realistic mix (every content kind of the devserver fixtures): the cost of
//   one older page with 100 and with 10,000 loaded;
// - the heap the state holds per loaded message once 10,000 are loaded;
// - events that change rows, each run to its end (a message arriving in the
//   open conversation, an edit, a reaction, a conversation moving to the
//   top): the rows they change and the model resets (a row change never
//   resets a model).
//
// Targets: one page at 10,000 loaded costs at most 1.2x one page at 100; at
// most 2 KiB of heap per loaded message; no model reset.
#include "chat/model/ChatPages.h"
#include "chat/state/ConversationListModel.h"
#include "chat/state/HomeShellState.h"
#include "chat/state/MessageListModel.h"
#include "core/ApiConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>

#include <QCoroTask>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

const QString kBase = QStringLiteral("/api-addon-parlohaus");
// Conversation 0 is the only one with messages on the site. Refresh rounds and the events that
// move a conversation pick from 1 to 999, so they leave its place alone.
const QString kOpen = QStringLiteral("0");
constexpr int kConversations = 1000;
constexpr int kMessages = 10'000;
constexpr int kTimedPages = 25;
// The site serves pages of this size whatever a request asks for, and the counts checked in main
// rest on it.
constexpr int kPage = 20;
constexpr int kEvents = 10'000;
constexpr int kRefreshes = 100;
constexpr int kMovedPerRefresh = 5;
constexpr int kRowEvents = 400;
constexpr double kPagingTarget = 1.2;
constexpr double kHeapTargetBytes = 2048;

QHttpServerResponse ok(const QJsonObject &data)
{
    return QHttpServerResponse(QJsonObject{{"status", "success"}, {"message", ""}, {"data", data}});
}

// Every content kind of the devserver's message fixtures.
QList<QJsonObject> messageKinds()
{
    // Read from the source tree at run time. Without the fixtures there is nothing to build
    // messages from, so the bench aborts.
    QFile file(QStringLiteral(PARLOHAUS_SOURCE_DIR "/devserver/fixtures/chat-messages.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    const QByteArray raw = file.readAll().replace("{origin}", "http://site.test");
    QList<QJsonObject> kinds;
    const QJsonObject pages = QJsonDocument::fromJson(raw).object();
    // The fixtures are keyed by conversation; their messages are flattened into one list, since
    // the site puts all of them into its single open conversation.
    for (const QString &conversation : pages.keys())
        for (const QJsonValue &m : pages.value(conversation).toObject().value("messages").toArray())
            kinds.append(m.toObject());
    return kinds;
}

// The site: a list of conversations whose last messages move them to the
// top, and one open conversation with its messages and change feed.
struct FakeSite
{
    // The server lives on the main thread, so it answers only while an event loop runs. That is
    // why timed() and spinUntil() spin one instead of blocking.
    QHttpServer server;
    // Filled before the constructor's body runs, which needs it: addMessage() takes a remainder by
    // its size, so it must not be empty.
    QList<QJsonObject> kinds = messageKinds();
    // Indexed by conversation number; holds the id of that conversation's last message.
    QList<qint64> lastIds;
    QList<QJsonObject> messages; // of the open conversation, oldest first
    // Row numbers stay valid because messages are only ever appended.
    QHash<QString, qsizetype> rowOfId;
    QList<std::pair<QString, QJsonObject>> feed; // (new|updated, message), cursor = index + 1
    // Starts above every id in use (the open conversation's messages begin at 1, the other last
    // messages at 100,000), so an id drawn from here is newer than all before it.
    qint64 nextMessageId = 1'000'000;
    int requests = 0;

    FakeSite()
    {
        for (int i = 0; i < kConversations; ++i)
            lastIds.append(100'000 + i);
        // Enough for the timed pages beyond 10,000 loaded.
        for (int i = 0; i < kMessages + (kTimedPages + 1) * kPage; ++i)
            addMessage(QString::number(1 + i));
        // The starting messages are history and not changes, so the feed begins empty and a cursor
        // of 0 means nothing has happened yet.
        feed.clear();

        // The handler keeps its own copy of `data`, since it runs long after this constructor has
        // returned. Every routed request is counted, which gives the report its number of local
        // requests.
        const auto route = [this](const QString &path, std::function<QJsonObject(const QUrlQuery &)> data) {
            server.route(kBase + path, [this, data](const QHttpServerRequest &request) {
                ++requests;
                return ok(data(request.query()));
            });
        };
        route(QStringLiteral("/chat/conversations"), [this](const QUrlQuery &) { return list(); });
        route(QStringLiteral("/chat/contacts"), [](const QUrlQuery &) {
            QJsonArray items;
            for (int i = 0; i < 20; ++i)
                items.append(QJsonObject{{"user_id", 2000 + i}, {"user_name", QStringLiteral("member%1").arg(i)}});
            return QJsonObject{{"items", items}, {"has_more", false}};
        });
        route(QStringLiteral("/chat/calls/history"), [](const QUrlQuery &) {
            return QJsonObject{{"items", QJsonArray()}};
        });
        // The query is ignored: the answer is conversation 0 with its newest 20 messages,
        // whichever id is asked for.
        route(QStringLiteral("/chat/conversation"), [this](const QUrlQuery &) {
            QJsonObject detail{{"conversation_id", kOpen}, {"name", "Conversation 0"}, {"user_id", "2000"},
                {"messages", page(0)}, {"has_more", messages.size() > kPage},
                {"messages_count", qint64(messages.size())}};
            return QJsonObject{{"conversation", detail}};
        });
        route(QStringLiteral("/chat/messages"), [this](const QUrlQuery &query) {
            // One address serves two directions: with last_message_id it returns what is newer
            // than that message, otherwise it pages back by offset.
            if (query.hasQueryItem("last_message_id")) {
                const qint64 after = query.queryItemValue("last_message_id").toLongLong();
                QJsonArray newer;
                // Walks back from the newest and stops at the first id that is not newer, which
                // relies on ids rising along the list. Prepending keeps the answer oldest first.
                for (qsizetype i = messages.size() - 1; i >= 0; --i) {
                    if (messages.at(i).value("message_id").toString().toLongLong() <= after)
                        break;
                    newer.prepend(messages.at(i));
                }
                return QJsonObject{{"messages", newer}, {"has_more", false}};
            }
            const int offset = query.queryItemValue("offset").toInt();
            // The offset counts back from the newest message. With 10,520 messages and an offset
            // of 100, end is 10,420: the page holds rows 10,400 to 10,419, and next_offset is 120.
            // A message added meanwhile shifts every offset by one.
            const int end = std::max(0, int(messages.size()) - offset);
            const bool more = end - kPage > 0;
            QJsonObject data{{"messages", page(offset)}, {"has_more", more}, {"user_is_online", true}};
            if (more)
                data.insert("next_offset", offset + kPage);
            return data;
        });
        route(QStringLiteral("/chat/messages/changes"), [this](const QUrlQuery &query) {
            // The entry at index i has cursor i + 1, so reading from index `after` gives just what
            // follows the cursor. With 5 entries and a cursor of 3, entries 3 and 4 are sent and
            // next_cursor is 5. A missing value reads as 0 and returns the whole feed.
            const qsizetype after = query.queryItemValue("after_event_id").toLongLong();
            QJsonArray fresh;
            QJsonArray updated;
            for (qsizetype i = std::max<qsizetype>(after, 0); i < feed.size(); ++i)
                (feed.at(i).first == QLatin1String("new") ? fresh : updated).append(feed.at(i).second);
            return QJsonObject{{"next_cursor", qint64(feed.size())}, {"has_more", false}, {"new_messages", fresh},
                {"updated_messages", updated}, {"deleted_message_ids", QJsonArray()}};
        });
        route(QStringLiteral("/chat/native/message"), [this](const QUrlQuery &query) {
            // An id the site does not hold gives a successful answer with empty data, not an
            // error.
            const qsizetype row = rowOfId.value(query.queryItemValue("message_id"), -1);
            return row < 0 ? QJsonObject() : QJsonObject{{"message", messages.at(row)}};
        });
        route(QStringLiteral("/chat/shared"), [](const QUrlQuery &) { return QJsonObject{{"items", QJsonArray()}}; });
        route(QStringLiteral("/chat/reactions/types"), [](const QUrlQuery &) {
            return QJsonObject{{"items", QJsonArray()}};
        });
        route(QStringLiteral("/chat/stickers"), [](const QUrlQuery &) { return QJsonObject{{"items", QJsonArray()}}; });
        route(QStringLiteral("/app/capabilities"), [](const QUrlQuery &) { return QJsonObject{{"native", true}}; });
        // Realtime is reported as disabled; main hands its events to onRealtimeEvent() itself.
        route(QStringLiteral("/app/realtime/bootstrap"), [](const QUrlQuery &) {
            return QJsonObject{{"enabled", false}};
        });
    }

    // The page of 20 that ends `offset` messages before the newest.
    QJsonArray page(int offset) const
    {
        const int end = std::max(0, int(messages.size()) - offset);
        QJsonArray out;
        for (int i = std::max(0, end - kPage); i < end; ++i)
            out.append(messages.at(i));
        return out;
    }

    // Items go out in number order whatever their last message ids are, so a conversation can only
    // reach the top through the client's own ordering.
    QJsonObject list() const
    {
        QJsonArray items;
        for (int i = 0; i < kConversations; ++i) {
            items.append(
                QJsonObject{{"conversation_id", QString::number(i)}, {"name", QStringLiteral("Conversation %1").arg(i)},
                    {"user_id", QString::number(2000 + i)}, {"seen", true},
                    {"last_message",
                        QJsonObject{{"message_id", QString::number(lastIds.at(i))}, {"message", "latest news"}}}});
        }
        return QJsonObject{{"items", items}, {"has_more", false}};
    }

    QString addMessage(const QString &id)
    {
        // Message n takes kind n modulo the number of kinds, so every stretch of the list has the
        // same mix. The fixture's own ids are overwritten to keep ids unique and the conversation
        // uniform.
        QJsonObject m = kinds.at(messages.size() % kinds.size());
        m.insert("message_id", id);
        m.insert("conversation_id", kOpen);
        // Must come before the append, while the size is still the row the message will take.
        rowOfId.insert(id, messages.size());
        messages.append(m);
        feed.append({QStringLiteral("new"), m});
        lastIds[0] = id.toLongLong();
        return id;
    }

    void change(const QString &id, const QString &key, const QJsonValue &value)
    {
        // An id that is not known would fall on row 0, since value() returns a default, so callers
        // pass ids they took from the list. The feed gets a copy after the change, so later
        // changes do not alter earlier entries.
        QJsonObject &m = messages[rowOfId.value(id)];
        m.insert(key, value);
        feed.append({QStringLiteral("updated"), m});
    }

    void bump(int round)
    {
        // The steps of 101 stay below 999 in total, so the five conversations of a round differ,
        // and the added 1 skips the open one. Round 0 moves 1, 102, 203, 304 and 405; round 1
        // moves 38, 139, 240, 341 and 442.
        for (int k = 0; k < kMovedPerRefresh; ++k)
            lastIds[1 + (round * 37 + k * 101) % (kConversations - 1)] = ++nextMessageId;
    }
};

// Runs the step to its end on the event loop and returns its time.
qint64 timed(const std::function<QCoro::Task<void>()> &step)
{
    QEventLoop loop;
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    // The coroutine reads its captures from this lambda object, so the lambda is a named local
    // that lives until the step has ended.
    const auto run = [&]() -> QCoro::Task<void> {
        co_await step();
        done = true;
        loop.quit();
    };
    // A step that never suspends is done at this point. Its quit() came before exec() and had no
    // effect, so entering the loop then would wait forever; hence the test of `done`.
    QCoro::Task<void> task = run();
    if (!done)
        loop.exec();
    return clock.nsecsElapsed();
}

// Runs the event loop one short turn at a time and asks `done` between turns, so the condition
// needs no signal of its own. The last call to done() lets a condition count that came true just
// at the deadline; false means it timed out.
bool spinUntil(const std::function<bool()> &done, int ms = 30'000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

double median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : double(values[values.size() / 2]);
}

qint64 heapInUse()
{
    // uordblks counts blocks in use in the arenas, hblkhd the large blocks that malloc maps on
    // their own. A message list of this size may sit in either, so both are added.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Row signals of the source models, and resets of every model.
struct RowCount
{
    // Counts signals and not single rows: one rowsInserted that covers 20 rows adds 1.
    qint64 rows = 0;
    int resets = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    // Built before the first heap reading, so the site's 10,520 messages drop out of the heap
    // differences. Being declared before the state, it also outlives it.
    FakeSite site;
    const quint16 port = site.server.listen(QHostAddress::LocalHost, 0);
    if (port == 0) {
        out << "cannot listen on the loopback address\n";
        return 1;
    }
    QJsonObject endpoints{{"messengerApiPrefix", kBase}};
    // Keys and paths are paired by index, so both lists must keep the same length and order.
    const QStringList keys{"chatConversations", "chatConversationsSearch", "chatConversation", "chatContacts",
        "chatMessages", "chatMessagesChanges", "chatShared", "chatReactionTypes", "chatStickers", "chatCalls"};
    const QStringList paths{"/chat/conversations", "/chat/conversations/search", "/chat/conversation", "/chat/contacts",
        "/chat/messages", "/chat/messages/changes", "/chat/shared", "/chat/reactions/types", "/chat/stickers",
        "/chat/calls/history"};
    for (int i = 0; i < keys.size(); ++i)
        endpoints.insert(keys.at(i), kBase + paths.at(i));
    ApiRuntimeConfig::install(ApiRuntimeConfig::fromJson(
        QJsonObject{{"origin", QStringLiteral("http://127.0.0.1:%1").arg(port)}, {"credential", "bench"},
            {"signatureSeed", "bench-seed"}, {"endpoints", endpoints}},
        QStringLiteral("bench")));

    malloc_trim(0);
    const qint64 heapBefore = heapInUse();
    FunctionWorkspaceSession session([] { return QStringLiteral("bench-token"); }, [] { return QStringLiteral("1"); });
    HomeShellState state(&session);
    AppSettings settings;
    // With polling on, requests the bench did not cause could end up in its counts.
    settings.chatPollingEnabled = false;
    state.setAppSettings(settings);

    RowCount counted;
    const QList<QAbstractItemModel *> sources{
        state.conversationModel(), state.contactModel(), state.messageModel(), state.callHistoryModel()};
    for (QAbstractItemModel *model : sources) {
        // These two signals share one signature and fit in one list; rowsMoved and dataChanged
        // have others and are connected apart.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            QObject::connect(model, signal, [&counted] { ++counted.rows; });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, [&counted] { ++counted.rows; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, [&counted] { ++counted.rows; });
    }
    // Connected before initialize(), so a reset during the first load counts against the target of
    // zero as well.
    for (QAbstractItemModel *model : sources + QList<QAbstractItemModel *>{state.filteredConversationModel()})
        QObject::connect(model, &QAbstractItemModel::modelReset, [&counted] { ++counted.resets; });

    state.initialize();
    // Nothing is loading and no refresh is due. Figures are read only once this holds, or work
    // left over from one step would be charged to the next.
    const auto idle = [&] {
        return !state.loadingConversations() && !state.refreshing() && !state.refreshPending()
            && !state.openingConversation() && !state.loadingSharedMedia() && !state.loadingOlderMessages();
    };
    // The rest of the run assumes this start: all 1,000 conversations listed, conversation 0
    // opened by the state itself, and one page of its messages loaded.
    if (!spinUntil(idle) || state.conversations().size() != kConversations || state.openConversationIdValue() != kOpen
        || state.messageModel()->count() != kPage) {
        out << "the workspace did not load: " << state.statusTextValue() << "\n";
        return 1;
    }
    const qint64 heapLoaded = heapInUse();

    // ---- paging back, and the heap per loaded message ------------------------
    while (state.olderMessagesHasMore() && state.messageModel()->count() < kMessages)
        timed([&] { return state.loadOlderMessages(); });
    // From 20 messages, 499 pages of 20 lead to exactly 10,000. The site then has 520 older ones
    // left, 26 pages, which covers the 25 timed below.
    const int loadedMessages = state.messageModel()->count();
    // QList shares its buffer until one side is written to. Sharing here means that the thread and
    // the list model hold the messages once and not twice; the exit code depends on it.
    const bool shared = state.openThread()->messages().isSharedWith(state.messageModel()->values());
    malloc_trim(0);
    const qint64 heapPaged = heapInUse();
    // Two views of the same growth: this one divides what paging added by the 9,980 messages paged
    // in, the next divides everything since before the session, conversations included, by all
    // 10,000. The target is checked against the second, stricter figure.
    const double perMessage = double(heapPaged - heapLoaded) / double(loadedMessages - kPage);
    const double perMessageAll = double(heapPaged - heapBefore) / double(loadedMessages);

    // The model's part of one page alone: a page merged at 100 and at 10,000
    // loaded, into a list that has grown page by page.
    double merge100 = 0;
    double merge10k = 0;
    {
        const QList<ChatMessage> all = state.messageModel()->values();
        // Fills a fresh model with the newest `loaded` messages, untimed, then merges the ten
        // pages before them one by one. With 100 of 10,000 loaded, first is 9,900 and the pages
        // start at 9,880, 9,860 and so on down to 9,700.
        const auto mergeNs = [&](qsizetype loaded) {
            MessageListModel model;
            const qsizetype first = all.size() - loaded;
            model.setMessages(all.mid(first));
            std::vector<qint64> times;
            for (int i = 1; i <= 10; ++i) {
                const QList<ChatMessage> page = all.mid(first - i * kPage, kPage);
                QElapsedTimer t;
                t.start();
                model.merge(page);
                times.push_back(t.nsecsElapsed());
            }
            return median(times);
        };
        merge100 = mergeNs(100);
        // Ten pages are held back for the merges: 9,800 messages are loaded, first is 200, and the
        // tenth page starts at row 0. A larger start would make the row negative.
        merge10k = mergeNs(all.size() - 10 * kPage);
    }

    // Pages at 10,000 loaded and at 100 loaded, taken in turns so that both
    // see the same machine: this workspace goes on from 10,000, a second one
    // pages from 100 to 200 and opens the conversation again.
    std::vector<qint64> pagesAt10k;
    std::vector<qint64> pagesAt100;
    {
        // Its models are not connected to the counters, so opening the conversation again and
        // again here does not show in the reset figure.
        HomeShellState near(&session);
        near.setAppSettings(settings);
        near.initialize();
        const auto nearIdle = [&] {
            return !near.loadingConversations() && !near.refreshing() && !near.refreshPending()
                && !near.openingConversation() && !near.loadingSharedMedia();
        };
        // Opening again drops back to a short list, which is then paged up to 100. None of this
        // enters the timings.
        const auto backTo100 = [&] {
            timed([&] { return near.openConversation(kOpen, std::nullopt, true); });
            spinUntil(nearIdle);
            while (near.messageModel()->count() < 100)
                timed([&] { return near.loadOlderMessages(); });
        };
        spinUntil(nearIdle);
        backTo100();
        // Over the 25 rounds the first workspace grows from 10,000 to 10,500. The second goes from
        // 100 to 200 in five rounds and is then set back, so its pages are timed with 100 to 180
        // loaded.
        for (int round = 0; round < kTimedPages; ++round) {
            pagesAt10k.push_back(timed([&] { return state.loadOlderMessages(); }));
            pagesAt100.push_back(timed([&] { return near.loadOlderMessages(); }));
            if (near.messageModel()->count() >= 200)
                backTo100();
        }
        near.dispose();
    }

    // ---- a burst of events through the dispatch ------------------------------
    QList<RealtimeEvent> events;
    // Four kinds in turn, 2,500 of each: typing and seen in the open conversation, and two kinds
    // of message notice for others. The message ids are ones the site does not hold, so the
    // notices stand for traffic and bring no new content.
    for (int i = 0; i < kEvents; ++i) {
        switch (i % 4) {
        case 0:
            events.append(RealtimeEvent(QStringLiteral("event_server_typing"),
                QJsonObject{{"conversation_id", kOpen}, {"typing_name_list", QStringLiteral("Member %1").arg(i % 7)}}));
            break;
        case 1:
            events.append(RealtimeEvent(QStringLiteral("event_server_new_message"),
                QJsonObject{{"conversation_id", QString::number(1 + i % 400)}, {"message_id", 900'000 + i}}));
            break;
        case 2:
            events.append(RealtimeEvent(QStringLiteral("event_server_seen"),
                QJsonObject{{"conversation_id", kOpen}, {"seen_name_list", QStringLiteral("Member %1").arg(i % 5)}}));
            break;
        default:
            events.append(RealtimeEvent(QStringLiteral("tessaryn_event"),
                QJsonObject{{"type", "message"}, {"scope_id", 1 + i % 300}, {"entity_id", 800'000 + i}}));
            break;
        }
    }
    const quint64 refreshesBefore = state.refreshRuns();
    QElapsedTimer clock;
    clock.start();
    // No event loop runs inside this loop, so the time covers just what the handler does at once.
    // Work it puts off runs in the spinUntil() below and shows as the number of refreshes caused.
    for (const RealtimeEvent &event : std::as_const(events))
        state.onRealtimeEvent(event);
    const qint64 eventNs = clock.nsecsElapsed();
    spinUntil(idle);
    const quint64 eventRefreshes = state.refreshRuns() - refreshesBefore;

    // ---- refreshes of the list ---------------------------------------------
    const int requestsBefore = site.requests;
    std::vector<qint64> refreshTimes;
    for (int round = 0; round < kRefreshes; ++round) {
        // Moving the conversations stays outside the timing. Without it a refresh would find an
        // unchanged list.
        site.bump(round);
        refreshTimes.push_back(timed([&] { return state.refresh(); }));
    }
    const int refreshRequests = site.requests - requestsBefore;

    // ---- events that change rows, each to its end ----------------------------
    HomeShellDurations durations;
    // No debounce from here on, or each event below would also wait out that delay before its
    // change shows.
    durations.refreshDebounceMs = 0;
    state.setDurations(durations);
    const char *kindNames[] = {"message in the open conversation", "edit", "reaction", "conversation to the top"};
    qint64 rowsByKind[4] = {0, 0, 0, 0};
    // Edits and reactions go to recent plain text messages (a locked one shows no text).
    QStringList targets;
    // Goes from the newest back, so the targets lie among the loaded messages; the checks below
    // use rowOf() directly as an index and need the row to exist.
    for (qsizetype row = site.messages.size() - 1; row >= 0 && targets.size() < 50; --row) {
        const QJsonObject &m = site.messages.at(row);
        if (m.value("message_type") == QJsonValue("text") && !m.contains("needs_payment"))
            targets.append(m.value("message_id").toString());
    }
    const RowCount rowsBefore = counted;
    for (int i = 0; i < kRowEvents; ++i) {
        const int kind = i % 4;
        const qint64 rowsAtStart = counted.rows;
        // With 50 targets, edits come at odd i and reactions at even i, so they fall on different
        // messages.
        const QString target = targets.at(i % targets.size());
        // Each branch sets the condition that proves its event has arrived. Ids and texts are
        // captured by value, because the branch's locals are gone when the condition runs.
        std::function<bool()> shown;
        if (kind == 0) {
            const QString id = site.addMessage(QString::number(++site.nextMessageId));
            state.onRealtimeEvent(RealtimeEvent(QStringLiteral("event_server_new_message"),
                QJsonObject{{"conversation_id", kOpen}, {"message_id", id}}));
            shown = [&state, id] { return state.messageModel()->values().last().messageId() == id; };
        } else if (kind == 1) {
            const QString text = QStringLiteral("edited %1").arg(i);
            // The two changes make two feed entries for one message; the later one carries both
            // fields.
            site.change(target, "message", text);
            site.change(target, "message_decoded", text);
            state.onRealtimeEvent(RealtimeEvent(QStringLiteral("event_server_message_updated"),
                QJsonObject{{"conversation_id", kOpen}, {"message_id", target}}));
            shown = [&state, target, text] {
                const MessageListModel *model = state.messageModel();
                return model->values().at(model->rowOf(target)).text() == text;
            };
        } else if (kind == 2) {
            // The count is i itself, so it differs from every earlier reaction and an old value
            // cannot pass as the new one.
            site.change(target, "reactions", QJsonObject{{"like", i}});
            state.onRealtimeEvent(RealtimeEvent(QStringLiteral("event_server_message_reacted"),
                QJsonObject{{"conversation_id", kOpen}, {"message_id", target}}));
            shown = [&state, target, i] {
                const MessageListModel *model = state.messageModel();
                return model->values().at(model->rowOf(target)).reactions().value(QStringLiteral("like")) == i;
            };
        } else {
            // Gives 1 to 999 and so never the open conversation: i = 3 moves 40, i = 7 moves 92.
            // Only its last message id changes; the site stores no message for it.
            const int moved = 1 + (i * 13) % (kConversations - 1);
            site.lastIds[moved] = ++site.nextMessageId;
            state.onRealtimeEvent(RealtimeEvent(QStringLiteral("event_server_new_message"),
                QJsonObject{{"conversation_id", QString::number(moved)}, {"message_id", site.nextMessageId}}));
            shown = [&state, moved] {
                const QList<ConversationSummary> &list = state.conversations();
                return !list.isEmpty() && list.first().conversationId() == QString::number(moved);
            };
        }
        // Waits for the state to settle as well as for the change to show, so that late row
        // signals are counted for this event and not for the next.
        if (!spinUntil([&] { return shown() && idle(); })) {
            out << "a " << kindNames[kind] << " event did not show\n";
            return 1;
        }
        rowsByKind[kind] += counted.rows - rowsAtStart;
    }
    const int rowResets = counted.resets - rowsBefore.resets;

    // ---- the list diff on its own --------------------------------------------
    ConversationListModel bare;
    int bareResets = 0;
    QObject::connect(&bare, &QAbstractItemModel::modelReset, [&bareResets] { ++bareResets; });
    // A second site that never listens; it only supplies lists. Parsing and sorting them all
    // beforehand keeps that work out of the diff's time.
    FakeSite lists;
    QList<QList<ConversationSummary>> pages;
    for (int round = 0; round < kRefreshes; ++round) {
        lists.bump(round);
        pages.append(sortConversations(
            ConversationPage::fromAnswer(QJsonObject{{"status", "success"}, {"data", lists.list()}}).items()));
    }
    // The first fill of the empty model is left out of the timing. The timed loop starts with the
    // same page again, so its first sync finds no change and the other 99 each find five moved
    // conversations.
    bare.sync(pages.first());
    clock.restart();
    for (const auto &page : std::as_const(pages))
        bare.sync(page);
    const qint64 syncNs = clock.nsecsElapsed();

    // ---- report ------------------------------------------------------------------
    const double page100 = median(pagesAt100);
    const double page10k = median(pagesAt10k);
    // Medians on both sides, so a few slow pages on a busy machine do not decide the result.
    const double pagingRatio = page10k / page100;
    // Takes in the first load, paging and all events, plus the bare list model; rowResets covers
    // the row events alone.
    const int resets = counted.resets + bareResets;
    const bool pagingMet = pagingRatio <= kPagingTarget;
    const bool heapMet = perMessageAll <= kHeapTargetBytes;
    const auto fixed = [](double value, int decimals) { return QString::number(value, 'f', decimals); };

    out << "workspace state (" << PARLOHAUS_BUILD_TYPE << " build): " << kConversations << " conversations, "
        << loadedMessages << " messages loaded in the open one\n";
    out << "events: " << kEvents << " through the dispatch, " << fixed(eventNs / 1000.0 / kEvents, 2)
        << " us per event, refreshes they caused: " << eventRefreshes << "\n";
    out << "refreshes of " << kConversations << " conversations: " << kRefreshes << ", "
        << fixed(median(refreshTimes) / 1e6, 2) << " ms per refresh (" << refreshRequests << " local requests)\n";
    out << "list diff alone: " << fixed(syncNs / 1e3 / kRefreshes, 1) << " us per refresh of " << kConversations
        << " rows\n";
    out << "one older page of " << kPage << ": " << fixed(page100 / 1e3, 1) << " us with 100 loaded, "
        << fixed(page10k / 1e3, 1) << " us with 10,000 loaded: " << fixed(pagingRatio, 2) << "x (target at most "
        << fixed(kPagingTarget, 1) << "x: " << (pagingMet ? "met" : "NOT met") << ")\n";
    out << "  of which the list model's merge: " << fixed(merge100 / 1e3, 1) << " us with 100 loaded, "
        << fixed(merge10k / 1e3, 1)
        << " us with 10,000 loaded; thread and list share one copy: " << (shared ? "yes" : "NO") << "\n";
    out << "heap per loaded message: " << fixed(perMessageAll, 0) << " bytes with the 1,000 conversations counted ("
        << fixed(perMessage, 0) << " bytes per message paged in) (target at most " << fixed(kHeapTargetBytes, 0) << ": "
        << (heapMet ? "met" : "NOT met") << ")\n";
    // Each of the four kinds had 100 of the 400 events, hence the division by a quarter below.
    out << "events that change rows: " << kRowEvents << ", rows changed per event:";
    for (int kind = 0; kind < 4; ++kind)
        out << (kind ? ", " : " ") << kindNames[kind] << " " << fixed(rowsByKind[kind] / (kRowEvents / 4.0), 2);
    out << "; model resets: " << rowResets << "\n";
    out << "model resets over the whole run: " << resets << " (target 0)\n";
    out.flush();
    state.dispose();
    // Exit code 1 means the run could not be carried out, 2 that it finished but missed a target
    // or the shared copy, 0 that all held.
    return resets == 0 && pagingMet && heapMet && shared ? 0 : 2;
}
