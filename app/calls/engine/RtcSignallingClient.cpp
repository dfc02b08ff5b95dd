/*
 * Carries the call relay's Socket.IO traffic and turns its callbacks into coroutines that either
 * return or throw RtcError. open() has to succeed first: it creates the socket, wires the relay's
 * events to this object's signals and waits for the connection. join(), send(), renewToken() and
 * leave() then go through request(), which emits one event and waits for its acknowledgement. In
 * both waits an answer, a lost connection and a time limit compete to settle one RtcPending.
 * close() ends the connection, and with it the waits still running.
 */
#include "calls/engine/RtcSignallingClient.h"

#include "calls/RtcPending.h"
#include "chat/model/JsonRead.h"
#include "chat/realtime/socketio/SocketIoClient.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTimer>

namespace {

const QString kDisconnect = QStringLiteral("disconnect");

// Accepts 1 to 4294967295. The range is checked before the cast, because narrowing 4294967296 to
// quint32 would give 0. Zero, negative and non-integer values give no uid, and the callers then
// drop the event or the list entry.
std::optional<quint32> readUid(const QJsonValue &value)
{
    const std::optional<qint64> uid = JsonRead::optionalIntegerOf(value);
    if (!uid || *uid <= 0 || *uid > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return quint32(*uid);
}

// Packs the error as an exception_ptr without throwing it, which is the form the pending waits are
// rejected with; the awaiting coroutine meets it as a thrown RtcError.
std::exception_ptr relayError(RtcErrorCode code, const QString &message)
{
    return std::make_exception_ptr(RtcError(code, message));
}

std::exception_ptr lostError()
{
    return relayError(RtcErrorCode::signallingLost, QStringLiteral("The connection to the call relay ended."));
}

std::exception_ptr timeoutError()
{
    return relayError(RtcErrorCode::timedOut, QStringLiteral("The call relay did not answer in time."));
}

} // namespace

// The kind is matched without regard to case or surrounding blanks, while the SDP and candidate
// texts are kept exactly as received. An offer or answer needs a non-empty SDP; a candidate needs
// a text, which may be empty, and a media line.
std::optional<RtcSignal> RtcSignal::fromJson(const QJsonObject &json)
{
    RtcSignal signal;
    const QString kind = JsonRead::lowerTrimmedText(json, u"kind");
    if (kind == QLatin1String("offer") || kind == QLatin1String("answer")) {
        signal.kind = kind == QLatin1String("offer") ? Kind::offer : Kind::answer;
        const QJsonValue sdp = json.value(QStringLiteral("sdp"));
        if (!sdp.isString() || sdp.toString().isEmpty())
            return std::nullopt;
        signal.sdp = sdp.toString();
        return signal;
    }
    if (kind == QLatin1String("candidate")) {
        signal.kind = Kind::candidate;
        const QJsonValue candidate = json.value(QStringLiteral("candidate"));
        const std::optional<qint64> mline = JsonRead::optionalIntegerOf(json.value(QStringLiteral("mline")));
        if (!candidate.isString() || !mline || *mline < 0 || *mline > 63)
            return std::nullopt;
        signal.candidate = candidate.toString();
        signal.mline = int(*mline);
        return signal;
    }
    return std::nullopt;
}

QJsonObject RtcSignal::toJson() const
{
    switch (kind) {
    case Kind::offer:
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("offer")}, {QStringLiteral("sdp"), sdp}};
    case Kind::answer:
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("answer")}, {QStringLiteral("sdp"), sdp}};
    case Kind::candidate:
        break;
    }
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("candidate")}, {QStringLiteral("candidate"), candidate},
        {QStringLiteral("mline"), mline}};
}

