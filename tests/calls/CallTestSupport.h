#pragma once

// What the call tests share: a member of the devserver with its own chat
// client and realtime socket, a relay with a readiness switch and scripted
// call answers, the devserver's request log, and a capture of debug lines.

#include "calls/ChatCallSession.h"
#include "chat/api/ChatApiClient.h"
#include "chat/realtime/RealtimeClient.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace CallTest {

// One signed-in member: a session on the devserver, a chat client and
// (once connected) a realtime client attached to it as its relay.
struct Member
{
    explicit Member(const QString &userId);
    ~Member();

    // Connects the realtime socket and waits for the welcome.
    bool connectSocket();
    // The realtime events received so far whose name starts with `prefix`.
    QList<RealtimeEvent> eventsNamed(const QString &prefix) const;

    QString userId;
    QString token;
    ChatApiClient client;
    std::unique_ptr<RealtimeClient> realtime;
    QList<RealtimeEvent> events;
};

// A relay that the test switches between ready and not, whose call road
// records each event and answers with what the test scripted (an object, or
// an AppException text).
class ScriptedRelay : public ChatRealtimeRelay
{
public:
    struct Sent
    {
        QString event;
        QJsonObject args;
    };

    bool ready = false;
    bool capability = false;
    QList<Sent> sent;
    // Answers the next call events, oldest first; {"status": "sent"} when none is left.
    QList<std::function<QJsonObject()>> answers;

    bool isReadyForNativeActions() const override { return ready; }
    bool hasNativeCapability() const override { return capability || ready; }
    QCoro::Task<QJsonObject> sendChatAction(QString, QJsonObject, std::optional<QString>) override;
    QCoro::Task<NativeSendAnswer> sendNativeMessage(QJsonObject, QString) override;
    void relayReceipt(const QJsonObject &, const QString &) override { }
    QCoro::Task<QJsonObject> call(QString event, QJsonObject args, QString token) override;
};

// The devserver's call settings back to normal, with overrides.
void callSettings(const QJsonObject &overrides = {});
// One chat or call request the devserver saw: "METHOD url" (query included) and its body.
struct SeenRequest
{
    QString line;
    QJsonObject body;
};
// The requests since the last call, oldest first.
QList<SeenRequest> takeRequestLog();
// Their lines alone.
QStringList takeRequests();
// The next answer of a path that contains `match` is this envelope.
void answerNext(const QString &match, const QJsonObject &envelope, int status = 200);
QJsonObject success(const QJsonObject &data);
// The devserver's view of a call: its status, or the empty text when it has none.
QString serverStatus(const QString &callId);
// Every call the devserver holds, oldest first.
QJsonArray serverCalls();
// A call placed over HTTP by `caller` to `callee`, as the caller's session.
ChatCallSession placeCall(Member &caller, const QString &calleeId, bool video = false);
// The text of an AppException thrown by `run`, or "<no AppException>".
QString failureText(const std::function<void()> &run);

// The API requests this process makes while alive, as "METHOD url", and the
// answers it received. A request is recorded when it is made, so a test can
// see at once that a step sent nothing.
class ApiRequests
{
public:
    ApiRequests();
    ~ApiRequests();
    QStringList sent() const;
    QStringList answered() const;
    // The sent requests whose line contains `part`.
    qsizetype sentCount(const QString &part) const { return sent().filter(part).size(); }
    qsizetype answeredCount(const QString &part) const { return answered().filter(part).size(); }

private:
    LogCapture m_capture;
    bool m_wasEnabled;
};

// Every debug line while alive.
class DebugLines
{
public:
    DebugLines();
    ~DebugLines();
    QStringList lines() const;
    QString all() const { return lines().join(QLatin1Char('\n')); }
    // The lines that start with `prefix`.
    QStringList startingWith(const QString &prefix) const;

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace CallTest
