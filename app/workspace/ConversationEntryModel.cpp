/*
 * Turns the rows of a conversation or contact model into uniform sidebar rows. The identity proxy
 * keeps the source's order and row numbers, and a read of a role goes through entryAt(), which
 * builds the whole entry from the source's object, so nothing is cached here that could go stale.
 * The kind fixed at construction decides which object role is read, so it has to match the source
 * passed with it. Entries carry raw texts, and data() converts them for display.
 */
#include "workspace/ConversationEntryModel.h"

#include "chat/state/ContactListModel.h"
#include "chat/state/ConversationListModel.h"
#include "core/ViewRules.h"
#include "i18n/AppTranslations.h"
#include "i18n/I18n.h"
#include "workspace/WorkspaceRules.h"

ConversationListEntry ConversationListEntry::fromConversation(const ConversationSummary &c)
{
    ConversationListEntry e;
    // The prefix keeps conversation ids and user ids apart in one key space: conversation 42 gives
    // "c:42", user 42 gives "u:42".
    e.key = QStringLiteral("c:") + c.conversationId();
    e.conversationId = c.conversationId();
    e.userId = c.userId();
    e.title = c.name();
    e.subtitle = c.lastMessage() ? c.lastMessage()->previewText() : QStringLiteral("No messages yet");
    // The relative time wins; the plain time is used only when the relative one is empty.
    e.time = c.timeAgo().isEmpty() ? c.time() : c.timeAgo();
    e.picture = c.picture();
    e.isOnline = c.userIsOnline();
    e.isGroup = c.multipleRecipients();
    e.isUnread = !c.seen();
    e.isPinned = c.isPinned();
    // Derived from the title, so the title has to be set first.
    e.avatarColor = avatarColorFor(e.title);
    return e;
}

ConversationListEntry ConversationListEntry::fromContact(const ChatContact &c)
{
    ConversationListEntry e;
    const QString conversationId = c.conversationIdText();
    // A contact that already has a conversation gets the same key as that conversation's own row.
    e.key = conversationId.isEmpty() ? QStringLiteral("u:") + c.userId() : QStringLiteral("c:") + conversationId;
    e.conversationId = c.conversationId();
    e.userId = c.userId();
    e.title = c.displayName();
    // Translated while the entry is built, so a language switch shows up at the next read. The
    // group, unread and pinned flags keep their false defaults for contacts.
    e.subtitle = translate(
        c.canSendMessages() ? QStringLiteral("start_conversation") : QStringLiteral("messaging_unavailable"));
    e.time = c.userLastSeenAgo();
    e.picture = c.userPicture();
    e.isOnline = c.userIsOnline();
    e.avatarColor = avatarColorFor(e.title);
    return e;
}

ConversationEntryModel::ConversationEntryModel(Kind kind, QAbstractItemModel *source, QObject *parent)
    : QIdentityProxyModel(parent), m_kind(kind)
{
    setSourceModel(source);
    connect(this, &QAbstractItemModel::rowsInserted, this, &ConversationEntryModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ConversationEntryModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ConversationEntryModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &ConversationEntryModel::countChanged);
    // The translated texts follow a language switch, row by row.
    connect(I18n::instance(), &I18n::languageChanged, this, [this] {
        // With no rows the last index would be row -1, which is not valid.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {SubtitleRole, TimeRole});
    });
}

ConversationListEntry ConversationEntryModel::entryAt(int row) const
{
    // A row out of range maps to an invalid source index and yields a default entry, so
    // conversationIdAt() and userIdAt() return empty strings for it.
    const QModelIndex source = mapToSource(index(row, 0));
    if (!source.isValid())
        return {};
    if (m_kind == Kind::contacts)
        return ConversationListEntry::fromContact(source.data(ContactListModel::ContactRole).value<ChatContact>());
    return ConversationListEntry::fromConversation(
        source.data(ConversationListModel::SummaryRole).value<ConversationSummary>());
}

QVariant ConversationEntryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ConversationListEntry e = entryAt(index.row());
    switch (role) {
    case KeyRole:
        return e.key;
    case ConversationIdRole:
        // A missing id reaches QML as an empty string.
        return e.conversationId.value_or(QString());
    case UserIdRole:
        return e.userId;
    case Qt::DisplayRole:
    case TitleRole:
        return e.title;
    case SubtitleRole:
        // A contact's subtitle is a translation already.
        return m_kind == Kind::contacts ? e.subtitle : WorkspaceText::shownPreview(e.subtitle);
    case TimeRole:
        return WorkspaceText::shownTime(e.time);
    case PictureRole:
        return e.picture;
    case IsOnlineRole:
        return e.isOnline;
    case IsGroupRole:
        return e.isGroup;
    case IsUnreadRole:
        return e.isUnread;
    case IsPinnedRole:
        return e.isPinned;
    case AvatarColorRole:
        return e.avatarColor;
    // Other roles stop here instead of going to the source, where the same role number could mean
    // something else.
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationEntryModel::roleNames() const
{
    return {
        {KeyRole, "entryKey"},
        {ConversationIdRole, "conversationId"},
        {UserIdRole, "userId"},
        {TitleRole, "title"},
        {SubtitleRole, "subtitle"},
        {TimeRole, "time"},
        {PictureRole, "picture"},
        {IsOnlineRole, "isOnline"},
        {IsGroupRole, "isGroup"},
        {IsUnreadRole, "isUnread"},
        {IsPinnedRole, "isPinned"},
        {AvatarColorRole, "avatarColor"},
    };
}
