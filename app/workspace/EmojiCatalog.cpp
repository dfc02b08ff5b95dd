/*
 * Serves the emoji table and a picker model that lists a part of it. Category, search text and
 * recent list are the model's inputs; their setters ignore unchanged values and call refill(),
 * which rebuilds the rows from all three. A search that is not blank overrides the category.
 * withRecentEmoji() computes an updated recent list, which the model only sees once it is passed
 * to setRecent().
 */
#include "workspace/EmojiCatalog.h"

namespace {

const EmojiEntry table[] = {
#include "EmojiTable.inc"
};

QString text(const char8_t *utf8)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(utf8));
}

} // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const EmojiEntry> emojiTable()
{
    return table;
}

QStringList withRecentEmoji(QStringList recent, const QString &emoji)
{
    if (emoji.isEmpty())
        return recent;
    // Removing before prepending moves a repeated emoji to the front instead of listing it twice:
    // a, b, c with c picked becomes c, a, b.
    recent.removeAll(emoji);
    recent.prepend(emoji);
    while (recent.size() > recentEmojiLimit)
        recent.removeLast();
    return recent;
}

EmojiPickerModel::EmojiPickerModel(QObject *parent) : QAbstractListModel(parent)
{
    refill();
}

int EmojiPickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EmojiPickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const auto &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case EmojiRole:
        return row.first;
    case NameRole:
        return row.second;
    default:
        return {};
    }
}

QHash<int, QByteArray> EmojiPickerModel::roleNames() const
{
    return {{EmojiRole, "emoji"}, {NameRole, "name"}};
}

void EmojiPickerModel::setCategory(int category)
{
    if (category == m_category || category < 0 || category >= emojiCategoryCount)
        return;
    m_category = category;
    // Sent before refill(), so handlers of this signal still see the old rows.
    emit filterChanged();
    refill();
}

void EmojiPickerModel::setSearchText(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    emit filterChanged();
    refill();
}

void EmojiPickerModel::setRecent(const QStringList &recent)
{
    if (recent == m_recent)
        return;
    m_recent = recent;
    emit recentChanged();
    // The recent list is visible only in its own category without a search; otherwise the rows
    // need no reset.
    if (m_category == int(EmojiCategory::recent) && m_search.trimmed().isEmpty())
        refill();
}

QString EmojiPickerModel::emojiAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).first : QString();
}

void EmojiPickerModel::refill()
{
    QList<QPair<QString, QString>> rows;
    const QString query = m_search.trimmed();
    if (!query.isEmpty()) {
        for (const EmojiEntry &e : emojiTable()) {
            const QString name = text(e.name);
            // Matches any part of the name, whatever the category.
            if (name.contains(query, Qt::CaseInsensitive))
                rows.append({text(e.emoji), name});
        }
    } else if (m_category == int(EmojiCategory::recent)) {
        for (const QString &emoji : m_recent)
            rows.append({emoji, QString()});
    } else {
        for (const EmojiEntry &e : emojiTable()) {
            if (e.category == m_category)
                rows.append({text(e.emoji), text(e.name)});
        }
    }
    // One reset per filter change: the whole grid is another list.
    beginResetModel();
    // The rows are swapped only between the begin and end calls, so views never read a half-built
    // list.
    m_rows = std::move(rows);
    endResetModel();
    emit countChanged();
}
