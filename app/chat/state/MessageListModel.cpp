#include "chat/state/MessageListModel.h"

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    const ChatMessage *m = valueAt(index);
    if (!m)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return m->text();
    case MessageIdRole:
        return m->messageId();
    case UserIdRole:
        return m->userId();
    case MessageTypeRole:
        return m->messageType();
    case TimeRole:
        return m->time();
    case EditedRole:
        return m->edited();
    case MessageRole:
        return QVariant::fromValue(*m);
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {MessageIdRole, "messageId"},
        {UserIdRole, "userId"},
        {MessageTypeRole, "messageType"},
        {TextRole, "text"},
        {TimeRole, "time"},
        {EditedRole, "edited"},
        {MessageRole, "message"},
    };
}
