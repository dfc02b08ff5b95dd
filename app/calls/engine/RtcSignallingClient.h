#pragma once

#include "calls/RtcEngine.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class SocketIoClient;

// One signalling message between the two members of a channel.
struct RtcSignal
{
    enum class Kind { offer, answer, candidate };

    Kind kind = Kind::offer;
    QString sdp; // offer and answer
    QString candidate; // candidate
    int mline = 0; // candidate: the media line it belongs to

    // The relay's form without "to"/"from"; none for a malformed message.
    static std::optional<RtcSignal> fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// The site's channel relay: a Socket.IO connection on its own path that
// admits the members of a channel with their tokens and passes offers,
// answers and ICE candidates between them.
//
// Client events: "rtc_join" {channel, uid} (ack: {status: "ok", uids} or
// {status: "error", code, message}), "rtc_signal" {to, kind, sdp |
// candidate + mline}, "rtc_renew_token" {token}, "rtc_leave". Server
// events: "rtc_peer_joined" {uid}, "rtc_peer_left" {uid, reason: quit |
// dropped}, "rtc_signal" {from, ...}, "rtc_token_will_expire".
//
// The connection and each acknowledged event end after the time limit:
// a stall fails with timedOut. Tokens and SDP never reach a log.
class RtcSignallingClient : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QUrl origin; // the site (https, or http on a loopback address)
        QString path = QStringLiteral("/rtc-signal");
        int timeoutMs = 10000;
        std::optional<QSslConfiguration> sslConfiguration;
    };

    explicit RtcSignallingClient(Options options, QObject *parent = nullptr);
    ~RtcSignallingClient() override;

    // Connects with the channel token and the app id. Throws RtcError.
    QCoro::Task<void> open(QString token, QString appId);
    // Joins; returns the uids already in the channel. Throws RtcError with the relay's code.
    QCoro::Task<QList<quint32>> join(QString channel, quint32 uid);
    QCoro::Task<void> send(quint32 to, RtcSignal signal);
    QCoro::Task<void> renewToken(QString token);
    QCoro::Task<void> leave();
    // Ends the connection without telling anyone (no lost()).
    void close();
    bool isOpen() const;

    // The relay's error code text as an engine code.
    static RtcErrorCode codeFor(const QString &relayCode);

signals:
    void peerJoined(quint32 uid);
    void peerLeft(quint32 uid, RtcUserOfflineReason reason);
    void signalReceived(quint32 from, const RtcSignal &signal);
    void tokenWillExpire();
    // The connection ended without close() (the relay dropped it, the network failed).
    void lost();

private:
    // Emits with an acknowledgement and returns the relay's answer object;
    // throws on a refusal ({status: "error"}), the time limit or a lost connection.
    QCoro::Task<QJsonObject> request(QString event, QJsonObject payload);
    void requireOpen() const;

    Options m_options;
    QPointer<SocketIoClient> m_socket;
    bool m_closing = false;
};
