#pragma once

#include "calls/ChatCallEnums.h"
#include "calls/RtcEngine.h"
#include "chat/model/ChatCallHistoryEntry.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// What the call views show when: the status line and duration of the call
// page, the local tile's label, the screen-source tiles' texts and the call
// history rows' labels. The page's texts are fixed English; the history's
// come from the translation tables.
namespace CallViewRules {

// "mm:ss" below one hour, else "hh:mm:ss" with at least two hour digits.
QString formatCallDuration(int seconds);
// The status line of the call page for the phase.
QString callStatusText(ChatCallPhase phase, bool isVideo, bool remoteJoined, int durationSeconds);
// The video stage shows for a video call that is connecting or active with
// an engine and a joined channel; the audio stage otherwise.
bool showsVideoStage(bool isVideo, ChatCallPhase phase, bool hasEngine, bool joinedChannel);
// The local tile's label while video is muted: the shared source ("Screen"
// when it has no label) while sharing, else the other party's name.
QString localTileLabel(bool sharing, const QString &sharedSourceLabel, const QString &displayName);
// The first two characters of the label in upper case; "You" for a blank label.
QString localTileInitials(const QString &label);

// "Window" for a window source, "Screen" otherwise.
QString screenSourceKindText(const RtcScreenSource &source);
// A window: its application name, else "Application window"; anything
// else: "Primary display" or "Display".
QString screenSourceSubtitle(const RtcScreenSource &source);

// The status of a history row: missed first, then declined, then answered,
// else still ringing.
enum class CallHistoryStatus { missed, declined, answered, ringing };
CallHistoryStatus callHistoryStatus(const ChatCallHistoryEntry &entry);
// The translated status label ("missed", "declined", "answered", "ringing").
QString callHistoryStatusLabel(const ChatCallHistoryEntry &entry);
// The status colour's role: "error" (missed), "success" (answered), "primary" otherwise.
QString callHistoryStatusRole(const ChatCallHistoryEntry &entry);
// The translated kind: incoming or outgoing, video or audio.
QString callHistoryKindLabel(const ChatCallHistoryEntry &entry);

} // namespace CallViewRules

// The rules for QML.
class CallViews : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static CallViews *create(QQmlEngine *, QJSEngine *) { return new CallViews; }

    Q_INVOKABLE QString formatCallDuration(int seconds) const { return CallViewRules::formatCallDuration(seconds); }
    Q_INVOKABLE QString localTileInitials(const QString &label) const
    {
        return CallViewRules::localTileInitials(label);
    }
    Q_INVOKABLE QString historyStatusLabel(const ChatCallHistoryEntry &entry) const
    {
        return CallViewRules::callHistoryStatusLabel(entry);
    }
    Q_INVOKABLE QString historyStatusRole(const ChatCallHistoryEntry &entry) const
    {
        return CallViewRules::callHistoryStatusRole(entry);
    }
    Q_INVOKABLE QString historyKindLabel(const ChatCallHistoryEntry &entry) const
    {
        return CallViewRules::callHistoryKindLabel(entry);
    }
};
