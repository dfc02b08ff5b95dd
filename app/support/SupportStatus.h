#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The built-in English label of a status value: "Opened" for "opened",
// "open" and a blank value, "In Progress", "Pending", "Solved", "Closed";
// any other value trimmed, in its own letter case.
QString supportStatusLabel(const QString &value);

// One status the member may filter by or choose. The empty value stands for
// all statuses.
class SupportTicketStatusOption
{
    Q_GADGET
    QML_VALUE_TYPE(supportTicketStatusOption)
    Q_PROPERTY(QString value READ value CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)

public:
    SupportTicketStatusOption() = default;

    static SupportTicketStatusOption fromJson(const QJsonObject &json);
    // A built-in option.
    static SupportTicketStatusOption of(const QString &value, const QString &label);

    const QString &value() const { return m_value; }
    const QString &label() const { return m_label; }

    bool operator==(const SupportTicketStatusOption &) const = default;

private:
    QString m_value;
    QString m_label;
};

// The five known statuses, in their order.
const QList<SupportTicketStatusOption> &defaultSupportStatusOptions();
// The server's "status_options" without entries whose value is blank; the
// default five when none remains.
QList<SupportTicketStatusOption> supportStatusOptionsFrom(const QJsonObject &data);
