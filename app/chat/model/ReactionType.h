#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One reaction the server offers.
class ReactionType
{
    Q_GADGET
    QML_VALUE_TYPE(reactionType)
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString imageUrl READ imageUrlText CONSTANT)
    Q_PROPERTY(bool enabled READ enabled CONSTANT)

public:
    ReactionType() = default;
    static ReactionType fromJson(const QJsonObject &json);

    // The key used in a message's "reactions" and "i_reaction".
    const QString &key() const { return m_key; }
    const QString &title() const { return m_title; }
    const std::optional<QString> &imageUrl() const { return m_imageUrl; }
    const std::optional<qint64> &order() const { return m_order; }
    bool enabled() const { return m_enabled; }

    QString imageUrlText() const { return m_imageUrl.value_or(QString()); }

    bool operator==(const ReactionType &) const = default;

private:
    QString m_key;
    QString m_title;
    std::optional<QString> m_imageUrl;
    std::optional<qint64> m_order;
    bool m_enabled = false;
};

// Every reaction type of the answer's data "items" (malformed entries
// skipped); JsonTypeError when "items" is not a list.
QList<ReactionType> readReactionTypes(const QJsonObject &data);
// The offered list: enabled types with a non-blank key, ascending by order
// (none counts as 999), equal orders in the server's order.
QList<ReactionType> offeredReactionTypes(const QList<ReactionType> &types);
