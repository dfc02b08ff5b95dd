/*
 * Keeps one socket to the chat server alive and sends chat and call actions over it. connect()
 * stores the token and starts bootstrap(), which asks the API for an endpoint, opens a socket and
 * counts as connected only after the server's welcome; failures and disconnects lead back to
 * bootstrap() through the retry timer. Each attempt and each stop() raises m_generation, and
 * coroutines and socket handlers compare it with the token to notice that they are outdated.
 * Acknowledged actions wait in emitAndWait, and native sends also pass a queue that lets one run
 * at a time.
 */
#include "chat/realtime/RealtimeClient.h"

#include "chat/realtime/socketio/SocketIoClient.h"
#include "core/ApiConfig.h"
#include "core/ApiLogger.h"
#include "core/ApiTransport.h"
#include "core/AppException.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cmath>
#include <coroutine>

const QString RealtimeClient::sessionChangedText = QString::fromLatin1("The active session changed.");
const QString RealtimeClient::unsupportedActionText = QString::fromLatin1("Unsupported chat action.");
// Here the texts that say nothing was sent are thrown only before an emit. The unconfirmed ones
// stand for an emit whose outcome is unknown, where a blind retry could repeat the action. Keep
// the two apart when adding a failure path.
const QString RealtimeClient::disconnectedText
    = QString::fromLatin1("Kovrat Socket is disconnected. No action was sent.");
const QString RealtimeClient::deliveryUnconfirmedText
    = QString::fromLatin1("Delivery is unconfirmed. Refresh before retrying.");
const QString RealtimeClient::noMessageSentText
    = QString::fromLatin1("The active session changed. No message was sent.");
const QString RealtimeClient::invalidAuthorizationText = QString::fromLatin1("Invalid native chat authorization.");
const QString RealtimeClient::callsUnavailableText = QString::fromLatin1("Native calls are unavailable.");
const QString RealtimeClient::noCallSentText
    = QString::fromLatin1("The active session changed. No call action was sent.");
const QString RealtimeClient::callUnconfirmedText
    = QString::fromLatin1("Call state is unconfirmed. Refresh before retrying.");
const QString RealtimeClient::invalidConfigurationText = QString::fromLatin1("Invalid Kovrat Socket configuration.");

namespace {

const QString bootstrapPath = QString::fromLatin1("/app/realtime/bootstrap");
const QString sendMessageEvent = QString::fromLatin1("event_client_send_message");
const QString createCallEvent = QString::fromLatin1("event_client_create_call");
const QString answerCallEvent = QString::fromLatin1("event_client_answer_call");
// The cap for the doubling delay: counted from the 2 seconds set by a welcome, failures in a row
// wait 2, 4, 8, 16, 30 and then 30 seconds again.
constexpr int maxRetrySeconds = 30;
// A fixed wait for a server that answers but has realtime switched off. It leaves the doubling
// delay untouched.
constexpr int disabledRetrySeconds = 30;

// The complete list of what sendChatAction lets through. An event that is not here is refused
// before any request is made.
const QStringList &chatActionEvents()
{
    static const QStringList events{sendMessageEvent, QString::fromLatin1("event_client_react_message"),
        QString::fromLatin1("event_client_delete_message"), QString::fromLatin1("event_client_pin_message"),
        QString::fromLatin1("event_client_conversation_rename"), QString::fromLatin1("event_client_conversation_add"),
        QString::fromLatin1("event_client_conversation_remove")};
    return events;
}

// The events call() accepts. Creating and answering wait for an acknowledgement, the other three
// are emitted without one.
const QStringList &callEvents()
{
    static const QStringList events{createCallEvent, answerCallEvent, QString::fromLatin1("event_client_cancel_call"),
        QString::fromLatin1("event_client_decline_call"), QString::fromLatin1("event_client_end_call")};
    return events;
}

// Any JSON value written as text; nothing when the text is not JSON.
std::optional<QJsonValue> parseJsonText(const QString &text)
{
    QJsonParseError error{};
    // The brackets let a bare value such as true or a quoted word parse, since a JSON document is
    // read here as an array. The size check refuses an empty text, which becomes an empty array,
    // and "1,2", which becomes two values.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

// A value read as a decimal integer: numbers as they are, texts parsed; 0 otherwise.
qint64 decimalOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Converting a double beyond the qint64 range is undefined, hence the bound. It lies just
        // below 2^53, up to which a double holds every integer exactly. Fractions are cut off, so
        // 12.9 gives 12.
        return std::isfinite(d) && std::abs(d) < 9e15 ? static_cast<qint64>(d) : 0;
    }
    if (value.isString()) {
        bool ok = false;
        // The whole text has to be a decimal number: "512" gives 512, while "512a" and "0x1f" give
        // 0.
        const qint64 n = value.toString().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    return 0;
}

QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Lets the bootstrap answer give a port as 443 or "443". A fraction is lost, so the number 5.2
    // becomes "5", which is still enough to read a major version.
    if (value.isDouble())
        return QString::number(decimalOf(value));
    return QString();
}

// 32 lower-case hexadecimal digits, each drawn on its own from the system's
// secure random source.
QString clientRequestId()
{
    static const char digits[] = "0123456789abcdef";
    QString id;
    id.reserve(32);
    for (int i = 0; i < 32; ++i)
        id.append(QLatin1Char(digits[QRandomGenerator::system()->bounded(16)]));
    return id;
}

// Starts a coroutine nobody awaits; its exception is logged, never lost.
void runDetached(QCoro::Task<void> task)
{
    // The task is a parameter and not a capture: parameters live in the coroutine's frame, while
    // the lambda object and its captures are gone after this statement, before the coroutine may
    // have finished.
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &error) {
            logAppDebug(QString::fromLatin1("realtime:task:failed"), QJsonValue(QString::fromUtf8(error.what())));
        } catch (...) {
            logAppDebug(QString::fromLatin1("realtime:task:failed"));
        }
    }(std::move(task));
}

} // namespace

