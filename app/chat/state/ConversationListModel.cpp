/*
 * Serves conversation rows to QML and narrows them to one filter chip. The list model maps roles
 * to fields of a ConversationSummary; the proxy sits on top of it and asks keeps() about a source
 * row with the current filter number. Changing the filter runs that test again, while the row
 * order stays the source's.
 */
#include "chat/state/ConversationListModel.h"

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    const ConversationSummary *c = valueAt(index);
    if (!c)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return c->name();
    case ConversationIdRole:
        return c->conversationId();
    case UserIdRole:
        return c->userId();
    case PictureRole:
        return c->picture();
    case IsGroupRole:
        return c->multipleRecipients();
    case SeenRole:
        return c->seen();
    case IsPinnedRole:
        return c->isPinned();
    case IsMutedRole:
        return c->isMuted();
    case IsArchivedRole:
        return c->isArchived();
    case UserIsOnlineRole:
        return c->userIsOnline();
    case TimeRole:
        return c->time();
    case TimeAgoRole:
        return c->timeAgo();
    case PreviewRole:
        // A conversation without a last message gives an empty string here and for the message id
        // below, not an undefined value.
        return c->lastMessage() ? c->lastMessage()->previewText() : QString();
    case LastMessageIdRole:
        return c->lastMessage() ? c->lastMessage()->messageId() : QString();
    case SummaryRole:
        return QVariant::fromValue(*c);
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    return {
        {ConversationIdRole, "conversationId"},
        {UserIdRole, "userId"},
        {NameRole, "name"},
        {PictureRole, "picture"},
        {IsGroupRole, "isGroup"},
        {SeenRole, "seen"},
        {IsPinnedRole, "isPinned"},
        {IsMutedRole, "isMuted"},
        {IsArchivedRole, "isArchived"},
        {UserIsOnlineRole, "userIsOnline"},
        {TimeRole, "time"},
        {TimeAgoRole, "timeAgo"},
        {PreviewRole, "preview"},
        {LastMessageIdRole, "lastMessageId"},
        {SummaryRole, "summary"},
    };
}

ConversationFilterModel::ConversationFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    // The source keeps the order; rows only come and go.
    setDynamicSortFilter(true);
}

void ConversationFilterModel::setFilter(int filter)
{
    if (filter == m_filter)
        return;
    // Stored before the invalidation, which runs filterAcceptsRow() with the new number; the
    // signal follows once the rows match it.
    m_filter = filter;
    invalidateRowsFilter();
    emit filterChanged();
}

// Archived conversations show under 3 alone: one that is pinned, unseen and archived fails 1 and
// 2. A number such as 7 falls to the default and acts like 0.
bool ConversationFilterModel::keeps(const ConversationSummary &conversation, int filter)
{
    switch (filter) {
    case 1:
        return !conversation.isArchived() && !conversation.seen();
    case 2:
        return !conversation.isArchived() && conversation.isPinned();
    case 3:
        return conversation.isArchived();
    default:
        return !conversation.isArchived();
    }
}

bool ConversationFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // The test reads the summaries directly instead of going through roles, so a source of another
    // type gives no rows.
    const auto *source = qobject_cast<const ConversationListModel *>(sourceModel());
    if (!source || sourceParent.isValid() || sourceRow < 0 || sourceRow >= source->count())
        return false;
    return keeps(source->values().at(sourceRow), m_filter);
}
