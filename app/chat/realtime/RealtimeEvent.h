#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

// One item of the realtime event stream: a server event ("event_server_..."
// or "tessaryn_event") or one of the client's own ("connected",
// "disconnected", "message_sent"), with a string-keyed payload (empty when
// the socket sent no object).
class RealtimeEvent
{
    Q_GADGET
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QVariantMap payload READ payloadMap CONSTANT)

public:
    RealtimeEvent() = default;
    RealtimeEvent(QString name, QJsonObject payload) : m_name(std::move(name)), m_payload(std::move(payload)) { }

    const QString &name() const { return m_name; }
    const QJsonObject &payload() const { return m_payload; }
    QVariantMap payloadMap() const { return m_payload.toVariantMap(); }

    bool operator==(const RealtimeEvent &other) const = default;

private:
    QString m_name;
    QJsonObject m_payload;
};

Q_DECLARE_METATYPE(RealtimeEvent)
