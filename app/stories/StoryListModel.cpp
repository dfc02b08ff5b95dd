/*
 * Supplies the story strip's roles, the whole Story value and the key that identifies each row.
 * The own and unviewed answers depend on the current member, so changing that member refreshes
 * those two roles in place.
 */
#include "stories/StoryListModel.h"

QVariant StoryListModel::data(const QModelIndex &index, int role) const
{
    const Story *story = valueAt(index);
    if (!story)
        return {};
    switch (role) {
    case StoryStripSource::DisplayNameRole:
        return story->displayName();
    case StoryStripSource::AvatarUrlRole:
        return story->avatarUrl();
    case StoryStripSource::OwnRole:
        return story->isOwnedBy(m_userId);
    case StoryStripSource::UnviewedRole:
        return story->hasUnviewedFor(m_userId);
    case StoryRole:
        return QVariant::fromValue(*story);
    default:
        return {};
    }
}

QHash<int, QByteArray> StoryListModel::roleNames() const
{
    QHash<int, QByteArray> names = StoryStripSource::roleNames();
    names.insert(StoryRole, "story");
    return names;
}

void StoryListModel::setCurrentUserId(const QString &userId)
{
    if (userId == m_userId)
        return;
    m_userId = userId;
    // An empty list has no last row to name, so nothing is announced.
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {StoryStripSource::OwnRole, StoryStripSource::UnviewedRole});
}

// The prefixes keep the three kinds of key apart: an id "7" gives "id:7" and a story number 7
// gives "story:7", so they cannot be taken for one row.
QString StoryListModel::keyOf(const Story &story) const
{
    if (!story.id().trimmed().isEmpty())
        return QStringLiteral("id:") + story.id().trimmed();
    if (story.storyId() != 0)
        return QStringLiteral("story:") + QString::number(story.storyId());
    return QStringLiteral("owner:") + story.ownerId();
}
