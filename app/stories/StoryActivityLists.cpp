/*
 * Fills the two lists of the activity sheet, viewers and reactions, each from one asynchronous
 * load. StoryActivityLists wraps each loader in a coroutine that turns a page into rows and hands
 * it to its list. The list waits for it, announces the rows to the view and then leaves the
 * pending state, or keeps the error text instead. The two loads share nothing, so one list can
 * fail while the other shows its rows.
 */
#include "stories/StoryActivityLists.h"

#include "chat/model/ReactionEmoji.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"

#include <algorithm>

StoryActivityList::StoryActivityList(QString emptyText, QObject *parent)
    : QAbstractListModel(parent), m_emptyText(std::move(emptyText))
{ }

// Call this once, on an empty list: the waiting coroutine announces its rows as inserted at 0 and
// then assigns them whole.
void StoryActivityList::start(QCoro::Task<QList<Row>> load)
{
    startDetached(wait(this, std::move(load)), QStringLiteral("stories:activity"));
}

// Static with a guarded pointer because the sheet may close, and delete the list, before the
// answer comes. Nothing may touch the list after the wait without checking that pointer.
QCoro::Task<void> StoryActivityList::wait(QPointer<StoryActivityList> self, QCoro::Task<QList<Row>> load)
{
    try {
        QList<Row> rows = co_await std::move(load);
        if (!self)
            co_return;
        // An empty result skips the insert, since a range from 0 to -1 is not valid for
        // beginInsertRows.
        if (!rows.isEmpty()) {
            self->beginInsertRows(QModelIndex(), 0, int(rows.size()) - 1);
            self->m_rows = std::move(rows);
            self->endInsertRows();
        }
        // Pending ends only after the rows are in, so the empty text does not flash up ahead of
        // them.
        self->m_pending = false;
        emit self->statusChanged();
    } catch (...) {
        if (!self)
            co_return;
        self->m_pending = false;
        self->m_failed = true;
        self->m_error = errorText(std::current_exception());
        emit self->statusChanged();
    }
}

QString StoryActivityList::message() const
{
    // The order matters: while loading, the list is empty too, and a failed list has no rows
    // either. Only a load that succeeded with nothing gives the empty text.
    if (m_pending)
        return QString();
    if (m_failed)
        return m_error;
    return m_rows.isEmpty() ? m_emptyText : QString();
}

QString StoryActivityList::nameOf(const StoryActivityUser &user)
{
    for (const QString *name : {&user.displayName(), &user.userFullname(), &user.userName()}) {
        if (!name->trimmed().isEmpty())
            return *name;
    }
    return QStringLiteral("User");
}

int StoryActivityList::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StoryActivityList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return nameOf(row.user);
    case PhotoRole:
        return row.user.photo();
    case TimeAgoRole:
        return row.timeAgo;
    case ShowTimeRole:
        return !row.timeAgo.trimmed().isEmpty();
    case HasReactionRole:
        return row.hasReaction;
    case ReactionRole:
        return row.reaction;
    case ReactionImageUrlRole:
        return row.reactionImageUrl;
    case ReactionEmojiRole:
        return reactionEmoji(row.reaction);
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> StoryActivityList::roleNames() const
{
    return {{NameRole, "name"}, {PhotoRole, "photo"}, {TimeAgoRole, "timeAgo"}, {ShowTimeRole, "showTime"},
        {HasReactionRole, "hasReaction"}, {ReactionRole, "reaction"}, {ReactionImageUrlRole, "reactionImageUrl"},
        {ReactionEmojiRole, "reactionEmoji"}};
}

// ---- both lists ----------------------------------------------------------------------------

namespace {

using Row = StoryActivityList::Row;

// The loader is taken by value so that it lives in this coroutine's frame while its task runs.
// Without a loader the list ends up empty, not failed.
QCoro::Task<QList<Row>> viewerRows(StoryActivityLists::ViewersLoad load)
{
    QList<Row> rows;
    if (!load)
        co_return rows;
    const StoryViewersPage page = co_await load();
    for (const StoryViewEntry &entry : page.items())
        rows.append(Row{entry.user(), entry.timeAgo(), QString(), QString(), false});
    co_return rows;
}

QCoro::Task<QList<Row>> reactionRows(StoryActivityLists::ReactionsLoad load, QList<ReactionType> types)
{
    QList<Row> rows;
    if (!load)
        co_return rows;
    const StoryReactionsPage page = co_await load();
    for (const StoryReactionEntry &entry : page.items()) {
        // The first offered type whose key is exactly the reaction's.
        const auto type = std::find_if(
            types.cbegin(), types.cend(), [&entry](const ReactionType &t) { return t.key() == entry.reaction(); });
        // A reaction whose type is no longer offered keeps its row and key but gets no picture
        // address.
        const QString image = type != types.cend() ? type->imageUrlText().trimmed() : QString();
        rows.append(Row{entry.user(), entry.timeAgo(), entry.reaction(), image, true});
    }
    co_return rows;
}

} // namespace

StoryActivityLists::StoryActivityLists(const StoryItem &item, const QList<ReactionType> &types, ViewersLoad viewers,
    ReactionsLoad reactions, QObject *parent)
    : QObject(parent),
      m_viewers(new StoryActivityList(QStringLiteral("No viewers yet."), this)),
      m_reactions(new StoryActivityList(QStringLiteral("No reactions yet."), this)),
      m_viewsCount(item.viewsCount()),
      m_reactionsCount(item.reactionsCount())
{
    // The coroutines hold their own copies of the loaders and types, so the constructor's
    // arguments may go away while the loads run.
    m_viewers->start(viewerRows(std::move(viewers)));
    m_reactions->start(reactionRows(std::move(reactions), types));
}

double StoryActivityLists::cardWidth(double windowWidth)
{
    // Leaves 34 in all beside the card: a window 400 wide gives 366, and from 494 on the card
    // stays at 460.
    return std::min(windowWidth - 34, 460.0);
}

double StoryActivityLists::cardHeight(double windowHeight)
{
    // Leaves 80 in all above and below: a window 600 high gives 520, and from 640 on the card
    // stays at 560.
    return std::min(windowHeight - 80, 560.0);
}
