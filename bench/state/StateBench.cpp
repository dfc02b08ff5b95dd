// Feeds 10,000 realtime events and 100 refreshes of a 500-conversation list
// through the workspace state, and counts model resets (a row change must
// never reset a model). The site is a small plain-HTTP server on the loopback
// address in this process, so the figures hold the state's own work plus
// three local round trips per refresh.
#include "chat/state/ConversationListModel.h"
#include "chat/state/HomeShellState.h"
#include "core/ApiConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QTextStream>
#include <QTimer>

#include <QCoroTask>

#include <functional>

namespace {

const QString kBase = QStringLiteral("/api-addon-parlohaus");
constexpr int kConversations = 500;
constexpr int kEvents = 10'000;
constexpr int kRefreshes = 100;
constexpr int kMovedPerRefresh = 5;

QHttpServerResponse ok(const QJsonObject &data)
{
    return QHttpServerResponse(QJsonObject{{"status", "success"}, {"message", ""}, {"data", data}});
}

// The site's conversation list: each refresh gives a few conversations a new
// last message, which moves them to the top.
struct FakeSite
{
    QHttpServer server;
    QList<qint64> lastIds;
    qint64 nextMessageId = 1'000'000;
    int requests = 0;

    FakeSite()
    {
        for (int i = 0; i < kConversations; ++i)
            lastIds.append(100'000 + i);
        const auto route = [this](const QString &path, std::function<QJsonObject()> data) {
            server.route(kBase + path, [this, data](const QHttpServerRequest &) {
                ++requests;
                return ok(data());
            });
        };
        route(QStringLiteral("/chat/conversations"), [this] { return list(); });
        route(QStringLiteral("/chat/contacts"), [] {
            QJsonArray items;
            for (int i = 0; i < 20; ++i)
                items.append(QJsonObject{{"user_id", 2000 + i}, {"user_name", QStringLiteral("member%1").arg(i)}});
            return QJsonObject{{"items", items}, {"has_more", false}};
        });
        route(QStringLiteral("/chat/calls/history"), [] { return QJsonObject{{"items", QJsonArray()}}; });
        route(QStringLiteral("/chat/conversation"), [] {
            QJsonArray messages;
            for (int i = 0; i < 20; ++i)
                messages.append(QJsonObject{{"message_id", 500 + i}, {"user_id", "2001"}, {"message", "hello"}});
            return QJsonObject{{"conversation",
                QJsonObject{{"conversation_id", "0"}, {"name", "Conversation 0"}, {"user_id", "2000"},
                    {"messages", messages}}}};
        });
        route(QStringLiteral("/chat/messages"), [] { return QJsonObject{{"messages", QJsonArray()}}; });
        route(QStringLiteral("/chat/messages/changes"), [this] {
            return QJsonObject{{"next_cursor", nextMessageId}, {"has_more", false}};
        });
        route(QStringLiteral("/chat/shared"), [] { return QJsonObject{{"items", QJsonArray()}}; });
        route(QStringLiteral("/chat/reactions/types"), [] { return QJsonObject{{"items", QJsonArray()}}; });
        route(QStringLiteral("/chat/stickers"), [] { return QJsonObject{{"items", QJsonArray()}}; });
        route(QStringLiteral("/app/capabilities"), [] { return QJsonObject{{"native", true}}; });
        route(QStringLiteral("/app/realtime/bootstrap"), [] { return QJsonObject{{"enabled", false}}; });
    }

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

    void bump(int round)
    {
        for (int k = 0; k < kMovedPerRefresh; ++k)
            lastIds[(round * 37 + k * 101) % kConversations] = ++nextMessageId;
    }
};

bool spinUntil(const std::function<bool()> &done, int ms = 30'000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    FakeSite site;
    const quint16 port = site.server.listen(QHostAddress::LocalHost, 0);
    if (port == 0) {
        out << "cannot listen on the loopback address\n";
        return 1;
    }
    QJsonObject endpoints{{"messengerApiPrefix", kBase}};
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

    FunctionWorkspaceSession session([] { return QStringLiteral("bench-token"); }, [] { return QStringLiteral("1"); });
    HomeShellState state(&session);
    AppSettings settings;
    settings.chatPollingEnabled = false;
    state.setAppSettings(settings);

    int resets = 0;
    qint64 rowChanges = 0;
    const QList<QAbstractItemModel *> models{state.conversationModel(), state.filteredConversationModel(),
        state.contactModel(), state.messageModel(), state.callHistoryModel()};
    for (QAbstractItemModel *model : models) {
        QObject::connect(model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            QObject::connect(model, signal, [&rowChanges] { ++rowChanges; });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, [&rowChanges] { ++rowChanges; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, [&rowChanges] { ++rowChanges; });
    }

    state.initialize();
    const auto idle = [&] { return !state.loadingConversations() && !state.refreshing() && !state.refreshPending(); };
    if (!spinUntil(idle) || state.conversations().size() != kConversations) {
        out << "the workspace did not load: " << state.statusTextValue() << "\n";
        return 1;
    }
    const QString open = state.openConversationIdValue();

    // 10,000 events: typing and seen of the open conversation, new messages
    // and reactions elsewhere.
    QList<RealtimeEvent> events;
    for (int i = 0; i < kEvents; ++i) {
        switch (i % 4) {
        case 0:
            events.append(RealtimeEvent(QStringLiteral("event_server_typing"),
                QJsonObject{{"conversation_id", open}, {"typing_name_list", QStringLiteral("Member %1").arg(i % 7)}}));
            break;
        case 1:
            events.append(RealtimeEvent(QStringLiteral("event_server_new_message"),
                QJsonObject{{"conversation_id", QString::number(1 + i % 400)}, {"message_id", 900'000 + i}}));
            break;
        case 2:
            events.append(RealtimeEvent(QStringLiteral("event_server_seen"),
                QJsonObject{{"conversation_id", open}, {"seen_name_list", QStringLiteral("Member %1").arg(i % 5)}}));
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
    for (const RealtimeEvent &event : std::as_const(events))
        state.onRealtimeEvent(event);
    const qint64 eventNs = clock.nsecsElapsed();
    spinUntil(idle);
    const quint64 eventRefreshes = state.refreshRuns() - refreshesBefore;

    // 100 refreshes, each moving a few conversations to the top.
    bool done = false;
    const auto runRefresh = [&]() -> QCoro::Task<void> {
        co_await state.refresh();
        done = true;
    };
    const int requestsBefore = site.requests;
    clock.restart();
    for (int round = 0; round < kRefreshes; ++round) {
        site.bump(round);
        done = false;
        auto task = runRefresh();
        spinUntil([&] { return done; });
    }
    const qint64 refreshNs = clock.nsecsElapsed();
    const int refreshRequests = site.requests - requestsBefore;

    // The list diff on its own: the same 100 lists through a bare model.
    ConversationListModel bare;
    int bareResets = 0;
    QObject::connect(&bare, &QAbstractItemModel::modelReset, [&bareResets] { ++bareResets; });
    FakeSite lists;
    QList<QList<ConversationSummary>> pages;
    for (int round = 0; round < kRefreshes; ++round) {
        lists.bump(round);
        pages.append(sortConversations(
            ConversationPage::fromAnswer(QJsonObject{{"status", "success"}, {"data", lists.list()}}).items()));
    }
    bare.sync(pages.first());
    clock.restart();
    for (const auto &page : std::as_const(pages))
        bare.sync(page);
    const qint64 syncNs = clock.nsecsElapsed();

    out << "events: " << kEvents << ", " << QString::number(eventNs / 1000.0 / kEvents, 'f', 2)
        << " us per event, refreshes they caused: " << eventRefreshes << "\n";
    out << "refreshes of " << kConversations << " conversations: " << kRefreshes << ", "
        << QString::number(refreshNs / 1e6 / kRefreshes, 'f', 2) << " ms per refresh (" << refreshRequests
        << " local requests)\n";
    out << "list diff alone: " << QString::number(syncNs / 1e3 / kRefreshes, 'f', 1) << " us per refresh of "
        << kConversations << " rows\n";
    out << "row signals: " << rowChanges << ", model resets: " << resets + bareResets << "\n";
    out.flush();
    state.dispose();
    return resets + bareResets == 0 ? 0 : 2;
}
