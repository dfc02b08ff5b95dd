/*
 * Answers a view's questions about one contact row: the role names say what a delegate can bind
 * to, and data() reads the matching field from the keyed row.
 */
#include "chat/state/ContactListModel.h"

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    const ChatContact *c = valueAt(index);
    if (!c)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return c->displayName();
    case UserIdRole:
        return c->userId();
    case UserNameRole:
        return c->userName();
    case PictureRole:
        return c->userPicture();
    case UserIsOnlineRole:
        return c->userIsOnline();
    case UserLastSeenAgoRole:
        return c->userLastSeenAgo();
    case ConversationIdRole:
        return c->conversationIdText();
    case ContactRole:
        return QVariant::fromValue(*c);
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactListModel::roleNames() const
{
    // A role added to the enum needs an entry here and a case in data(); without them QML has no
    // name for it or reads an undefined value.
    return {
        {UserIdRole, "userId"},
        {UserNameRole, "userName"},
        {DisplayNameRole, "displayName"},
        {PictureRole, "picture"},
        {UserIsOnlineRole, "userIsOnline"},
        {UserLastSeenAgoRole, "userLastSeenAgo"},
        {ConversationIdRole, "conversationId"},
        {ContactRole, "contact"},
    };
}