RtcSignallingClient::RtcSignallingClient(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{ }

RtcSignallingClient::~RtcSignallingClient()
{
    close();
}

// Matches the relay's text exactly, including its case. Two texts, "not_joined" and
// "not_in_channel", share one engine code.
RtcErrorCode RtcSignallingClient::codeFor(const QString &relayCode)
{
    static const std::pair<const char *, RtcErrorCode> codes[] = {
        {"invalid_token", RtcErrorCode::invalidToken},
        {"token_expired", RtcErrorCode::tokenExpired},
        {"invalid_app_id", RtcErrorCode::invalidAppId},
        {"invalid_channel_name", RtcErrorCode::invalidChannelName},
        {"channel_full", RtcErrorCode::channelFull},
        {"join_refused", RtcErrorCode::joinRefused},
        {"uid_conflict", RtcErrorCode::uidConflict},
        {"already_joined", RtcErrorCode::alreadyInChannel},
        {"not_joined", RtcErrorCode::notInChannel},
        {"not_in_channel", RtcErrorCode::notInChannel},
        {"sdp_too_large", RtcErrorCode::sdpTooLarge},
        {"bad_request", RtcErrorCode::invalidArgument},
    };
    for (const auto &[text, code] : codes) {
        if (relayCode == QLatin1String(text))
            return code;
    }
    // An unknown or empty code still has to fail the call, so it becomes the general refusal.
    return RtcErrorCode::refused;
}

bool RtcSignallingClient::isOpen() const
{
    return m_socket && m_socket->connected();
}

void RtcSignallingClient::requireOpen() const
{
    if (!isOpen())
        throw RtcError(RtcErrorCode::signallingLost, QStringLiteral("The connection to the call relay ended."));
}

void RtcSignallingClient::close()
{
    // Set before the socket is disconnected, so that the handler installed in open() sees a wanted
    // end and does not emit lost().
    m_closing = true;
    if (SocketIoClient *socket = m_socket.data()) {
        // Cleared before disconnecting: handlers that run during the disconnect find isOpen()
        // false, and a nested close() has nothing left to do.
        m_socket.clear();
        // Waiting steps learn of the end through their "disconnect" handler.
        socket->disconnectSocket();
        // Disposing comes after the disconnect because it drops the handlers that the waiting
        // steps depend on. deleteLater() then leaves the deletion to the event loop, since this
        // may be running inside one of the socket's own callbacks.
        socket->dispose();
        socket->deleteLater();
    }
}

QCoro::Task<void> RtcSignallingClient::open(QString token, QString appId)
{
    // Tests for a socket, not for a live connection. After lost() the old socket is still held, so
    // close() has to run before open() can be tried again.
    if (m_socket)
        throw RtcError(RtcErrorCode::alreadyInChannel, QStringLiteral("The call relay is already connected."));
    // The client can be deleted while the coroutine is suspended, so members may be touched after
    // the wait only when this pointer is still set.
    QPointer<RtcSignallingClient> self(this);
    m_closing = false;
    SocketIoOptions options;
    options.path = m_options.path;
    options.autoConnect = false;
    // The client's own limit is the one that counts (timedOut); the socket's is a backstop.
    options.timeout = m_options.timeoutMs * 2;
    options.auth = QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("app_id"), appId}};
    options.sslConfiguration = m_options.sslConfiguration;
    SocketIoClient *socket = new SocketIoClient(m_options.origin, options, this);
    m_socket = socket;

    // Each handler holds a copy, and the copies settle the same wait. The timer and the disconnect
    // handler can still fire after the outcome is decided, so the code counts on later settling
    // having no effect.
    RtcPending<bool> connected;
    socket->on(QStringLiteral("connect"), [connected](const QJsonArray &) { connected.resolve(true); });
    socket->on(QStringLiteral("connect_error"), [connected](const QJsonArray &args) {
        const QJsonObject error = args.at(0).toObject();
        const QString code = JsonRead::trimmedText(JsonRead::object(error, u"data"), u"code");
        QString message = JsonRead::trimmedText(error, u"message");
        if (message.isEmpty())
            message = QStringLiteral("The call relay refused the connection.");
        // Without a code this counts as a connection failure; with one, the relay has refused.
        // "channel_full" gives channelFull, and a code missing from the table gives refused.
        connected.reject(relayError(code.isEmpty() ? RtcErrorCode::signallingLost : codeFor(code), message));
    });
    // Stays installed for the life of the socket: during open() it fails the wait, and afterwards
    // its effect is the lost() signal.
    socket->on(kDisconnect, [this, connected](const QJsonArray &) {
        connected.reject(lostError());
        if (!m_closing)
            emit lost();
    });
    socket->on(QStringLiteral("rtc_peer_joined"), [this](const QJsonArray &args) {
        if (const auto uid = readUid(args.at(0).toObject().value(QStringLiteral("uid"))))
            emit peerJoined(*uid);
    });
    socket->on(QStringLiteral("rtc_peer_left"), [this](const QJsonArray &args) {
        const QJsonObject payload = args.at(0).toObject();
        const auto uid = readUid(payload.value(QStringLiteral("uid")));
        if (!uid)
            return;
        // Any reason other than "quit", including a missing one, is reported as dropped.
        const bool quit = JsonRead::lowerTrimmedText(payload, u"reason") == QLatin1String("quit");
        emit peerLeft(*uid, quit ? RtcUserOfflineReason::quit : RtcUserOfflineReason::dropped);
    });
    socket->on(QStringLiteral("rtc_signal"), [this](const QJsonArray &args) {
        const QJsonObject payload = args.at(0).toObject();
        const auto from = readUid(payload.value(QStringLiteral("from")));
        // The sender and the message are read from the same object, and both must be valid or the
        // event is ignored.
        const std::optional<RtcSignal> signal = RtcSignal::fromJson(payload);
        if (from && signal)
            emit signalReceived(*from, *signal);
    });
    socket->on(QStringLiteral("rtc_token_will_expire"), [this](const QJsonArray &) { emit tokenWillExpire(); });

    // The application is the timer's context instead of this client, so the time limit still
    // settles the wait after the client has been deleted. The lambda captures nothing but the
    // wait.
    QTimer::singleShot(
        m_options.timeoutMs, QCoreApplication::instance(), [connected] { connected.reject(timeoutError()); });
    socket->connectSocket();
    std::exception_ptr failure;
    try {
        co_await connected;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleans up this attempt alone. If close() and a second open() ran during the wait, m_socket
    // is a different socket and must be left as it is.
    if (failure) {
        if (self && m_socket == socket)
            close();
        std::rethrow_exception(failure);
    }
    if (!self)
        throw RtcError(RtcErrorCode::notReady, QStringLiteral("The call engine has gone."));
}

