#pragma once

#include "calls/CallSignalling.h"
#include "calls/ChatCallSession.h"
#include "calls/RtcEngine.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

class ChatApiClient;
class RealtimeEvent;
class RtcEngineProvider;

// Every duration of a call, in one place so tests can shorten them.
struct CallDurations
{
    int statePollMs = 3'000; // the server's view of the call is read this often
    int durationTickMs = 1'000; // one second of call duration
    int pageCloseMs = 900; // the call page closes this long after the end
    int remoteFrameStaleMs = 2'000; // without remote frames this long the page shows the placeholder
};

// What a controller is made with besides its call.
struct ChatCallControllerOptions
{
    ChatApiClient *apiClient = nullptr; // signalling, and its realtime client's events
    QString sessionToken;
    QString ownUserId; // the join uid when the site gives none
    // The stored device choices; absent or blank: the system default.
    std::optional<QString> callInputDeviceId;
    std::optional<QString> callOutputDeviceId;
    std::optional<QString> callCameraDeviceId;
    RtcEngineProvider *engines = nullptr; // the desktop engine's provider when none
    CallDurations durations;
};

// Drives one call while its page is open: joins the channel through the RTC
// engine, reacts to the engine's events, reads the server's view of the call
// every few seconds (and whenever the realtime stream mentions the call) and
// merges it, counts the call's duration, carries out the page's controls and
// releases everything at the end.
//
// Nothing fails towards the page: failures become the error text and, where
// the call cannot go on, the failed phase. A call that fails is ended on the
// server once (cancelled or declined while unanswered, ended otherwise)
// unless the server itself reported the failure.
//
// Lifetime: dispose() is synchronous. It stops the timers and the realtime
// subscription, tells the server nothing, and releases a stored engine in the
// background. Every asynchronous step re-checks the controller, disposal and
// the phase after each wait, so a step that finishes late changes nothing (a
// join that completes after the end leaves and releases its own engine). The
// owner deletes the controller with deleteLater() after dispose().
//
// State reaches views as properties in four groups, each with its own change
// signal: the call (sessionChanged), its progress (callStateChanged), the
// local media (mediaChanged) and the running duration (durationChanged);
// changed() follows any of them.
class ChatCallController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Call controllers are made by the workspace.")

    Q_PROPERTY(ChatCallSession session READ session NOTIFY sessionChanged)
    Q_PROPERTY(QString callId READ callId NOTIFY sessionChanged)
    Q_PROPERTY(bool isVideo READ isVideo NOTIFY sessionChanged)
    Q_PROPERTY(bool isIncoming READ isIncoming NOTIFY sessionChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY sessionChanged)
    Q_PROPERTY(QString remotePicture READ remotePicture NOTIFY sessionChanged)

    Q_PROPERTY(ChatCallEnums::ChatCallPhase phase READ phase NOTIFY callStateChanged)
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY callStateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY callStateChanged)
    Q_PROPERTY(bool remoteJoined READ remoteJoined NOTIFY callStateChanged)
    Q_PROPERTY(bool joinedChannel READ joinedChannel NOTIFY callStateChanged)
    // The other party's uid in the channel; -1 while unknown.
    Q_PROPERTY(qint64 remoteUid READ remoteUidValue NOTIFY callStateChanged)

    Q_PROPERTY(RtcEngine *engine READ engine NOTIFY mediaChanged)
    Q_PROPERTY(bool audioMuted READ audioMuted NOTIFY mediaChanged)
    Q_PROPERTY(bool videoMuted READ videoMuted NOTIFY mediaChanged)
    Q_PROPERTY(bool screenSharing READ screenSharing NOTIFY mediaChanged)
    Q_PROPERTY(bool screenShareBusy READ screenShareBusy NOTIFY mediaChanged)
    Q_PROPERTY(QString sharedSourceLabel READ sharedSourceLabel NOTIFY mediaChanged)

    // Seconds since the other party joined.
    Q_PROPERTY(int duration READ duration NOTIFY durationChanged)

