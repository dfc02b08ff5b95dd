/*
 * Declares the contact rows that QML sees, with roles for single fields and one for the whole
 * contact. Two overrides tie it to the base list: one supplies the key, the other turns row count
 * changes into the signal behind count.
 */
#pragma once

#include "chat/model/ChatContact.h"
#include "core/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>

// The loaded contacts, keyed by user id, in the loaded order.
class ContactListModel : public KeyedListModel<ChatContact>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The contact list belongs to the workspace state.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        // Starts above Qt::UserRole so that the numbers stay clear of Qt's own roles.
        UserIdRole = Qt::UserRole + 1,
        UserNameRole,
        DisplayNameRole,
        PictureRole,
        UserIsOnlineRole,
        UserLastSeenAgoRole,
        ConversationIdRole,
        ContactRole,
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    QString keyOf(const ChatContact &value) const override { return value.userId(); }
    void rowCountChanged() override { emit countChanged(); }
};