// Sends one event and waits for the relay's answer object. After the co_await no member is used,
// because the client may be gone by then: the socket is a local QPointer and codeFor() is static.
// Keep it that way when adding steps.
QCoro::Task<QJsonObject> RtcSignallingClient::request(QString event, QJsonObject payload)
{
    requireOpen();
    QPointer<SocketIoClient> socket = m_socket;
    RtcPending<QJsonObject> answer;
    const auto lostHandler = socket->on(kDisconnect, [answer](const QJsonArray &) { answer.reject(lostError()); });
    const std::optional<qint64> ackId = socket->emitWithAck(
        event, QJsonArray{payload}, [answer](const QJsonArray &args) { answer.resolve(args.at(0).toObject()); });
    // No acknowledgement id means that no answer can be expected, so the wait fails at once
    // instead of running to the time limit.
    if (!ackId)
        answer.reject(lostError());
    QTimer::singleShot(m_options.timeoutMs, QCoreApplication::instance(), [answer] { answer.reject(timeoutError()); });
    // A client closed meanwhile disposes its socket (dropping the handler);
    // its destruction then settles the wait.
    const QMetaObject::Connection gone = connect(
        socket.data(), &QObject::destroyed, QCoreApplication::instance(), [answer] { answer.reject(lostError()); });

    std::exception_ptr failure;
    QJsonObject reply;
    try {
        reply = co_await answer;
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs on success and failure alike. Without it, each request would leave another disconnect
    // handler on the socket, and a timed-out one would leave its acknowledgement callback behind.
    QObject::disconnect(gone);
    if (socket) {
        socket->off(kDisconnect, lostHandler);
        if (ackId)
            socket->cancelAck(*ackId);
    }
    if (failure)
        std::rethrow_exception(failure);
    // Success has to be stated: an empty acknowledgement or one without a status is a refusal too,
    // with code refused and the fallback text.
    if (JsonRead::lowerTrimmedText(reply, u"status") != QLatin1String("ok")) {
        QString message = JsonRead::trimmedText(reply, u"message");
        if (message.isEmpty())
            message = QStringLiteral("The call relay refused the request.");
        throw RtcError(codeFor(JsonRead::trimmedText(reply, u"code")), message);
    }
    co_return reply;
}

QCoro::Task<QList<quint32>> RtcSignallingClient::join(QString channel, quint32 uid)
{
    const QJsonObject reply = co_await request(QStringLiteral("rtc_join"),
        QJsonObject{{QStringLiteral("channel"), channel}, {QStringLiteral("uid"), qint64(uid)}});
    QList<quint32> present;
    // Drops invalid entries, the own uid and repeats. For uid 5, the list [7, 7, 0, 5] becomes
    // [7].
    for (const QJsonValue &entry : reply.value(QStringLiteral("uids")).toArray()) {
        const auto other = readUid(entry);
        if (other && *other != uid && !present.contains(*other))
            present.append(*other);
    }
    co_return present;
}

QCoro::Task<void> RtcSignallingClient::send(quint32 to, RtcSignal signal)
{
    QJsonObject payload = signal.toJson();
    payload.insert(QStringLiteral("to"), qint64(to));
    co_await request(QStringLiteral("rtc_signal"), payload);
}

QCoro::Task<void> RtcSignallingClient::renewToken(QString token)
{
    co_await request(QStringLiteral("rtc_renew_token"), QJsonObject{{QStringLiteral("token"), token}});
}

// Leaves the channel but keeps the connection; ending that takes close().
QCoro::Task<void> RtcSignallingClient::leave()
{
    co_await request(QStringLiteral("rtc_leave"), QJsonObject());
}
