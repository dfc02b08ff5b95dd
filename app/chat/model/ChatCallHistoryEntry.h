#pragma once

#include "chat/model/ChatCallUser.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One row of the call history.
class ChatCallHistoryEntry
{
    Q_GADGET
    QML_VALUE_TYPE(chatCallHistoryEntry)
    Q_PROPERTY(bool isVideoCall READ isVideoCall CONSTANT)
    Q_PROPERTY(bool isMissedCall READ isMissedCall CONSTANT)
    Q_PROPERTY(bool isIngoing READ isIngoing CONSTANT)
    Q_PROPERTY(bool answered READ answered CONSTANT)
    Q_PROPERTY(bool declined READ declined CONSTANT)
    Q_PROPERTY(QString time READ time CONSTANT)
    Q_PROPERTY(QString timeAgo READ timeAgo CONSTANT)
    Q_PROPERTY(ChatCallUser counterparty READ counterparty CONSTANT)

public:
    ChatCallHistoryEntry() = default;
    // Keys read directly: the five flags as loose booleans, "time" and
    // "time_ago" as text, "counterparty" as a ChatCallUser (an empty one when
    // missing). A "counterparty" of another kind than an object raises
    // JsonTypeError.
    static ChatCallHistoryEntry fromJson(const QJsonObject &json);

    bool isVideoCall() const { return m_isVideoCall; }
    bool isMissedCall() const { return m_isMissedCall; }
    bool isIngoing() const { return m_isIngoing; }
    bool answered() const { return m_answered; }
    bool declined() const { return m_declined; }
    const QString &time() const { return m_time; }
    const QString &timeAgo() const { return m_timeAgo; }
    const ChatCallUser &counterparty() const { return m_counterparty; }

    bool operator==(const ChatCallHistoryEntry &) const = default;

private:
    bool m_isVideoCall = false;
    bool m_isMissedCall = false;
    bool m_isIngoing = false;
    bool m_answered = false;
    bool m_declined = false;
    QString m_time;
    QString m_timeAgo;
    ChatCallUser m_counterparty;
};

// The entries of a call history answer's "data" object, in the server's
// order. A malformed entry is skipped; "items" of another kind than a list
// raises JsonTypeError.
QList<ChatCallHistoryEntry> readCallHistory(const QJsonObject &data);
