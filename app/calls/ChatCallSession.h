#pragma once

#include "calls/ChatCallEnums.h"

#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One call as the server describes it. Immutable: built by fromJson and
// changed only through copies.
class ChatCallSession
{
    Q_GADGET
    QML_VALUE_TYPE(chatCallSession)
    Q_PROPERTY(QString callId READ callId CONSTANT)
    Q_PROPERTY(ChatCallEnums::ChatCallDirection direction READ direction CONSTANT)
    Q_PROPERTY(ChatCallEnums::ChatCallSignalStatus status READ status CONSTANT)
    Q_PROPERTY(bool isVideo READ isVideo CONSTANT)
    Q_PROPERTY(QString conversationId READ conversationIdText CONSTANT)
    Q_PROPERTY(QString remoteUserId READ remoteUserId CONSTANT)
    Q_PROPERTY(QString remoteName READ remoteName CONSTANT)
    Q_PROPERTY(QString remotePicture READ remotePicture CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString channel READ channel CONSTANT)

public:
    // The fields a copy may replace; a field left empty keeps its value.
    struct Changes
    {
        std::optional<QString> callId;
        std::optional<ChatCallSignalStatus> status;
        std::optional<bool> isVideo;
        std::optional<QString> conversationId;
        std::optional<QString> remoteUserId;
        std::optional<QString> remoteName;
        std::optional<QString> remotePicture;
        std::optional<QString> channel;
        std::optional<QString> rtcToken;
        std::optional<QString> agoraAppId;
        std::optional<qint64> localUid;
        std::optional<qint64> remoteUid;
        std::optional<QJsonObject> raw;
    };

    ChatCallSession() = default;

    // Reads any of the server's call shapes (flattened first). The direction
    // chooses which top-level keys name the other party; the video default
    // applies when no video flag reads; the fallback status when no status
    // reads (unknown without one).
    static ChatCallSession fromJson(const QJsonObject &map, ChatCallDirection direction, bool videoDefault = false,
        std::optional<ChatCallSignalStatus> fallbackStatus = std::nullopt);

    const QString &callId() const { return m_callId; }
    ChatCallDirection direction() const { return m_direction; }
    ChatCallSignalStatus status() const { return m_status; }
    bool isVideo() const { return m_isVideo; }
    const std::optional<QString> &conversationId() const { return m_conversationId; }
    QString conversationIdText() const { return m_conversationId.value_or(QString()); }
    const QString &remoteUserId() const { return m_remoteUserId; }
    const QString &remoteName() const { return m_remoteName; }
    const QString &remotePicture() const { return m_remotePicture; }
    const QString &channel() const { return m_channel; }
    const QString &rtcToken() const { return m_rtcToken; }
    const QString &agoraAppId() const { return m_agoraAppId; }
    const std::optional<qint64> &localUid() const { return m_localUid; }
    const std::optional<qint64> &remoteUid() const { return m_remoteUid; }
    const QJsonObject &raw() const { return m_raw; }

    // The name when it is not blank, else the remote user id (both as stored).
    QString displayName() const;
    // Channel, token and app id are all non-blank.
    bool hasConnectionData() const;

    ChatCallSession copyWith(const Changes &changes) const;

    bool operator==(const ChatCallSession &) const = default;

private:
    QString m_callId;
    ChatCallDirection m_direction = ChatCallDirection::outgoing;
    ChatCallSignalStatus m_status = ChatCallSignalStatus::unknown;
    bool m_isVideo = false;
    std::optional<QString> m_conversationId;
    QString m_remoteUserId;
    QString m_remoteName;
    QString m_remotePicture;
    QString m_channel;
    QString m_rtcToken;
    QString m_agoraAppId;
    std::optional<qint64> m_localUid;
    std::optional<qint64> m_remoteUid;
    QJsonObject m_raw;
};

// The answer of the call settings endpoint.
class ChatCallSettings
{
public:
    ChatCallSettings() = default;
    explicit ChatCallSettings(QString agoraAppId) : m_agoraAppId(std::move(agoraAppId)) { }
    // Flattened first; "agora_app_id", "agoraAppId", "app_id", "appId".
    static ChatCallSettings fromJson(const QJsonObject &map);

    const QString &agoraAppId() const { return m_agoraAppId; }
    bool hasAppId() const { return !m_agoraAppId.trimmed().isEmpty(); }

    bool operator==(const ChatCallSettings &) const = default;

private:
    QString m_agoraAppId;
};
