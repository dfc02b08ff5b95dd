#pragma once

#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The other party of a call history row.
class ChatCallUser
{
    Q_GADGET
    QML_VALUE_TYPE(chatCallUser)
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString userFullname READ userFullname CONSTANT)
    Q_PROPERTY(QString userPicture READ userPicture CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)

public:
    ChatCallUser() = default;
    // "user_id", "user_name", "user_fullname", "user_picture" as text (empty
    // when missing; a number gives its decimal text).
    static ChatCallUser fromJson(const QJsonObject &json);

    const QString &userId() const { return m_userId; }
    const QString &userName() const { return m_userName; }
    const QString &userFullname() const { return m_userFullname; }
    const QString &userPicture() const { return m_userPicture; }
    // The full name when not blank, else the user name.
    QString displayName() const;

    bool operator==(const ChatCallUser &) const = default;

private:
    QString m_userId;
    QString m_userName;
    QString m_userFullname;
    QString m_userPicture;
};
