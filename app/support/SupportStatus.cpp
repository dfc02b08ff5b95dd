/*
 * Supplies status values with their labels, either from the server or from a built-in list. The
 * server's entries are read one by one, a missing label is filled in from the value, and entries
 * without a value are dropped. If nothing usable is left, the built-in list takes its place, so
 * callers get at least one option to offer.
 */
#include "support/SupportStatus.h"

#include "support/SupportJson.h"

QString supportStatusLabel(const QString &value)
{
    // The lower-cased key serves only for matching; an unknown value keeps its case, so " On Hold
    // " gives "On Hold".
    const QString key = value.trimmed().toLower();
    if (key == QLatin1String("in_progress"))
        return QStringLiteral("In Progress");
    if (key == QLatin1String("pending"))
        return QStringLiteral("Pending");
    if (key == QLatin1String("solved"))
        return QStringLiteral("Solved");
    if (key == QLatin1String("closed"))
        return QStringLiteral("Closed");
    if (key.isEmpty() || key == QLatin1String("opened") || key == QLatin1String("open"))
        return QStringLiteral("Opened");
    return value.trimmed();
}

SupportTicketStatusOption SupportTicketStatusOption::fromJson(const QJsonObject &json)
{
    SupportTicketStatusOption option;
    // A missing or "null" value becomes the empty string, which supportStatusOptionsFrom uses to
    // drop the entry.
    option.m_value = readSupportText(json.value(u"value")).value_or(QString());
    // An entry with only the value "pending" gets the label "Pending".
    option.m_label = readSupportText(json.value(u"label")).value_or(supportStatusLabel(option.m_value));
    return option;
}

SupportTicketStatusOption SupportTicketStatusOption::of(const QString &value, const QString &label)
{
    SupportTicketStatusOption option;
    option.m_value = value;
    option.m_label = label;
    return option;
}

const QList<SupportTicketStatusOption> &defaultSupportStatusOptions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<SupportTicketStatusOption> options{
        SupportTicketStatusOption::of(QStringLiteral("opened"), QStringLiteral("Opened")),
        SupportTicketStatusOption::of(QStringLiteral("in_progress"), QStringLiteral("In Progress")),
        SupportTicketStatusOption::of(QStringLiteral("pending"), QStringLiteral("Pending")),
        SupportTicketStatusOption::of(QStringLiteral("solved"), QStringLiteral("Solved")),
        SupportTicketStatusOption::of(QStringLiteral("closed"), QStringLiteral("Closed")),
    };
    return options;
}

QList<SupportTicketStatusOption> supportStatusOptionsFrom(const QJsonObject &data)
{
    QList<SupportTicketStatusOption> options;
    // A missing or non-array "status_options" yields no entries here and therefore ends in the
    // defaults.
    for (const QJsonObject &entry : readSupportMapList(data.value(u"status_options"))) {
        SupportTicketStatusOption option = SupportTicketStatusOption::fromJson(entry);
        if (!option.value().trimmed().isEmpty())
            options.append(option);
    }
    return options.isEmpty() ? defaultSupportStatusOptions() : options;
}
