#pragma once

#include "chat/api/ChatRealtimeRelay.h"
#include "chat/realtime/RealtimeEvent.h"
#include "chat/realtime/RealtimeSocketEndpoint.h"
#include "chat/realtime/socketio/SocketIoClient.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiTransport;

// Every duration of the realtime client, in one place so tests can shorten them.
struct RealtimeDurations
{
    int bootstrapLimitMs = 10'000; // one bootstrap request, first or re-check
    int welcomeWatchdogMs = 12'000; // socket created -> "event_server_welcome"
    int socketConnectTimeoutMs = 8'000; // the socket's own "timeout" option
    int typingStopMs = 3'000; // typing false after the last keystroke
    int ackWaitMs = 12'000; // an acknowledged action's wait
    int recheckIntervalMs = 60'000; // bootstrap re-check while connected
    int retrySecondMs = 1'000; // the length of one second of a retry delay
};

// The realtime connection of one signed-in workspace: bootstrap, one
// Socket.IO connection with the session token, the server's welcome, retries
// with a growing delay, the periodic re-check, the event stream, the
// fire-and-forget emits (open thread, typing, seen, receipt relay) and the
// acknowledged actions (chat actions, native sends, call signalling).
// Callbacks of an earlier connection are dropped through a generation number.
class RealtimeClient : public QObject, public ChatRealtimeRelay
{
    Q_OBJECT

public:
    // The API base URI (site origin joined with the API base path).
    using ApiBaseProvider = std::function<QUrl()>;
    // A JSON POST of the body to a path under the API base with the token.
    using ApiCall = std::function<QCoro::Task<QJsonObject>(QString path, QJsonObject body, QString token)>;
    using SocketFactory = std::function<SocketIoClient *(const QUrl &url, const SocketIoOptions &options)>;

    RealtimeClient(ApiBaseProvider apiBaseProvider, ApiCall apiCall, QObject *parent = nullptr);
    // Over the chat service's request pipeline and the configured API base.
    explicit RealtimeClient(ApiTransport *transport, QObject *parent = nullptr);
    ~RealtimeClient() override;

    static ApiCall transportCall(ApiTransport *transport);
    // Makes every JSON POST answer of the transport pass through relayReceipt.
    void attachReceiptRelay(ApiTransport *transport);

    void setDurations(const RealtimeDurations &durations) { m_durations = durations; }
    const RealtimeDurations &durations() const { return m_durations; }
    void setSocketFactory(SocketFactory factory) { m_socketFactory = std::move(factory); }

    // (Re)starts the client for a session token.
    void connect(const QString &token);
    // Records the foreground state; connects or stops on a change.
    void setForeground(bool foreground);
    // Ends the current connection without publishing anything.
    void stop();
    // Ends the client for good; the event stream closes.
    void dispose();

    // Readable state.
    bool connected() const { return m_connected; }
    bool connecting() const { return m_connecting; }
    bool nativeActionsEnabled() const { return m_nativeActionsEnabled; }
    std::optional<bool> enabled() const { return m_enabled; }
    bool disposed() const { return m_disposed; }
    bool foreground() const { return m_foreground; }
    bool socketConnected() const;
    const QString &token() const { return m_token; }
    quint64 generation() const { return m_generation; }
    bool nativeSendInFlight() const { return m_nativeSendInFlight; }
    int retryDelaySeconds() const { return m_retryDelaySeconds; }
    // The pending reconnect's delay in milliseconds, or nothing.
    std::optional<int> pendingRetryMs() const;
    bool recheckRunning() const { return m_recheckTimer.isActive(); }
    std::optional<qint64> currentConversationId() const { return m_currentConversationId; }
    bool currentAsPage() const { return m_currentAsPage; }
    bool typingActive() const { return m_typingActive; }
    std::optional<RealtimeSocketEndpoint> endpoint() const { return m_endpoint; }
    SocketIoClient *socket() const { return m_socket; }
    // Not disposed, in the foreground, welcomed, socket connected.
    bool readyToEmit() const;
    bool isReadyForNativeActions() const override;
    bool hasNativeCapability() const override { return !m_disposed && m_nativeActionsEnabled; }

    static std::optional<RealtimeSocketEndpoint> socketEndpointFromBootstrap(
        const QJsonObject &answer, const QUrl &apiBase);

