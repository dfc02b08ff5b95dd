/*
 * Supplies the account rows with their texts, flags and button states. setBusy stores which
 * account is being worked on and what is running; data combines that with each account on every
 * read, so no button state is stored per row.
 */
#include "auth/ConnectedAccountListModel.h"

QString ConnectedAccountListModel::subtitleFor(const ConnectedAccount &account)
{
    // Blankness is tested on a trimmed copy, but the name is shown as stored.
    if (!account.userName().trimmed().isEmpty())
        return QLatin1Char('@') + account.userName();
    if (!account.emailText().trimmed().isEmpty())
        return account.emailText();
    return QStringLiteral("Connected account");
}

void ConnectedAccountListModel::setBusy(const QString &busyAccountId, bool switching, bool revoking)
{
    if (busyAccountId == m_busyAccountId && switching == m_switching && revoking == m_revoking)
        return;
    m_busyAccountId = busyAccountId;
    m_switching = switching;
    m_revoking = revoking;
    // The switching and revoking flags affect every row, so the whole range is announced, for
    // three rows 0 to 2. An empty list has no last row to name.
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1),
            {SwitchBusyRole, SwitchEnabledRole, RemoveEnabledRole, RevokeBusyRole, RevokeEnabledRole});
    }
}

QVariant ConnectedAccountListModel::data(const QModelIndex &index, int role) const
{
    const ConnectedAccount *a = valueAt(index);
    if (!a)
        return {};
    // The empty check matters because an account sent without an id has an empty one too, and
    // would otherwise look busy while nothing runs.
    const bool busy = !m_busyAccountId.isEmpty() && a->userId() == m_busyAccountId;
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole:
        return a->displayLabel();
    case UserIdRole:
        return a->userId();
    case SubtitleRole:
        return subtitleFor(*a);
    case PictureRole:
        return a->picture();
    case IsCurrentRole:
        return a->isCurrent();
    case IsMasterRole:
        return a->isMaster();
    case SwitchableRole:
        return a->switchable();
    case RemovableRole:
        return a->removable();
    case RevokeAvailableRole:
        return a->revokeAvailable();
    case SwitchBusyRole:
        return busy;
    // While any switch runs no other switch or removal may start: the
    // account first switched to is the one the window ends on.
    case SwitchEnabledRole:
    // With account "7" being switched to, row "7" is busy and row "8" is locked by m_switching.
    // During a removal m_switching is false, so only the affected row is locked.
    case RemoveEnabledRole:
        return !busy && !m_switching;
    case RevokeBusyRole:
        return m_revoking;
    case RevokeEnabledRole:
        return !m_revoking;
    default:
        return {};
    }
}

// Delegates reach the values by these names, so a new role needs an entry here as well as a case
// in data.
QHash<int, QByteArray> ConnectedAccountListModel::roleNames() const
{
    return {
        {UserIdRole, "userId"},
        {LabelRole, "label"},
        {SubtitleRole, "subtitle"},
        {PictureRole, "picture"},
        {IsCurrentRole, "isCurrent"},
        {IsMasterRole, "isMaster"},
        {SwitchableRole, "switchable"},
        {RemovableRole, "removable"},
        {RevokeAvailableRole, "revokeAvailable"},
        {SwitchBusyRole, "switchBusy"},
        {SwitchEnabledRole, "switchEnabled"},
        {RemoveEnabledRole, "removeEnabled"},
        {RevokeBusyRole, "revokeBusy"},
        {RevokeEnabledRole, "revokeEnabled"},
    };
}
