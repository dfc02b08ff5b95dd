#pragma once

#include <QJsonValue>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// A person on a ticket: the requester, the assigned agent, or the author of a
// reply.
class SupportUser
{
    Q_GADGET
    QML_VALUE_TYPE(supportUser)
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(QString username READ username CONSTANT)
    Q_PROPERTY(QString fullName READ fullName CONSTANT)
    Q_PROPERTY(QString picture READ picture CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)

public:
    SupportUser() = default;

    // No user for anything but an object with an id above 0 or a non-blank
    // name or picture.
    static std::optional<SupportUser> maybeFromJson(const QJsonValue &value);

    int id() const { return m_id; }
    const QString &username() const { return m_username; }
    const QString &fullName() const { return m_fullName; }
    const QString &picture() const { return m_picture; }
    // The full name, else the user name, else "Kovrat user".
    QString displayName() const;

    bool operator==(const SupportUser &) const = default;

private:
    int m_id = 0;
    QString m_username;
    QString m_fullName;
    QString m_picture;
};
