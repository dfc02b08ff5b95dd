/*
 * Builds a call session from a server payload and derives changed copies of it. The payload is
 * flattened once, the other party's object is looked up in the flat map, and each field is then
 * read from these two under several alternative key spellings. The direction passed in decides
 * which top-level keys describe the other party. Later updates go through copyWith, which leaves
 * the original untouched.
 */
#include "calls/ChatCallSession.h"

#include "calls/CallPayload.h"

namespace {

const QStringList &appIdKeys()
{
    // Built on the first call and then shared, so sessions and settings accept the same spellings
    // of the app id.
    static const QStringList keys{QStringLiteral("agora_app_id"), QStringLiteral("agoraAppId"),
        QStringLiteral("app_id"), QStringLiteral("appId")};
    return keys;
}

// A party field: the counterparty's keys first, then the top-level keys for
// the direction.
QString partyField(const QJsonObject &flat, const QJsonObject &counterparty, const QStringList &counterpartyKeys,
    const QStringList &topLevelKeys)
{
    // Each field falls back by itself: a name can come from the counterparty while the picture
    // comes from the top level.
    const QString fromCounterparty = readCallString(counterparty, counterpartyKeys);
    return fromCounterparty.isEmpty() ? readCallString(flat, topLevelKeys) : fromCounterparty;
}

} // namespace

ChatCallSession ChatCallSession::fromJson(const QJsonObject &map, ChatCallDirection direction, bool videoDefault,
    std::optional<ChatCallSignalStatus> fallbackStatus)
{
    const QJsonObject flat = flattenCallPayload(map);
    const QJsonObject counterparty = findCallCounterparty(flat);
    const bool outgoing = direction == ChatCallDirection::outgoing;

    ChatCallSession session;
    session.m_direction = direction;
    session.m_callId = readCallString(flat, {QStringLiteral("call_id"), QStringLiteral("id")});

    // For an outgoing call the other party is the recipient, for an incoming one the caller. The
    // general keys stand last in both lists, after those that name the role.
    session.m_remoteUserId = partyField(flat, counterparty, {QStringLiteral("user_id"), QStringLiteral("id")},
        outgoing ? QStringList{QStringLiteral("to_user_id"), QStringLiteral("recipient_user_id"),
            QStringLiteral("user_id"), QStringLiteral("id")}
                 : QStringList{QStringLiteral("from_user_id"), QStringLiteral("caller_id"), QStringLiteral("user_id"),
                     QStringLiteral("id")});

    const QStringList names{QStringLiteral("user_fullname"), QStringLiteral("user_full_name"),
        QStringLiteral("full_name"), QStringLiteral("name"), QStringLiteral("user_name")};
    session.m_remoteName = partyField(flat, counterparty, names,
        outgoing ? QStringList{QStringLiteral("recipient_name"), QStringLiteral("callee_name")} + names
                 : QStringList{QStringLiteral("caller_name")} + names + QStringList{QStringLiteral("user_firstname")});

    const QStringList pictures{QStringLiteral("user_picture"), QStringLiteral("picture"), QStringLiteral("avatar")};
    session.m_remotePicture = partyField(flat, counterparty, pictures,
        outgoing ? QStringList{QStringLiteral("recipient_picture"), QStringLiteral("callee_picture")} + pictures
                 : QStringList{QStringLiteral("caller_picture")} + pictures);

    session.m_isVideo = readCallBool(
        flat, {QStringLiteral("is_video_call"), QStringLiteral("video_call"), QStringLiteral("video")}, videoDefault);
    // The type can only switch video on. With no flag and a false default, a type of "Video" gives
    // a video call; with a true default, a type of "audio" still leaves it one.
    if (!session.m_isVideo) {
        session.m_isVideo = readCallString(flat, {QStringLiteral("type"), QStringLiteral("call_type")})
                                .compare(QLatin1String("video"), Qt::CaseInsensitive)
            == 0;
    }

    // An empty id stays absent instead of becoming an empty string, so testing the optional is
    // enough to know whether the payload named a conversation.
    const QString conversationId = readCallString(flat, {QStringLiteral("conversation_id")});
    if (!conversationId.isEmpty())
        session.m_conversationId = conversationId;
    session.m_channel = readCallString(flat,
        {QStringLiteral("channel"), QStringLiteral("channel_name"), QStringLiteral("channelId"),
            QStringLiteral("room")});
    session.m_rtcToken = readCallString(flat,
        {QStringLiteral("rtc_token"), QStringLiteral("token"), QStringLiteral("agora_token"),
            QStringLiteral("access_token")});
    session.m_agoraAppId = readCallString(flat, appIdKeys());
    session.m_localUid = readCallInt(flat,
        {QStringLiteral("uid"), QStringLiteral("local_uid"), QStringLiteral("localUid"), QStringLiteral("user_uid")});
    session.m_remoteUid = readCallInt(flat,
        {QStringLiteral("remote_uid"), QStringLiteral("remoteUid"), QStringLiteral("peer_uid"),
            QStringLiteral("peerUid"), QStringLiteral("opponent_uid")});
    session.m_status = parseChatCallSignalStatus(flat, fallbackStatus);
    // Keeps the flattened map, not the payload as it arrived, so its keys are the ones the reads
    // above used.
    session.m_raw = flat;
    return session;
}

QString ChatCallSession::displayName() const
{
    // Trimming serves the test only: a name of two spaces with the user id "42" shows "42", while
    // " Ann " is returned with its spaces.
    return m_remoteName.trimmed().isEmpty() ? m_remoteUserId : m_remoteName;
}

bool ChatCallSession::hasConnectionData() const
{
    return !m_channel.trimmed().isEmpty() && !m_rtcToken.trimmed().isEmpty() && !m_agoraAppId.trimmed().isEmpty();
}

ChatCallSession ChatCallSession::copyWith(const Changes &changes) const
{
    ChatCallSession copy = *this;
    // Generic because the fields are of different types, some of them optional themselves. Only
    // presence counts: a present empty name clears the name, an absent one keeps it. An optional
    // field such as a uid can be replaced this way but not reset to absent. The direction has no
    // entry in the changes, so a copy keeps it.
    const auto take = [](auto &field, const auto &change) {
        if (change)
            field = *change;
    };
    take(copy.m_callId, changes.callId);
    take(copy.m_status, changes.status);
    take(copy.m_isVideo, changes.isVideo);
    take(copy.m_conversationId, changes.conversationId);
    take(copy.m_remoteUserId, changes.remoteUserId);
    take(copy.m_remoteName, changes.remoteName);
    take(copy.m_remotePicture, changes.remotePicture);
    take(copy.m_channel, changes.channel);
    take(copy.m_rtcToken, changes.rtcToken);
    take(copy.m_agoraAppId, changes.agoraAppId);
    take(copy.m_localUid, changes.localUid);
    take(copy.m_remoteUid, changes.remoteUid);
    take(copy.m_raw, changes.raw);
    return copy;
}

ChatCallSettings ChatCallSettings::fromJson(const QJsonObject &map)
{
    return ChatCallSettings(readCallString(flattenCallPayload(map), appIdKeys()));
}
