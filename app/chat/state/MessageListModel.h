#pragma once

#include "chat/model/ChatMessage.h"
#include "chat/state/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>

// The open conversation's messages, keyed by message id, oldest first.
class MessageListModel : public KeyedListModel<ChatMessage>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The message list belongs to the workspace state.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        UserIdRole,
        MessageTypeRole,
        TextRole,
        TimeRole,
        EditedRole,
        MessageRole,
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    QString keyOf(const ChatMessage &value) const override { return value.messageId(); }
    void rowCountChanged() override { emit countChanged(); }
};