    // Event stream and fire-and-forget emits.
    void publish(const QString &name, const QJsonValue &payload);
    void openThread(std::optional<qint64> conversationId, bool asPage = false);
    void sendTyping(qint64 conversationId, bool typing, bool asPage);
    void onComposerTextChanged(const QString &text);
    void sendSeen(qint64 conversationId, bool asPage = false);
    void relayReceipt(const QJsonObject &envelope, const QString &token) override;

    // Acknowledged actions; failures are AppExceptions with the texts below.
    QCoro::Task<QJsonObject> sendChatAction(
        QString event, QJsonObject args, std::optional<QString> token = std::nullopt) override;
    QCoro::Task<NativeSendAnswer> sendNativeMessage(QJsonObject body, QString token) override;
    QCoro::Task<QJsonObject> call(QString event, QJsonObject args, QString token) override;

    static const QString sessionChangedText;
    static const QString unsupportedActionText;
    static const QString disconnectedText;
    static const QString deliveryUnconfirmedText;
    static const QString noMessageSentText;
    static const QString invalidAuthorizationText;
    static const QString callsUnavailableText;
    static const QString noCallSentText;
    static const QString callUnconfirmedText;
    static const QString invalidConfigurationText;

signals:
    // The broadcast event stream.
    void realtimeEvent(const RealtimeEvent &event);

private:
    struct WaitState;
    class Wait;
    enum class AckReading { ChatAction, CreateCall, AnswerCall };

    bool isCurrent(quint64 generation, const QString &token) const;
    void bootstrap();
    QCoro::Task<void> runBootstrap(quint64 generation, QString token);
    void failAttempt();
    void openSocket(const RealtimeSocketEndpoint &endpoint, quint64 generation, const QString &token);
    void scheduleReconnect(int seconds);
    void onWelcome();
    void onServerError(SocketIoClient *socket);
    void onDisconnected(SocketIoClient *socket);
    void onAnyEvent(const QString &name, const QJsonValue &firstArgument);
    void onWelcomeTimeout(SocketIoClient *socket);
    void recheckBootstrap();
    QCoro::Task<void> runRecheck(quint64 generation, QString token);
    void disposeSocket(SocketIoClient *socket);
    void emitPlain(const QString &event, const QJsonObject &payload);
    QCoro::Task<NativeSendAnswer> runNativeSend(QJsonObject body, QString token);
    QCoro::Task<QJsonObject> emitAndWait(
        QString event, QJsonObject args, AckReading reading, QString failureText, QString staleText);
    QCoro::Task<QJsonObject> limited(QCoro::Task<QJsonObject> task, int ms);
    QCoro::Task<QJsonObject> apiCall(const QString &path, const QJsonObject &body, const QString &token);
    Wait newWait(const QString &abandonText);
    void releaseSendQueue();

    ApiBaseProvider m_apiBaseProvider;
    ApiCall m_apiCall;
    SocketFactory m_socketFactory;
    RealtimeDurations m_durations;
    QPointer<SocketIoClient> m_socket;
    std::optional<RealtimeSocketEndpoint> m_endpoint;
    QTimer m_retryTimer;
    QTimer m_recheckTimer;
    QTimer m_welcomeTimer;
    QTimer m_typingTimer;
    bool m_currentAsPage = false;
    bool m_typingActive = false;
    bool m_nativeSendInFlight = false;
    QString m_token;
    quint64 m_generation = 0;
    int m_retryDelaySeconds = 2;
    std::optional<qint64> m_currentConversationId;
    std::optional<qint64> m_typingConversationId;
    bool m_disposed = false;
    bool m_streamClosed = false;
    bool m_foreground = true;
    bool m_connected = false;
    bool m_connecting = false;
    std::optional<bool> m_enabled;
    bool m_nativeActionsEnabled = false;
    // The send queue: a running step and the steps waiting their turn.
    bool m_sendQueueBusy = false;
    std::deque<std::shared_ptr<WaitState>> m_sendQueue;
    // Every wait still open, failed when the client goes away.
    std::vector<std::weak_ptr<WaitState>> m_waits;
    // Waits that end when their socket goes away.
    std::vector<std::pair<QPointer<SocketIoClient>, std::weak_ptr<WaitState>>> m_socketWaits;
};
