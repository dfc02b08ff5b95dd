/*
 * Steers the devserver for the call tests and records what this process sends, receives and logs.
 * A member signs in through DevServer, places calls with its own client and collects realtime
 * events that tests pick out by name prefix. Server state is set and read through
 * DevServer::control, while the scripted relay answers from a queue. ApiRequests and DebugLines
 * flip process-wide switches when built and put the earlier value back when destroyed, so nested
 * instances must end in reverse order.
 */
#include "CallTestSupport.h"

#include "core/ApiConfig.h"
#include "core/AppException.h"

#include "core/ApiLogger.h"

#include <QRegularExpression>

#include <mutex>

namespace CallTest {

Member::Member(const QString &id) : userId(id), token(DevServer::sessionFor(id))
{ }

Member::~Member()
{
    // Detach first: `realtime` is declared after `client` and so is destroyed before it, which
    // would leave the client pointing at a dead relay.
    client.setRealtimeRelay(nullptr);
    if (realtime)
        realtime->dispose();
}

bool Member::connectSocket()
{
    if (!realtime) {
        // Built once and kept. Connecting the signal again on a reconnect would append the same
        // event twice.
        realtime = std::make_unique<RealtimeClient>(client.transport());
        QObject::connect(realtime.get(), &RealtimeClient::realtimeEvent,
            [this](const RealtimeEvent &event) { events.append(event); });
        client.setRealtimeRelay(realtime.get());
    }
    // Earlier welcomes are counted first, so a reconnect waits for a new one: with one already in
    // `events`, the wait ends at two. It gives up with false after 10 seconds.
    const qsizetype before = eventsNamed(QStringLiteral("connected")).size();
    realtime->connect(token);
    return QTest::qWaitFor([&] { return eventsNamed(QStringLiteral("connected")).size() > before; }, 10000);
}

QList<RealtimeEvent> Member::eventsNamed(const QString &prefix) const
{
    QList<RealtimeEvent> matching;
    for (const RealtimeEvent &event : events) {
        if (event.name().startsWith(prefix))
            matching.append(event);
    }
    return matching;
}

QCoro::Task<QJsonObject> ScriptedRelay::sendChatAction(QString, QJsonObject, std::optional<QString>)
{
    throw AppException(QStringLiteral("not a chat test"));
    // Unreachable, but the co_return makes this a coroutine, so the exception is kept in the task
    // and reaches whoever awaits it.
    co_return QJsonObject();
}

QCoro::Task<NativeSendAnswer> ScriptedRelay::sendNativeMessage(QJsonObject, QString)
{
    throw AppException(QStringLiteral("not a chat test"));
    co_return NativeSendAnswer();
}

QCoro::Task<QJsonObject> ScriptedRelay::call(QString event, QJsonObject args, QString)
{
    // Recorded before an answer is chosen, so a call whose scripted answer throws still shows up
    // in `sent`.
    sent.append({event, args});
    if (answers.isEmpty())
        co_return QJsonObject{{"status", "sent"}};
    // Taken off the queue before it runs: a throwing answer is used up, and the next call gets the
    // one after it.
    const auto answer = answers.takeFirst();
    co_return answer();
}

void callSettings(const QJsonObject &overrides)
{
    QJsonObject settings{{"ring_ms", 45000}, {"token_ttl_seconds", 3600}};
    // An override replaces the default of the same key; {"ring_ms", 1000} leaves token_ttl_seconds
    // at 3600.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        settings.insert(it.key(), it.value());
    DevServer::control(QStringLiteral("calls"), settings);
}

QList<SeenRequest> takeRequestLog()
{
    const QJsonArray requests
        = DevServer::control(QStringLiteral("chat/requests"), QJsonObject{{"clear", true}}).value("requests").toArray();
    QList<SeenRequest> log;
    for (const QJsonValue &entry : requests) {
        const QJsonObject request = entry.toObject();
        log.append({request.value("method").toString() + QLatin1Char(' ') + request.value("url").toString(),
            request.value("body").toObject()});
    }
    return log;
}

// Drains the same log as takeRequestLog(), so requests returned by one are gone for the other.
QStringList takeRequests()
{
    QStringList lines;
    for (const SeenRequest &request : takeRequestLog())
        lines << request.line;
    return lines;
}

void answerNext(const QString &match, const QJsonObject &envelope, int status)
{
    DevServer::control(QStringLiteral("next"), QJsonObject{{"match", match}, {"status", status}, {"body", envelope}});
}

QJsonObject success(const QJsonObject &data)
{
    return QJsonObject{{"status", "success"}, {"message", ""}, {"data", data}};
}

QJsonArray serverCalls()
{
    return DevServer::control(QStringLiteral("calls/list")).value("calls").toArray();
}

QString serverStatus(const QString &callId)
{
    for (const QJsonValue &entry : serverCalls()) {
        if (entry.toObject().value("call_id").toString() == callId)
            return entry.toObject().value("status").toString();
    }
    return QString();
}

ChatCallSession placeCall(Member &caller, const QString &calleeId, bool video)
{
    QJsonObject body{
        {"to_user_id", calleeId.toLongLong()}, {"type", video ? "video" : "audio"}, {"is_video_call", video}};
    const QJsonObject envelope
        = runTask(caller.client.postJson(QUrl(endpointUrl("chatCallStart")), body, caller.token));
    return ChatCallSession::fromJson(envelope.value("data").toObject(), ChatCallDirection::outgoing, video);
}

QString failureText(const std::function<void()> &run)
{
    try {
        run();
    } catch (const AppException &error) {
        // Exceptions of other types pass through to the caller.
        return error.message();
    }
    return QStringLiteral("<no AppException>");
}

ApiRequests::ApiRequests() : m_wasEnabled(ApiLogger::enabled())
{
    ApiLogger::setEnabled(true);
}

ApiRequests::~ApiRequests()
{
    ApiLogger::setEnabled(m_wasEnabled);
}

namespace {
QStringList recordLines(const QStringList &records, const QString &kind)
{
    static const QRegularExpression shape(QStringLiteral("^method: (\\S+)\nurl: (\\S+)\n"));
    QStringList lines;
    for (const QString &record : records) {
        if (!record.startsWith(kind))
            continue;
        // Skips the kind and one separator character, so the anchored pattern starts at "method:
        // ". For "[API REQUEST]", 13 characters long, matching begins at index 14. Records of
        // another shape are left out.
        const QRegularExpressionMatch match = shape.match(record.mid(kind.size() + 1));
        if (match.hasMatch())
            lines << match.captured(1) + QLatin1Char(' ') + match.captured(2);
    }
    return lines;
}
} // namespace

QStringList ApiRequests::sent() const
{
    return recordLines(m_capture.records(), QStringLiteral("[API REQUEST]"));
}

QStringList ApiRequests::answered() const
{
    return recordLines(m_capture.records(), QStringLiteral("[API RESPONSE]"));
}

namespace {
std::mutex &linesMutex()
{
    // Guards the lines against messages from several threads. Code holding it must not log,
    // because the handler locks it too and std::mutex is not recursive.
    static std::mutex m;
    return m;
}
QStringList &capturedLines()
{
    static QStringList l;
    return l;
}
} // namespace

DebugLines::DebugLines()
{
    std::lock_guard lock(linesMutex());
    capturedLines().clear();
    // A plain function pointer is required, so the lambda captures nothing and writes to the
    // shared list. It does not pass messages on to the previous handler.
    m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        std::lock_guard lock(linesMutex());
        capturedLines().append(text);
    });
}

DebugLines::~DebugLines()
{
    qInstallMessageHandler(m_previous);
}

QStringList DebugLines::lines() const
{
    std::lock_guard lock(linesMutex());
    return capturedLines();
}

QStringList DebugLines::startingWith(const QString &prefix) const
{
    QStringList matching;
    for (const QString &line : lines()) {
        if (line.startsWith(prefix))
            matching << line;
    }
    return matching;
}

} // namespace CallTest
