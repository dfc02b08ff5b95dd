#pragma once

#include "chat/model/ChatMessage.h"
#include "core/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>

// The open conversation's messages, keyed by message id, oldest first. It
// holds the one copy of them: the workspace state's open thread shares it.
//
// The changes of MessageListOps are made here row by row: an older page goes
// in as rows inserted at the top and a new message as a row at the end, at
// the cost of what changed rather than of what is loaded. While the messages
// are in id order with each id once (as every merge leaves them), a merge
// finds its places by binary search; otherwise it merges the whole list once.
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

    // Another list (another conversation, a reload).
    void setMessages(const QList<ChatMessage> &messages);
    // Each returns whether a row changed.
    // MessageListOps::mergeById(values(), incoming).
    bool merge(const QList<ChatMessage> &incoming);
    // MessageListOps::removeIds(values(), ids).
    bool removeIds(const QStringList &ids);
    // MessageListOps::removeById(values(), messageId).
    bool removeById(const QString &messageId);
    // MessageListOps::replaceById(values(), message).
    bool replaceById(const ChatMessage &message);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    QString keyOf(const ChatMessage &value) const override { return value.messageId(); }
    void rowCountChanged() override { emit countChanged(); }

private:
    // The rows [first, last) whose messages sort with the id.
    std::pair<int, int> rangeOf(const QString &messageId) const;
    // The rows holding exactly the id.
    QList<int> rowsOf(const QString &messageId) const;
    void removeRowList(const QList<int> &rows);

    // In id order, each id once.
    bool m_ordered = true;
};