// One awaited outcome (an acknowledgement, a time limit, a turn in the send
// queue). Whoever finishes first wins; the waiting coroutine resumes from the
// event loop, never inside the socket's own dispatch.
struct RealtimeClient::WaitState
{
    // Set once by the first finish or fail. Later calls return at once, so a timer, an
    // acknowledgement and a disconnect can all hold the same state without coordinating.
    bool done = false;
    QJsonObject value;
    std::exception_ptr error;
    // Empty until a coroutine suspends on this state. If the outcome comes earlier, wake() finds
    // no waiter and await_ready() lets the coroutine go on without suspending.
    std::coroutine_handle<> waiter;
    QString abandonText; // the failure when the client goes away first

    void finish(QJsonObject result)
    {
        if (done)
            return;
        done = true;
        value = std::move(result);
        wake();
    }
    void fail(std::exception_ptr e)
    {
        if (done)
            return;
        done = true;
        error = std::move(e);
        wake();
    }
    void fail(const QString &text) { fail(std::make_exception_ptr(AppException(text))); }
    void wake()
    {
        if (!waiter)
            return;
        // Taking the handle out makes sure that it is resumed once at most.
        const std::coroutine_handle<> handle = std::exchange(waiter, {});
        // The application object is the context, not the client, so a waiter can still be resumed
        // after the client has been destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
};

class RealtimeClient::Wait
{
public:
    // Shares ownership of the state with the callbacks that may settle it, so a late timer or
    // acknowledgement still finds a live object.
    explicit Wait(std::shared_ptr<WaitState> state) : m_state(std::move(state)) { }
    const std::shared_ptr<WaitState> &state() const { return m_state; }

