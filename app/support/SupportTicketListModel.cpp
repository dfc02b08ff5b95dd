/*
 * Presents tickets as list rows for QML and provides the list operations for paging and single
 * updates. The merge functions are pure: they take a list and return a new one, leaving the
 * model's rows alone. The selection is kept as a ticket id beside the rows, so it does not depend
 * on row positions. Row data is worked out when a view asks for it.
 */
#include "support/SupportTicketListModel.h"

#include "core/ViewRules.h"
#include "support/SupportRules.h"

QVariant SupportTicketListModel::data(const QModelIndex &index, int role) const
{
    const SupportTicket *ticket = valueAt(index);
    if (!ticket)
        return QVariant();
    switch (role) {
    case TicketIdRole:
        return ticket->id();
    case SubjectRole:
        return ticket->subject();
    case TimeTextRole:
        return ticket->timeText();
    case PreviewRole:
        return ticketPreviewText(*ticket);
    case StatusRole:
        return ticket->status();
    case StatusLabelRole:
        return ticket->statusLabel();
    case RepliesCountRole:
        return ticket->repliesCount();
    case AvatarNameRole:
        // Without a requester the subject stands in for the name, and the picture stays empty.
        return ticket->requester() ? ticket->requester()->displayName() : ticket->subject();
    case AvatarColorRole:
        // The colour depends on the subject even when a requester's name is shown.
        return avatarColorFor(ticket->subject());
    case AvatarPictureRole:
        return ticket->requester() ? ticket->requester()->picture() : QString();
    case SelectedRole:
        // Compared on each read and not stored in the ticket, so a changed selection has to be
        // announced by setSelectedId.
        return ticket->id() == m_selectedId;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> SupportTicketListModel::roleNames() const
{
    return {
        {TicketIdRole, "ticketId"},
        {SubjectRole, "subject"},
        {TimeTextRole, "timeText"},
        {PreviewRole, "preview"},
        {StatusRole, "status"},
        {StatusLabelRole, "statusLabel"},
        {RepliesCountRole, "repliesCount"},
        {AvatarNameRole, "avatarName"},
        {AvatarColorRole, "avatarColor"},
        {AvatarPictureRole, "avatarPicture"},
        {SelectedRole, "selected"},
    };
}

QList<SupportTicket> SupportTicketListModel::merged(
    const QList<SupportTicket> &current, const QList<SupportTicket> &next)
{
    QList<SupportTicket> out = current;
    QHash<int, qsizetype> at;
    for (qsizetype i = 0; i < out.size(); ++i)
        at.insert(out.at(i).id(), i);
    for (const SupportTicket &ticket : next) {
        const auto found = at.constFind(ticket.id());
        if (found != at.constEnd()) {
            // A known ticket is refreshed in its place so that rows do not jump: current 1, 2
            // merged with next 2, 3 gives 1, 2, 3 with the newer 2.
            out[*found] = ticket;
        } else {
            // The size before appending is the new row's index. Recording it also makes a repeated
            // id within next overwrite that row and not add a second one.
            at.insert(ticket.id(), out.size());
            out.append(ticket);
        }
    }
    return out;
}

QList<SupportTicket> SupportTicketListModel::withTicket(
    const QList<SupportTicket> &current, const SupportTicket &ticket)
{
    QList<SupportTicket> out = current;
    for (SupportTicket &row : out) {
        if (row.id() == ticket.id()) {
            row = ticket;
            return out;
        }
    }
    // A ticket not yet in the list goes to the top, unlike in merged, where new ones go to the
    // end.
    out.prepend(ticket);
    return out;
}

void SupportTicketListModel::setSelectedId(int id)
{
    if (id == m_selectedId)
        return;
    const int previous = m_selectedId;
    // The new id must be stored before the signals go out, because views answer them by calling
    // data(), which compares against it. Both the old and the new row need a signal.
    m_selectedId = id;
    selectionChanged(previous);
    selectionChanged(id);
}

void SupportTicketListModel::selectionChanged(int id)
{
    const int row = rowOf(QString::number(id));
    // The id may belong to no loaded row, for instance when nothing was selected before; then
    // there is nothing to repaint.
    if (row < 0)
        return;
    const QModelIndex at = index(row);
    // Naming the single role spares views from reading the row's other values again.
    emit dataChanged(at, at, {SelectedRole});
}
