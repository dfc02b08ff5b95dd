#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <span>

// One emoji of the picker's table (made at build time from Unicode's list).
struct EmojiEntry
{
    const char8_t *emoji;
    const char8_t *name; // Unicode's English name
    int category; // 1 smileys .. 8 flags (EmojiCategory)
};

// The picker's categories in the bar's order; recent is the member's own.
enum class EmojiCategory { recent, smileys, animals, food, activities, travel, objects, symbols, flags };
inline constexpr int emojiCategoryCount = 9;
inline constexpr int recentEmojiLimit = 28;

std::span<const EmojiEntry> emojiTable();
// The recent list after choosing an emoji: it moves to the front, at most 28.
QStringList withRecentEmoji(QStringList recent, const QString &emoji);

// The emoji grid: the recent emoji, one category, or the entries whose name
// holds the search text (ignoring case), in Unicode's order.
class EmojiPickerModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int category READ category WRITE setCategory NOTIFY filterChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filterChanged)
    Q_PROPERTY(QStringList recent READ recent WRITE setRecent NOTIFY recentChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { EmojiRole = Qt::UserRole + 1, NameRole };

    explicit EmojiPickerModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int category() const { return m_category; }
    void setCategory(int category);
    const QString &searchText() const { return m_search; }
    void setSearchText(const QString &text);
    const QStringList &recent() const { return m_recent; }
    void setRecent(const QStringList &recent);
    Q_INVOKABLE QString emojiAt(int row) const;

signals:
    void filterChanged();
    void recentChanged();
    void countChanged();

private:
    void refill();

    int m_category = 0;
    QString m_search;
    QStringList m_recent;
    // The shown rows: the emoji and its name.
    QList<QPair<QString, QString>> m_rows;
};