    auto operator co_await() const
    {
        struct Awaiter
        {
            // The awaiter keeps its own reference, as the Wait it came from need not outlive the
            // suspension.
            std::shared_ptr<WaitState> state;
            bool await_ready() const noexcept { return state->done; }
            // There is room for one waiter. A second coroutine awaiting the same state would
            // replace the first handle, and the first would never resume.
            void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
            QJsonObject await_resume() const
            {
                if (state->error)
                    std::rethrow_exception(state->error);
                return state->value;
            }
        };
        return Awaiter{m_state};
    }

private:
    std::shared_ptr<WaitState> m_state;
};

RealtimeClient::RealtimeClient(ApiBaseProvider apiBaseProvider, ApiCall apiCall, QObject *parent)
    : QObject(parent), m_apiBaseProvider(std::move(apiBaseProvider)), m_apiCall(std::move(apiCall))
{
    qRegisterMetaType<RealtimeEvent>();
    // The default way to make a socket, with the client as parent. Going through a member lets
    // another factory take its place.
    m_socketFactory
        = [this](const QUrl &url, const SocketIoOptions &options) { return new SocketIoClient(url, options, this); };
    m_retryTimer.setSingleShot(true);
    m_welcomeTimer.setSingleShot(true);
    m_typingTimer.setSingleShot(true);
    // Qualified because the class's own connect(token) hides the one from QObject. m_recheckTimer
    // is not made single-shot above, so it repeats until stopped.
    QObject::connect(&m_retryTimer, &QTimer::timeout, this, &RealtimeClient::bootstrap);
    QObject::connect(&m_recheckTimer, &QTimer::timeout, this, &RealtimeClient::recheckBootstrap);
    QObject::connect(&m_typingTimer, &QTimer::timeout, this, [this] {
        // Uses the conversation noted when the typing was announced, so the stop goes to the
        // thread that saw the start.
        if (m_typingConversationId)
            sendTyping(*m_typingConversationId, false, m_currentAsPage);
        m_typingActive = false;
    });
}

// The base URL is asked for at each use and not stored, so a changed setting takes effect with the
// next bootstrap.
RealtimeClient::RealtimeClient(ApiTransport *transport, QObject *parent)
    : RealtimeClient([] { return QUrl(apiBaseUrl()); }, transportCall(transport), parent)
{ }

RealtimeClient::~RealtimeClient()
{
    // Set before stop() so that nothing run from there can publish or reconnect.
    m_disposed = true;
    m_streamClosed = true;
    stop();
    // Releases the waits that belong to no socket, such as a request or a place in the send queue.
    // fail() only queues the resumption, so the coroutines run after this destructor and find
    // their QPointer empty.
    for (const auto &weak : m_waits)
        if (const auto state = weak.lock())
            state->fail(state->abandonText);
}

RealtimeClient::ApiCall RealtimeClient::transportCall(ApiTransport *transport)
{
    // The transport may be destroyed first; a call then throws instead of using a dangling
    // pointer. The lambda is no coroutine itself, so this exception leaves at the call and not at
    // the co_await.
    QPointer<ApiTransport> guard(transport);
    return [guard](QString path, QJsonObject body, QString token) -> QCoro::Task<QJsonObject> {
        if (!guard)
            throw AppException(QString::fromLatin1("Chat request failed."));
        return guard->request(path, token, body);
    };
}

void RealtimeClient::attachReceiptRelay(ApiTransport *transport)
{
    // The transport keeps the relay, so it holds a guarded pointer and does nothing once the
    // client is gone.
    QPointer<RealtimeClient> self(this);
    transport->setReceiptRelay([self](const QJsonObject &envelope, const QString &token) {
        if (self)
            self->relayReceipt(envelope, token);
    });
}

QCoro::Task<QJsonObject> RealtimeClient::apiCall(const QString &path, const QJsonObject &body, const QString &token)
{
    return m_apiCall(path, body, token);
}

RealtimeClient::Wait RealtimeClient::newWait(const QString &abandonText)
{
    auto state = std::make_shared<WaitState>();
    state->abandonText = abandonText;
    // Clears out finished waits, so the list does not grow with each action. It holds weak
    // references and keeps no wait alive.
    std::erase_if(m_waits, [](const auto &weak) { return weak.expired(); });
    m_waits.push_back(state);
    return Wait(state);
}

namespace {
QCoro::Task<void> settle(QCoro::Task<QJsonObject> task, std::function<void(QJsonObject)> onValue,
    std::function<void(std::exception_ptr)> onError)
{
    // Turns the end of a task into one of two callbacks. An exception thrown by onValue reaches
    // onError as well.
    try {
        QJsonObject value = co_await std::move(task);
        onValue(std::move(value));
    } catch (...) {
        onError(std::current_exception());
    }
}
} // namespace

QCoro::Task<QJsonObject> RealtimeClient::limited(QCoro::Task<QJsonObject> task, int ms)
{
    Wait wait = newWait(QString::fromLatin1("The request was cancelled."));
    const std::shared_ptr<WaitState> state = wait.state();
    // Runs the task and the timer against each other on one state. A task that loses is not
    // cancelled: it runs to its end and its result is ignored.
    runDetached(settle(
        std::move(task), [state](QJsonObject value) { state->finish(std::move(value)); },
        [state](std::exception_ptr error) { state->fail(error); }));
    QTimer::singleShot(ms, this, [state, ms] {
        // The division is by a floating-point number to keep fractions: 1500 ms reads as 1.5
        // seconds.
        state->fail(std::make_exception_ptr(NetworkError(NetworkError::Kind::Timeout,
            QString::fromLatin1("The request timed out after %1 seconds.").arg(ms / 1000.0))));
    });
    co_return co_await wait;
}

bool RealtimeClient::socketConnected() const
{
    return m_socket && m_socket->connected();
}

std::optional<int> RealtimeClient::pendingRetryMs() const
{
    if (!m_retryTimer.isActive())
        return std::nullopt;
    // The full length of the wait as it was started, not the time left.
    return m_retryTimer.interval();
}

bool RealtimeClient::readyToEmit() const
{
    // m_connected is set by the welcome, so a socket that is open but not yet greeted is not
    // ready. A true result also means that m_socket can be dereferenced.
    return !m_disposed && m_foreground && m_connected && socketConnected();
}

bool RealtimeClient::isReadyForNativeActions() const
{
    // Needs a server version whose major number is above 4, as read from the last bootstrap that
    // reached that point.
    return readyToEmit() && m_nativeActionsEnabled;
}

bool RealtimeClient::isCurrent(quint64 generation, const QString &token) const
{
    // To be asked after each suspension and in each socket handler. The token alone is not enough,
    // as a reconnect under the same token also makes older work obsolete.
    return !m_disposed && m_foreground && m_generation == generation && m_token == token;
}

// ---- connection ---------------------------------------------------------

void RealtimeClient::connect(const QString &token)
{
    if (m_disposed)
        return;
    // A repeated call with the same token changes nothing while a socket, an attempt or a retry
    // exists, so it neither drops the connection nor cuts a wait short.
    if (token == m_token && (m_socket || m_connecting || m_retryTimer.isActive()))
        return;
    // Another session must not reopen the previous one's thread. Coming from an empty token the
    // thread is kept, so one chosen before sign-in is announced at the welcome.
    if (!m_token.isEmpty() && token != m_token) {
        m_currentConversationId.reset();
        m_currentAsPage = false;
    }
    stop();
    // In the background the token is only stored, and setForeground(true) connects with it later.
    // An empty token leaves the client stopped.
    m_token = token;
    if (!m_token.isEmpty() && m_foreground)
        bootstrap();
}

void RealtimeClient::setForeground(bool foreground)
{
    if (foreground == m_foreground || m_disposed)
        return;
    m_foreground = foreground;
    // stop() has cleared the socket, the attempt and the retry, so connect() does not take its
    // early return for the same token.
    if (foreground)
        connect(m_token);
    else
        stop();
}

void RealtimeClient::bootstrap()
{
    // m_connecting keeps attempts from overlapping; it stays set until the welcome, a failure or a
    // stop.
    if (m_disposed || !m_foreground || m_token.isEmpty() || m_connecting)
        return;
    m_retryTimer.stop();
    m_connecting = true;
    ++m_generation;
    // A socket left from an earlier attempt never outlives a new bootstrap.
    if (m_socket) {
        m_welcomeTimer.stop();
        // The member is emptied before the disposal, so a handler triggered by it no longer sees
        // this socket as the current one.
        disposeSocket(std::exchange(m_socket, nullptr));
    }
    logAppDebug(QString::fromLatin1("realtime:bootstrap"));
    runDetached(runBootstrap(m_generation, m_token));
}

QCoro::Task<void> RealtimeClient::runBootstrap(quint64 generation, QString token)
{
    // The token comes by value because a reference might not outlive the first suspension. The
    // QPointer tells afterwards whether the client still exists.
    QPointer<RealtimeClient> self(this);
    QJsonObject answer;
    bool failed = false;
    try {
        answer = co_await limited(apiCall(bootstrapPath, QJsonObject(), token), m_durations.bootstrapLimitMs);
    } catch (...) {
        // Only noted here: whether the failure still matters is decided by the check below.
        failed = true;
    }
    // An outdated attempt leaves without touching m_connecting or the timers, as those now belong
    // to a newer attempt or to stop().
    if (!self || !isCurrent(generation, token))
        co_return;
    if (failed) {
        failAttempt();
        co_return;
    }
    const QJsonValue dataValue = answer.value(QString::fromLatin1("data"));
    const QJsonObject data = dataValue.toObject();
    // Only the JSON value true enables realtime; 1 or "true" does not.
    m_enabled = dataValue.isObject() && data.value(QString::fromLatin1("enabled")) == QJsonValue(true);
    bool versionOk = false;
    // Takes the part before the first dot: "5.2.1" gives 5 and allows native actions, "4.9" gives
    // 4 and does not, and a missing version fails the conversion.
    const int major = textOf(data.value(QString::fromLatin1("kovrat_version")))
                          .section(QLatin1Char('.'), 0, 0)
                          .toInt(&versionOk, 10);
    m_nativeActionsEnabled = dataValue.isObject() && versionOk && major > 4;
    if (!*m_enabled) {
        // Has to be cleared, or the bootstrap started by the retry timer would return at once.
        m_connecting = false;
        scheduleReconnect(disabledRetrySeconds);
        co_return;
    }
    const auto endpoint = socketEndpointFromBootstrap(answer, m_apiBaseProvider());
    if (!endpoint) {
        logAppDebug(QString::fromLatin1("realtime:bootstrap:invalid"), QJsonValue(invalidConfigurationText));
        failAttempt();
        co_return;
    }
    // m_connecting stays true from here on, because the attempt is over only with the welcome or a
    // disconnect.
    openSocket(*endpoint, generation, token);
}

void RealtimeClient::failAttempt()
{
    // A socket made by the failed attempt goes with it, and so does its watchdog.
    m_welcomeTimer.stop();
    if (m_socket)
        disposeSocket(std::exchange(m_socket, nullptr));
    m_connecting = false;
    // Schedules with the current delay and doubles it afterwards, so the first failure after a
    // welcome waits 2 seconds and the next one 4.
    scheduleReconnect(m_retryDelaySeconds);
    m_retryDelaySeconds = qMin(maxRetrySeconds, m_retryDelaySeconds * 2);
}

void RealtimeClient::openSocket(const RealtimeSocketEndpoint &endpoint, quint64 generation, const QString &token)
{
    SocketIoOptions options;
    options.transports = {QString::fromLatin1("websocket")};
    options.path = endpoint.path;
    options.query = {{QString::fromLatin1("jwt"), token}};
    options.forceNew = true;
    // The handlers below have to be in place before the first event, so connecting is left to the
    // last line of this method.
    options.autoConnect = false;
    // Reconnecting is this class's task, because each new connection starts with a fresh bootstrap
    // that may name another endpoint.
    options.reconnection = false;
    options.timeout = m_durations.socketConnectTimeoutMs;
    // The socket URL is never logged: the query carries the session token.
    SocketIoClient *socket = m_socketFactory(endpoint.uri, options);
    if (!socket) {
        failAttempt();
        return;
    }
    m_socket = socket;
    m_endpoint = endpoint;

    QPointer<RealtimeClient> self(this);
    // Shared by the handlers below: events from a socket of an earlier attempt or session fail
    // this check and are dropped.
    auto current = [self, generation, token] { return self && self->isCurrent(generation, token); };
    socket->on(QString::fromLatin1("event_server_welcome"), [this, current](const QJsonArray &) {
        if (current())
            onWelcome();
    });
    // Passes on the first argument only, or null for an event without any.
    socket->onAny([this, current](const QString &name, const QJsonArray &args) {
        if (current())
            onAnyEvent(name, args.isEmpty() ? QJsonValue() : args.at(0));
    });
    // All three end the connection in the same way. One failure may raise several of them, and
    // onDisconnected acts on the first.
    for (const QString &name :
        {QString::fromLatin1("disconnect"), QString::fromLatin1("connect_error"), QString::fromLatin1("error")})
        socket->on(name, [this, current, socket](const QJsonArray &) {
            if (current())
                onDisconnected(socket);
        });
    // The timer is reused for each socket. Without this, the timeout handlers of earlier sockets
    // would stay connected and add up.
    m_welcomeTimer.disconnect();
    QObject::connect(&m_welcomeTimer, &QTimer::timeout, this, [this, current, socket] {
        if (current())
            onWelcomeTimeout(socket);
    });
    // Started before connecting, so it covers both the connection and the wait for the welcome: a
    // socket that opens but is never greeted is given up too.
    m_welcomeTimer.start(m_durations.welcomeWatchdogMs);
    socket->on(QString::fromLatin1("event_server_error"), [this, current, socket](const QJsonArray &) {
        if (current())
            onServerError(socket);
    });
    socket->connectSocket();
}

void RealtimeClient::scheduleReconnect(int seconds)
{
    if (m_disposed || !m_foreground || m_token.isEmpty())
        return;
    // Restarting the timer replaces a wait that is already running, so one retry at most is
    // pending.
    m_retryTimer.start(seconds * m_durations.retrySecondMs);
}

void RealtimeClient::onWelcome()
{
    m_welcomeTimer.stop();
    // Has to come before openThread(), which emits only when the client is ready.
    m_connected = true;
    m_connecting = false;
    m_retryDelaySeconds = 2;
    logAppDebug(QString::fromLatin1("realtime:welcome"));
    // Tells the new connection which thread is open. The values are the stored ones, so no typing
    // stop is sent.
    openThread(m_currentConversationId, m_currentAsPage);
    publish(QString::fromLatin1("connected"), QJsonObject());
    // From now on the endpoint is checked at intervals, in case the server has moved.
    m_recheckTimer.start(m_durations.recheckIntervalMs);
}

void RealtimeClient::onServerError(SocketIoClient *socket)
{
    // After the welcome the event only reaches the stream (onAnyEvent).
    if (!m_connected)
        onDisconnected(socket);
}

void RealtimeClient::onWelcomeTimeout(SocketIoClient *socket)
{
    onDisconnected(socket);
}

void RealtimeClient::onDisconnected(SocketIoClient *socket)
{
    // The first report for a socket empties m_socket, so a further one for the same socket does
    // not schedule a second retry or double the delay again.
    if (!socket || m_socket != socket)
        return;
    m_welcomeTimer.stop();
    m_connected = false;
    m_connecting = false;
    m_socket = nullptr;
    m_recheckTimer.stop();
    disposeSocket(socket);
    logAppDebug(QString::fromLatin1("realtime:disconnected"));
    // Published after the flags are updated, so a listener that asks the client finds it
    // disconnected. It is also sent for a socket that was never welcomed.
    publish(QString::fromLatin1("disconnected"), QJsonObject());
    scheduleReconnect(m_retryDelaySeconds);
    m_retryDelaySeconds = qMin(maxRetrySeconds, m_retryDelaySeconds * 2);
}

void RealtimeClient::disposeSocket(SocketIoClient *socket)
{
    if (!socket)
        return;
    // Actions waiting on this socket cannot be confirmed any more.
    std::vector<std::shared_ptr<WaitState>> ending;
    // Takes out the waits of this socket and of sockets already deleted, whose pointer is null.
    // Entries of another live socket go only when nobody holds their state any more.
    std::erase_if(m_socketWaits, [&](const auto &entry) {
        if (entry.first && entry.first != socket)
            return entry.second.expired();
        if (const auto state = entry.second.lock())
            ending.push_back(state);
        return true;
    });
    socket->dispose();
    // Disposal can happen inside one of the socket's own handlers, where an immediate delete would
    // destroy an object that is still on the call stack.
    socket->deleteLater();
    for (const auto &state : ending)
        state->fail(state->abandonText);
}

void RealtimeClient::recheckBootstrap()
{
    if (m_disposed || !m_foreground || m_token.isEmpty())
        return;
    runDetached(runRecheck(m_generation, m_token));
}

QCoro::Task<void> RealtimeClient::runRecheck(quint64 generation, QString token)
{
    QPointer<RealtimeClient> self(this);
    QJsonObject answer;
    try {
        answer = co_await limited(apiCall(bootstrapPath, QJsonObject(), token), m_durations.bootstrapLimitMs);
    } catch (...) {
        co_return; // a failed re-check keeps the connection
    }
    // Moving would raise the generation and make a running send fail, so the move is left to a
    // later check.
    if (!self || !isCurrent(generation, token) || m_nativeSendInFlight)
        co_return;
    const auto endpoint = socketEndpointFromBootstrap(answer, m_apiBaseProvider());
    // The same address keeps the connection. An answer without a valid endpoint, also one that
    // disables realtime, goes on to a restart, where runBootstrap handles it.
    if (endpoint && m_endpoint && endpoint->uri == m_endpoint->uri)
        co_return;
    logAppDebug(QString::fromLatin1("realtime:recheck:moved"));
    // Needed first, because connect() returns early for the same token while a socket exists.
    stop();
    connect(token);
}

void RealtimeClient::stop()
{
    // Makes running coroutines and handlers outdated before anything is torn down. The token, the
    // open thread and the retry delay stay, and no "disconnected" event is published.
    ++m_generation;
    m_welcomeTimer.stop();
    m_typingTimer.stop();
    m_typingActive = false;
    m_retryTimer.stop();
    m_recheckTimer.stop();
    if (m_socket)
        disposeSocket(std::exchange(m_socket, nullptr));
    m_connected = false;
    m_connecting = false;
}

void RealtimeClient::dispose()
{
    if (m_disposed)
        return;
    // Final: with this flag set, connecting, changing the foreground state and publishing do
    // nothing any more.
    m_disposed = true;
    stop();
    m_token.clear();
    m_streamClosed = true;
}

std::optional<RealtimeSocketEndpoint> RealtimeClient::socketEndpointFromBootstrap(
    const QJsonObject &answer, const QUrl &apiBase)
{
    return RealtimeSocketEndpoint::fromBootstrap(answer, apiBase);
}

std::optional<RealtimeSocketEndpoint> RealtimeSocketEndpoint::fromBootstrap(
    const QJsonObject &answer, const QUrl &apiBase)
{
    const QJsonValue dataValue = answer.value(QString::fromLatin1("data"));
    // Each check below has to pass, and the first that fails gives no endpoint, which the caller
    // treats as a failed attempt.
    if (!dataValue.isObject())
        return std::nullopt;
    const QJsonObject data = dataValue.toObject();
    if (data.value(QString::fromLatin1("enabled")) != QJsonValue(true))
        return std::nullopt;
    const QJsonValue protocol = data.value(QString::fromLatin1("protocol"));
    // Only the number 2 is accepted, not the text "2".
    if (!protocol.isDouble() || protocol.toDouble() != 2)
        return std::nullopt;
    if (data.value(QString::fromLatin1("driver")) != QJsonValue(QString::fromLatin1("kovrat")))
        return std::nullopt;
    if (data.value(QString::fromLatin1("product")) != QJsonValue(QString::fromLatin1("api-addon-parlohaus")))
        return std::nullopt;
    const QUrl uri(textOf(data.value(QString::fromLatin1("url"))), QUrl::StrictMode);
    if (!uri.isValid())
        return std::nullopt;
    if (apiBase.scheme() != QLatin1String("https") || uri.scheme() != QLatin1String("https"))
        return std::nullopt;
    // The session token travels in the socket's query, so the socket has to be on the same host as
    // the API. Case is ignored, and an empty host is refused although two empty ones would match.
    if (uri.host().toLower() != apiBase.host().toLower() || uri.host().isEmpty())
        return std::nullopt;
    if (!uri.userInfo().isEmpty() || uri.hasQuery() || uri.hasFragment())
        return std::nullopt;
    // The socket path comes from its own key, so the URL may carry none but a slash.
    if (!uri.path().isEmpty() && uri.path() != QLatin1String("/"))
        return std::nullopt;
    // A URL without a port stands for 443 and then needs an announced 443; one with port 8443
    // needs 8443, as a number or as text.
    const int port = uri.port(443);
    if (port < 1 || port > 65535)
        return std::nullopt;
    bool ok = false;
    const int announced = textOf(data.value(QString::fromLatin1("port"))).toInt(&ok, 10);
    if (!ok || announced != port)
        return std::nullopt;
    if (data.value(QString::fromLatin1("path")) != QJsonValue(QString::fromLatin1("/socket.io")))
        return std::nullopt;
    if (!apiBase.path().contains(QLatin1String("api-addon-parlohaus")))
        return std::nullopt;
    RealtimeSocketEndpoint endpoint;
    endpoint.uri = uri;
    endpoint.path = QString::fromLatin1("/socket.io");
    return endpoint;
}

// ---- events and fire-and-forget emits -------------------------------------

void RealtimeClient::publish(const QString &name, const QJsonValue &payload)
{
    if (m_disposed || m_streamClosed)
        return;
    // A payload that is not an object becomes an empty one, so listeners can look up keys without
    // checking the type.
    Q_EMIT realtimeEvent(RealtimeEvent(name, payload.isObject() ? payload.toObject() : QJsonObject()));
}

void RealtimeClient::onAnyEvent(const QString &name, const QJsonValue &firstArgument)
{
    // The welcome matches the prefix as well, so listeners get it under its own name in addition
    // to "connected".
    if (name.startsWith(QLatin1String("event_server_")) || name == QLatin1String("tessaryn_event"))
        publish(name, firstArgument);
}

void RealtimeClient::emitPlain(const QString &event, const QJsonObject &payload)
{
    // When the client is not ready the event is dropped, neither queued nor reported. This suits
    // hints such as typing, but not actions that need an answer.
    if (readyToEmit())
        m_socket->emitEvent(event, QJsonArray{payload});
}

void RealtimeClient::openThread(std::optional<qint64> conversationId, bool asPage)
{
    if (conversationId != m_currentConversationId || asPage != m_currentAsPage) {
        // Has to run before the fields below change, so the stop names the thread that is being
        // left.
        if (m_typingActive && m_currentConversationId)
            sendTyping(*m_currentConversationId, false, m_currentAsPage);
        m_typingTimer.stop();
        m_typingActive = false;
    }
    // Stored even while offline; the welcome then calls this method again and announces the
    // thread.
    m_currentConversationId = conversationId;
    m_currentAsPage = asPage;
    if (readyToEmit() && conversationId && *conversationId > 0)
        emitPlain(QString::fromLatin1("event_client_open_thread"),
            QJsonObject{
                {QString::fromLatin1("conversation_id"), *conversationId}, {QString::fromLatin1("as_page"), asPage}});
}

void RealtimeClient::sendTyping(qint64 conversationId, bool typing, bool asPage)
{
    emitPlain(QString::fromLatin1("event_client_typing"),
        QJsonObject{{QString::fromLatin1("conversation_id"), conversationId},
            {QString::fromLatin1("is_typing"), typing}, {QString::fromLatin1("as_page"), asPage}});
}

void RealtimeClient::onComposerTextChanged(const QString &text)
{
    if (!m_currentConversationId || !readyToEmit())
        return;
    // Each change restarts the quiet period. Typing "hey" sends one start at "h"; "e" and "y" only
    // push the stop back until typingStopMs pass without a change.
    m_typingTimer.stop();
    if (!text.isEmpty()) {
        if (!m_typingActive)
            sendTyping(*m_currentConversationId, true, m_currentAsPage);
        m_typingActive = true;
        m_typingConversationId = m_currentConversationId;
        m_typingTimer.start(m_durations.typingStopMs);
    } else if (m_typingActive) {
        sendTyping(*m_currentConversationId, false, m_currentAsPage);
        m_typingActive = false;
    }
}

void RealtimeClient::sendSeen(qint64 conversationId, bool asPage)
{
    if (conversationId > 0)
        emitPlain(QString::fromLatin1("event_client_seen"),
            QJsonObject{
                {QString::fromLatin1("ids"), QJsonArray{conversationId}}, {QString::fromLatin1("as_page"), asPage}});
}

void RealtimeClient::relayReceipt(const QJsonObject &envelope, const QString &token)
{
    // A receipt belongs to the session whose request brought it, so one that arrives after a token
    // change is dropped.
    if (!readyToEmit() || token != m_token)
        return;
    const QJsonValue data = envelope.value(QString::fromLatin1("data"));
    if (!data.isObject())
        return;
    const QJsonValue realtime = data.toObject().value(QString::fromLatin1("realtime"));
    if (!realtime.isObject())
        return;
    const QJsonValue receipt = realtime.toObject().value(QString::fromLatin1("receipt"));
    if (!receipt.isString() || receipt.toString().isEmpty())
        return;
    emitPlain(QString::fromLatin1("tessaryn_event"), QJsonObject{{QString::fromLatin1("receipt"), receipt.toString()}});
}

// ---- acknowledged actions -------------------------------------------------

QCoro::Task<QJsonObject> RealtimeClient::emitAndWait(
    QString event, QJsonObject args, AckReading reading, QString failureText, QString staleText)
{
    // The caller has to check readyToEmit() right before, with no suspension in between, because
    // m_socket is used unchecked here. Acknowledgement, error, disconnect, disposal and time limit
    // all settle one state, and the first decides.
    QPointer<RealtimeClient> self(this);
    QPointer<SocketIoClient> socket = m_socket.data();
    const quint64 generation = m_generation;
    Wait wait = newWait(failureText);
    const std::shared_ptr<WaitState> state = wait.state();

    auto failOnEvent = [state, failureText](const QJsonArray &) { state->fail(failureText); };
    // Both handlers are registered before the emit, so a failure raised during it is not missed.
    // They are removed again after the wait.
    const auto disconnectHandler = socket->on(QString::fromLatin1("disconnect"), failOnEvent);
    const auto errorHandler = socket->on(QString::fromLatin1("event_server_error"), failOnEvent);
    // Lets disposeSocket() end this wait when the client drops the socket itself.
    m_socketWaits.emplace_back(socket, state);

    const auto ackId = socket->emitWithAck(
        event, QJsonArray{args}, [self, state, generation, reading, failureText, staleText](const QJsonArray &ackArgs) {
            if (state->done)
                return;
            // The connection was replaced after the emit, so the answer can no longer be credited
            // to the current session.
            if (!self || self->m_generation != generation) {
                state->fail(staleText);
                return;
            }
            // An acknowledgement without arguments becomes undefined and ends as a failure below.
            QJsonValue value = ackArgs.isEmpty() ? QJsonValue(QJsonValue::Undefined) : ackArgs.at(0);
            const QString rawText = value.isString() ? value.toString() : QString();
            if (value.isString()) {
                // A text is read as JSON first; text that is not JSON is no confirmation.
                value = parseJsonText(rawText).value_or(QJsonValue(QJsonValue::Undefined));
            }
            if (value.isObject()) {
                state->finish(value.toObject());
                return;
            }
            if (reading == AckReading::CreateCall) {
                static const QStringList replies{QString::fromLatin1("recipient_offline"),
                    QString::fromLatin1("recipient_busy"), QString::fromLatin1("caller_busy")};
                // The refusal may come as a bare word or as a quoted JSON text. A bare
                // recipient_busy does not parse, so the raw text is used; a quoted one parses to
                // the word. Both end as an object with status recipient_busy.
                const QString reply = value.isString() ? value.toString() : rawText;
                if (replies.contains(reply)) {
                    state->finish(QJsonObject{{QString::fromLatin1("status"), reply}});
                    return;
                }
            }
            state->fail(failureText);
        });
    // Without an id no acknowledgement can arrive, so the wait ends now and not at the time limit.
    if (!ackId)
        state->fail(failureText);
    QTimer::singleShot(m_durations.ackWaitMs, this, [state, failureText] { state->fail(failureText); });

    std::exception_ptr error;
    QJsonObject result;
    try {
        result = co_await wait;
    } catch (...) {
        // The error is kept for later, because the clean-up below has to run after a failure too.
        error = std::current_exception();
    }
    // The socket can be deleted during the wait. If it is still there, its handlers and the
    // pending acknowledgement are removed, so they do not collect on a long-lived connection.
    if (socket) {
        socket->off(QString::fromLatin1("disconnect"), disconnectHandler);
        socket->off(QString::fromLatin1("event_server_error"), errorHandler);
        if (ackId)
            socket->cancelAck(*ackId);
    }
    if (self)
        std::erase_if(self->m_socketWaits, [&state](const auto &entry) { return entry.second.lock() == state; });
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<QJsonObject> RealtimeClient::sendChatAction(QString event, QJsonObject args, std::optional<QString> token)
{
    // Without a token the check is skipped; runNativeSend uses this because it has just compared
    // the token itself.
    if (token && *token != m_token)
        throw AppException(sessionChangedText);
    if (!chatActionEvents().contains(event))
        throw AppException(unsupportedActionText);
    if (!readyToEmit())
        throw AppException(disconnectedText);
    QJsonObject emitted = args;
    // A message send needs no authorisation here, as its arguments already come from the prepare
    // request. The other events are authorised first.
    if (event != sendMessageEvent) {
        QPointer<RealtimeClient> self(this);
        const QString tokenAtStart = m_token;
        QJsonObject authorizeBody;
        authorizeBody.insert(QString::fromLatin1("event"), event);
        authorizeBody.insert(QString::fromLatin1("args"), args);
        const QJsonObject answer
            = co_await apiCall(QString::fromLatin1("/chat/native/authorize"), authorizeBody, tokenAtStart);
        if (!self || m_token != tokenAtStart)
            throw AppException(sessionChangedText);
        const QJsonValue data = answer.value(QString::fromLatin1("data"));
        if (!data.isObject() || !data.toObject().value(QString::fromLatin1("args")).isObject())
            throw AppException(sessionChangedText);
        // What goes out are the arguments returned by the server, not the ones the caller passed
        // in.
        emitted = data.toObject().value(QString::fromLatin1("args")).toObject();
    }
    // Asked again because the connection may have been lost while the authorisation was running.
    if (!readyToEmit())
        throw AppException(disconnectedText);
    co_return co_await emitAndWait(event, emitted, AckReading::ChatAction, deliveryUnconfirmedText, sessionChangedText);
}

QCoro::Task<NativeSendAnswer> RealtimeClient::sendNativeMessage(QJsonObject body, QString token)
{
    QPointer<RealtimeClient> self(this);
    // One send runs at a time and the others wait in the order of their calls. The busy flag stays
    // set while a turn is handed over, so a new call cannot overtake those waiting.
    if (m_sendQueueBusy) {
        Wait turn = newWait(sessionChangedText);
        m_sendQueue.push_back(turn.state());
        co_await turn; // handed over by the step before, which has finished
        if (!self)
            throw AppException(sessionChangedText);
    } else {
        m_sendQueueBusy = true;
    }
    std::exception_ptr error;
    NativeSendAnswer result;
    try {
        result = co_await runNativeSend(std::move(body), std::move(token));
    } catch (...) {
        error = std::current_exception();
    }
    // Runs after a failed send as well; otherwise the flag would stay set and later sends would
    // wait forever.
    if (self)
        releaseSendQueue();
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

void RealtimeClient::releaseSendQueue()
{
    while (!m_sendQueue.empty()) {
        const std::shared_ptr<WaitState> next = m_sendQueue.front();
        m_sendQueue.pop_front();
        // A place whose wait has already ended is skipped, since handing it the turn would wake
        // nobody and block the queue.
        if (!next->done) {
            next->finish(QJsonObject()); // the queue passes to the next step
            return;
        }
    }
    m_sendQueueBusy = false;
}

QCoro::Task<NativeSendAnswer> RealtimeClient::runNativeSend(QJsonObject body, QString token)
{
    if (token != m_token)
        throw AppException(sessionChangedText);
    QPointer<RealtimeClient> self(this);
    const QString requestId = clientRequestId();
    const quint64 generation = m_generation;
    m_nativeSendInFlight = true;
    // Clears the flag on every way out, by return or by exception. The guarded pointer is needed
    // because the coroutine's frame may outlive the client.
    struct InFlight
    {
        QPointer<RealtimeClient> client;
        ~InFlight()
        {
            if (client)
                client->m_nativeSendInFlight = false;
        }
    } inFlight{self};

    QJsonObject prepareBody = body;
    // Goes into the prepare request only; the plain HTTP send below uses the body as it was given.
    prepareBody.insert(QString::fromLatin1("client_request_id"), requestId);
    const QJsonObject prepared = co_await apiCall(QString::fromLatin1("/chat/native/prepare"), prepareBody, token);
    // A reconnect under the same token stops the send too. Nothing has been emitted yet, so the
    // text can say so.
    if (!self || m_token != token || m_generation != generation)
        throw AppException(noMessageSentText);
    const QJsonObject data = prepared.value(QString::fromLatin1("data")).toObject();
    const QJsonValue mode = data.value(QString::fromLatin1("mode"));

    // The server may choose the ordinary request instead of the socket. Its answer is returned as
    // it is, without a "message_sent" event.
    if (mode == QJsonValue(QString::fromLatin1("http")))
        co_return NativeSendAnswer{co_await apiCall(QString::fromLatin1("/chat/message"), body, token), std::nullopt};

    const QJsonValue args = data.value(QString::fromLatin1("args"));
    const QJsonValue finalizeToken = data.value(QString::fromLatin1("finalize_token"));
    if (mode != QJsonValue(QString::fromLatin1("kovrat"))
        || data.value(QString::fromLatin1("event")) != QJsonValue(sendMessageEvent) || !args.isObject()
        || !finalizeToken.isString())
        throw AppException(invalidAuthorizationText);

    const QJsonObject ack = co_await sendChatAction(sendMessageEvent, args.toObject());
    if (!self)
        throw AppException(sessionChangedText);
    const QJsonValue lastMessage = ack.value(QString::fromLatin1("last_message"));
    // With a last_message object only the id inside it counts, else last_message_id is read. Both
    // 512 and "512" give 512.
    const qint64 messageId = lastMessage.isObject()
        ? decimalOf(lastMessage.toObject().value(QString::fromLatin1("message_id")))
        : decimalOf(ack.value(QString::fromLatin1("last_message_id")));
    // A missing or unreadable id arrives here as 0. The emit was acknowledged but names no
    // message, so delivery stays open.
    if (messageId < 1)
        throw AppException(deliveryUnconfirmedText);
    QJsonObject finalizeBody;
    finalizeBody.insert(QString::fromLatin1("finalize_token"), finalizeToken);
    finalizeBody.insert(QString::fromLatin1("message_id"), messageId);
    // The acknowledgement confirmed delivery: from here on the message is
    // sent, and a failed finalize is reported with the answer, not thrown.
    NativeSendAnswer result;
    try {
        result.answer = co_await apiCall(QString::fromLatin1("/chat/native/finalize"), finalizeBody, token);
    } catch (...) {
        // Built in the shape of a normal answer, with the acknowledgement as its data, so callers
        // read both cases alike and find the problem in finalizeError.
        result.answer = QJsonObject{
            {QString::fromLatin1("status"), QString::fromLatin1("success")}, {QString::fromLatin1("data"), ack}};
        result.finalizeError = errorText(std::current_exception());
        logAppDebug(QString::fromLatin1("realtime:finalize:failed"), QJsonValue(*result.finalizeError));
    }
    // The message is delivered by now, but its result belongs to a session that has ended, so it
    // is neither returned nor published.
    if (!self || m_token != token)
        throw AppException(sessionChangedText);
    publish(QString::fromLatin1("message_sent"), ack);
    co_return result;
}

QCoro::Task<QJsonObject> RealtimeClient::call(QString event, QJsonObject args, QString token)
{
    if (token != m_token)
        throw AppException(sessionChangedText);
    if (!callEvents().contains(event) || !isReadyForNativeActions())
        throw AppException(callsUnavailableText);
    QPointer<RealtimeClient> self(this);
    const quint64 generation = m_generation;
    QJsonObject authorizeBody;
    authorizeBody.insert(QString::fromLatin1("event"), event);
    authorizeBody.insert(QString::fromLatin1("args"), args);
    const QJsonObject answer = co_await apiCall(QString::fromLatin1("/chat/calls/authorize"), authorizeBody, token);
    // All four can change while the request runs. The socket is used below without another
    // suspension, so this check also covers the plain emit.
    if (!self || m_generation != generation || m_token != token || !readyToEmit())
        throw AppException(noCallSentText);
    const QJsonValue dataValue = answer.value(QString::fromLatin1("data"));
    const QJsonObject data = dataValue.toObject();
    if (!dataValue.isObject() || !data.value(QString::fromLatin1("args")).isObject())
        throw AppException(noCallSentText);
    // The server says that nothing needs to be emitted and supplies the state itself; without one
    // the result is an empty object. The arguments have to be an object even in this case.
    if (data.value(QString::fromLatin1("skip")) == QJsonValue(true))
        co_return data.value(QString::fromLatin1("state")).toObject();
    const QJsonObject emitted = data.value(QString::fromLatin1("args")).toObject();
    // Cancel, decline and end are not awaited, so "sent" means emitted and not confirmed.
    if (event != createCallEvent && event != answerCallEvent) {
        m_socket->emitEvent(event, QJsonArray{emitted});
        co_return QJsonObject{{QString::fromLatin1("status"), QString::fromLatin1("sent")}};
    }
    // The same text serves a failure and a replaced connection, because in both cases the action
    // may have reached the server. Only creating a call accepts the bare refusal words.
    co_return co_await emitAndWait(event, emitted,
        event == createCallEvent ? AckReading::CreateCall : AckReading::AnswerCall, callUnconfirmedText,
        callUnconfirmedText);
}
