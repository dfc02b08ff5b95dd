/*
 * Hands the blocked accounts to QML as rows with a single role, "user", that carries the whole
 * BlockedUser. KeyedListModel supplies the rows; this class supplies their key, the role data and
 * the count notification.
 */
#pragma once

#include "chat/model/SafetyModels.h"
#include "core/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>

// The member's blocked accounts, keyed by user id.
class BlockedUserListModel : public KeyedListModel<BlockedUser>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The blocked list belongs to the workspace state.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { UserRole = Qt::UserRole + 1 };

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        const BlockedUser *user = valueAt(index);
        // An index without a value, or another role such as Qt::DisplayRole, gives an invalid
        // QVariant.
        return user && role == UserRole ? QVariant::fromValue(*user) : QVariant();
    }
    QHash<int, QByteArray> roleNames() const override { return {{UserRole, "user"}}; }

signals:
    void countChanged();

protected:
    QString keyOf(const BlockedUser &value) const override { return value.userId(); }
    void rowCountChanged() override { emit countChanged(); }
};
