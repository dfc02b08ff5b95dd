/*
 * Turns call state and history entries into the texts and role names that the call views show. The
 * functions keep no state: a result depends on the arguments and, for the history labels, on the
 * translation tables. A history row goes through callHistoryStatus() first, and both its label and
 * its colour role switch on that result, so the two cannot disagree about a row.
 */
#include "calls/CallViewRules.h"

#include "calls/ChatCallController.h"
#include "i18n/AppTranslations.h"

namespace CallViewRules {

namespace {

// Two is the least width, not a limit: 5 gives "05" and 123 gives "123".
QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatCallDuration(int seconds)
{
    // A negative count shows as "00:00". For 3725 seconds the hours are 1, the minutes 3725 / 60 %
    // 60 = 2 and the seconds 3725 % 60 = 5, so "01:02:05"; 3599 has no full hour and gives
    // "59:59".
    const qint64 total = qMax(0, seconds);
    const qint64 hours = total / 3600;
    const QString minutesAndSeconds = twoDigits(total / 60 % 60) + QLatin1Char(':') + twoDigits(total % 60);
    return hours > 0 ? twoDigits(hours) + QLatin1Char(':') + minutesAndSeconds : minutesAndSeconds;
}

QString callStatusText(ChatCallPhase phase, bool isVideo, bool remoteJoined, int durationSeconds)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // at a new phase. The return after the switch covers a value outside the enumeration.
    switch (phase) {
    case ChatCallPhase::incomingRinging:
        return isVideo ? QStringLiteral("Incoming video call") : QStringLiteral("Incoming audio call");
    case ChatCallPhase::outgoingRinging:
        return QStringLiteral("Calling…");
    case ChatCallPhase::connecting:
        // remoteJoined matters only in this phase, and durationSeconds only in the active one.
        return remoteJoined ? QStringLiteral("Connecting media…") : QStringLiteral("Waiting for answer…");
    case ChatCallPhase::active:
        return (isVideo ? QStringLiteral("Live now • ") : QStringLiteral("In call • "))
            + formatCallDuration(durationSeconds);
    case ChatCallPhase::ended:
        return QStringLiteral("Call ended");
    case ChatCallPhase::failed:
        return QStringLiteral("Call failed");
    }
    return QString();
}

bool showsVideoStage(bool isVideo, ChatCallPhase phase, bool hasEngine, bool joinedChannel)
{
    // A video call that is still ringing, has ended or has failed therefore gets the audio stage,
    // even with an engine and a joined channel.
    return isVideo && (phase == ChatCallPhase::connecting || phase == ChatCallPhase::active) && hasEngine
        && joinedChannel;
}

QString localTileLabel(bool sharing, const QString &sharedSourceLabel, const QString &displayName)
{
    if (!sharing)
        return displayName;
    return sharedSourceLabel.isEmpty() ? QStringLiteral("Screen") : sharedSourceLabel;
}

QString localTileInitials(const QString &label)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("You");
    // Two characters, not two UTF-16 units: a letter outside the BMP stays whole.
    qsizetype end = 0;
    // Each step takes 2 units for a high surrogate with a unit after it, else 1. A two-unit letter
    // followed by "b" moves end to 2, then 3; a label of one letter stops at the size check.
    for (int taken = 0; taken < 2 && end < trimmed.size(); ++taken)
        end += trimmed.at(end).isHighSurrogate() && end + 1 < trimmed.size() ? 2 : 1;
    return trimmed.left(end).toUpper();
}

QString screenSourceKindText(const RtcScreenSource &source)
{
    return source.type == RtcScreenSourceType::window ? QStringLiteral("Window") : QStringLiteral("Screen");
}

QString screenSourceSubtitle(const RtcScreenSource &source)
{
    if (source.type == RtcScreenSourceType::window) {
        const QString name = source.sourceName.trimmed();
        return name.isEmpty() ? QStringLiteral("Application window") : name;
    }
    // primaryMonitor counts only for sources that are not windows.
    return source.primaryMonitor ? QStringLiteral("Primary display") : QStringLiteral("Display");
}

CallHistoryStatus callHistoryStatus(const ChatCallHistoryEntry &entry)
{
    // The order decides when flags overlap: an entry both missed and declined is missed. Ringing
    // is what remains when none of the three holds.
    if (entry.isMissedCall())
        return CallHistoryStatus::missed;
    if (entry.declined())
        return CallHistoryStatus::declined;
    if (entry.answered())
        return CallHistoryStatus::answered;
    return CallHistoryStatus::ringing;
}

QString callHistoryStatusLabel(const ChatCallHistoryEntry &entry)
{
    switch (callHistoryStatus(entry)) {
    case CallHistoryStatus::missed:
        return translate(QStringLiteral("missed"));
    case CallHistoryStatus::declined:
        return translate(QStringLiteral("declined"));
    case CallHistoryStatus::answered:
        return translate(QStringLiteral("answered"));
    case CallHistoryStatus::ringing:
        break;
    }
    return translate(QStringLiteral("ringing"));
}

QString callHistoryStatusRole(const ChatCallHistoryEntry &entry)
{
    switch (callHistoryStatus(entry)) {
    case CallHistoryStatus::missed:
        return QStringLiteral("error");
    case CallHistoryStatus::answered:
        return QStringLiteral("success");
    // Declined and ringing share this role, and a newly added status would land here without
    // notice.
    default:
        return QStringLiteral("primary");
    }
}

QString callHistoryKindLabel(const ChatCallHistoryEntry &entry)
{
    if (entry.isIngoing())
        return translate(
            entry.isVideoCall() ? QStringLiteral("incoming_video_call") : QStringLiteral("incoming_audio_call"));
    return translate(
        entry.isVideoCall() ? QStringLiteral("outgoing_video_call") : QStringLiteral("outgoing_audio_call"));
}

} // namespace CallViewRules
