#pragma once

#include "chat/model/ChatCallHistoryEntry.h"
#include "core/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>

// The loaded call history. Entries carry no id: one is keyed by its
// counterparty, time and kind (repeats are told apart by occurrence).
class CallHistoryListModel : public KeyedListModel<ChatCallHistoryEntry>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The call history belongs to the workspace state.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { EntryRole = Qt::UserRole + 1 };

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        const ChatCallHistoryEntry *entry = valueAt(index);
        return entry && role == EntryRole ? QVariant::fromValue(*entry) : QVariant();
    }
    QHash<int, QByteArray> roleNames() const override { return {{EntryRole, "entry"}}; }

signals:
    void countChanged();

protected:
    QString keyOf(const ChatCallHistoryEntry &value) const override
    {
        return value.counterparty().userId() + QLatin1Char('|') + value.time() + QLatin1Char('|')
            + (value.isVideoCall() ? QLatin1Char('v') : QLatin1Char('a'));
    }
    void rowCountChanged() override { emit countChanged(); }
};