public:
    ChatCallController(ChatCallSession session, ChatCallControllerOptions options, QObject *parent = nullptr);
    // Disposes the controller when its owner did not.
    ~ChatCallController() override;

    // Subscribes to the realtime stream and starts the state poll; an
    // outgoing call joins at once (an incoming one after answer()). A second
    // start does nothing.
    QCoro::Task<void> start();
    // Answers an incoming call that rings here, then joins.
    QCoro::Task<void> answer();
    // Declines (failures ignored), then ends the call here.
    QCoro::Task<void> decline();
    // Ends a connecting or active call, declines an incoming call that has not
    // connected, cancels an outgoing one (failures ignored); then ends it here.
    QCoro::Task<void> end();
    QCoro::Task<void> toggleMute();
    // Video calls only, and not while sharing a screen.
    QCoro::Task<void> toggleVideo();
    QCoro::Task<void> switchCamera();
    // The screens and windows that can be shared, in the engine's order;
    // empty for an audio call or without an engine.
    QCoro::Task<QList<RtcScreenSource>> listScreenSources();
    QCoro::Task<void> startScreenShare(RtcScreenSource source);
    QCoro::Task<void> stopScreenShare();
    // Synchronous; see the class comment.
    void dispose();

    // The fresh view's fields over the current one: texts when not empty,
    // conversation and uids when present, status and video always; raw maps
    // merged; the direction stays.
    static ChatCallSession mergeSession(const ChatCallSession &current, const ChatCallSession &fresh);
    // A title, else a name (trimmed), else "Window <id>" or "Screen <id>".
    static QString screenSourceLabel(const RtcScreenSource &source);
    static bool isShareableScreenSource(const RtcScreenSource &source);
    // The call id of a realtime payload: "call_id", "payload"."call_id", "entity_id".
    static QString eventCallId(const QJsonObject &payload);

    static const QString noConnectionDataText;
    static const QString callNotCompletedText;

    const ChatCallSession &session() const { return m_session; }
    QString callId() const { return m_session.callId(); }
    bool isVideo() const { return m_session.isVideo(); }
    bool isIncoming() const { return m_session.direction() == ChatCallDirection::incoming; }
    QString displayName() const { return m_session.displayName(); }
    QString remotePicture() const { return m_session.remotePicture(); }
    ChatCallPhase phase() const { return m_phase; }
    QString phaseName() const { return chatCallPhaseName(m_phase); }
    const QString &errorText() const { return m_errorText; }
    bool remoteJoined() const { return m_remoteJoined; }
    bool joinedChannel() const { return m_joinedChannel; }
    std::optional<quint32> remoteUid() const { return m_remoteUid; }
    qint64 remoteUidValue() const { return m_remoteUid ? qint64(*m_remoteUid) : -1; }
    RtcEngine *engine() const { return m_engine; }
    bool audioMuted() const { return m_audioMuted; }
    bool videoMuted() const { return m_videoMuted; }
    bool screenSharing() const { return m_screenSharing; }
    bool screenShareBusy() const { return m_screenShareBusy; }
    const QString &sharedSourceLabel() const { return m_sharedSourceLabel; }
    int duration() const { return m_duration; }
    bool isDisposed() const { return m_disposed; }
    bool pollBusy() const { return m_pollBusy; }
    bool joinBusy() const { return m_joinBusy; }
    // A hang-up (end, decline or cancel) is waiting for the server.
    bool hangingUp() const { return m_hangingUp; }
    bool pollRunning() const { return m_pollTimer.isActive(); }
    bool durationTickerRunning() const { return m_durationTicker.isActive(); }
    const CallDurations &durations() const { return m_options.durations; }

signals:
    void sessionChanged();
    void callStateChanged();
    void mediaChanged();
    void durationChanged();
    void changed();

private:
    class EngineEvents;
    struct Notified;
    // How the server is told that the call ends here.
    enum class Ending { cancel, decline, end };

    // The engine's events, for the handler registered at the join.
    void onJoinSuccess(const QString &channel);
    void onRemoteJoined(quint32 uid);
    void onRemoteOffline(quint32 uid);
    void onConnectionState(RtcConnectionState state, RtcConnectionChangedReason reason);
    void onEngineError(RtcErrorCode code, const QString &message);
    void onRealtimeEvent(const RealtimeEvent &event);

    QCoro::Task<void> joinIfNeeded();
    QCoro::Task<void> joinChannel();
    QCoro::Task<void> pollState();
    QCoro::Task<void> cleanup();
    // Tells the server (failures ignored), then ends the call here.
    QCoro::Task<void> hangUp(Ending ending);
    // Failures are ignored: the call ends here either way.
    static QCoro::Task<void> sendEnding(CallSignalling signalling, Ending ending, QString callId, QString token);
    QCoro::Task<void> renewRtcToken();
    // Flips a mute flag and the engine's track with it; a failing engine flips it back.
    QCoro::Task<void> toggleLocalTrack(bool ChatCallController::*muted, QCoro::Task<void> (RtcEngine::*mute)(bool));
    void startStatusPolling();
    void startDurationTicker();
    void stopTimersAndSubscription();
    // Failed, with the text; the server is told once unless `tellServer` is false.
    void enterFailed(const QString &text, bool tellServer);
    void notify();
    bool isFinished() const { return m_phase == ChatCallPhase::ended || m_phase == ChatCallPhase::failed; }
    quint32 joinUid() const;
    // Starts a step nobody awaits; its failures are logged. Static: it may
    // run after the controller is gone.
    static void launch(QCoro::Task<void> task, const char *label);

    ChatCallControllerOptions m_options;
    CallSignalling m_signalling;
    QPointer<RtcEngineProvider> m_engines;
    std::shared_ptr<EngineEvents> m_rtcEventHandler;
    ChatCallSession m_session;
    ChatCallPhase m_phase;
    QString m_errorText;
    bool m_audioMuted = false;
    bool m_videoMuted = false;
    bool m_remoteJoined = false;
    std::optional<quint32> m_remoteUid;
    int m_duration = 0;
    QTimer m_pollTimer;
    QMetaObject::Connection m_realtimeSubscription;
    bool m_pollBusy = false;
    bool m_joinBusy = false;
    QTimer m_durationTicker;
    QPointer<RtcEngine> m_engine;
    bool m_disposed = false;
    bool m_joinedChannel = false;
    bool m_screenShareBusy = false;
    bool m_screenSharing = false;
    QString m_sharedSourceLabel;
    bool m_started = false;
    bool m_hangingUp = false;
    // The other party took the call (an answer, a polled answered, a join).
    bool m_answered = false;
    bool m_serverToldOfFailure = false;
    std::unique_ptr<Notified> m_notified;
};
