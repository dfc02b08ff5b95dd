#pragma once

#include "core/KeyedListModel.h"
#include "support/SupportTicket.h"

#include <QtQml/qqmlregistration.h>

// The tickets of the support centre's list, one row per ticket id. Rows
// change one by one: a refresh syncs, a next page merges in place, an opened
// ticket replaces its row or goes first. The selected row is a role.
class SupportTicketListModel : public KeyedListModel<SupportTicket>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the support centre's state.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TicketIdRole = Qt::UserRole + 1,
        SubjectRole,
        TimeTextRole,
        PreviewRole,
        StatusRole,
        StatusLabelRole,
        RepliesCountRole,
        AvatarNameRole,
        AvatarColorRole,
        AvatarPictureRole,
        SelectedRole,
    };

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The next page's tickets: known ids take the new value in their place,
    // new ones go at the end.
    static QList<SupportTicket> merged(const QList<SupportTicket> &current, const QList<SupportTicket> &next);
    // The list with the ticket in place of the one with its id, or first.
    static QList<SupportTicket> withTicket(const QList<SupportTicket> &current, const SupportTicket &ticket);

    int selectedId() const { return m_selectedId; }
    void setSelectedId(int id);

signals:
    void countChanged();

protected:
    QString keyOf(const SupportTicket &ticket) const override { return QString::number(ticket.id()); }
    void rowCountChanged() override { emit countChanged(); }

private:
    void selectionChanged(int id);

    int m_selectedId = 0;
};
