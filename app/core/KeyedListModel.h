#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// A list model over immutable values with a text key each. sync() brings the
// rows to a new list one change at a time: rows whose key is gone are removed,
// rows that moved are moved, new rows are inserted and rows whose value
// changed get dataChanged. It never resets the model. Keys that repeat are
// told apart by their occurrence ("id", "id#1", ...). After a sync the model
// shares the list it was given (one copy of the rows for it and its owner).
//
// Subclasses give the key of a value and the roles; they may also change the
// rows in place (insertValues, removeValues, replaceValue) when they know
// what changed, at the cost of what changed.
template<typename T>
class KeyedListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    const QList<T> &values() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

    // The row of the first value with the key, or -1.
    int rowOf(const QString &key) const
    {
        for (int i = 0; i < m_keys.size(); ++i)
            if (m_keys.at(i) == key)
                return i;
        return -1;
    }

    void sync(const QList<T> &next)
    {
        const QStringList nextKeys = uniqueKeys(next);
        const int before = int(m_rows.size());

        // Removals: the rows whose key is not in the new list, in runs from the end.
        QHash<QString, int> wanted;
        wanted.reserve(nextKeys.size());
        for (int i = 0; i < nextKeys.size(); ++i)
            wanted.insert(nextKeys.at(i), i);
        for (int row = int(m_rows.size()) - 1; row >= 0;) {
            if (wanted.contains(m_keys.at(row))) {
                --row;
                continue;
            }
            int first = row;
            while (first > 0 && !wanted.contains(m_keys.at(first - 1)))
                --first;
            beginRemoveRows(QModelIndex(), first, row);
            m_rows.remove(first, row - first + 1);
            m_keys.remove(first, row - first + 1);
            endRemoveRows();
            row = first - 1;
        }

        // Every key still here is in the new list; the others are inserted.
        const QSet<QString> present(m_keys.cbegin(), m_keys.cend());

        // Walk the new list: keep, move into place, or insert; then compare values.
        for (int i = 0; i < nextKeys.size(); ++i) {
            const QString &key = nextKeys.at(i);
            if (i < m_keys.size() && m_keys.at(i) == key) {
                updateRow(i, next.at(i));
                continue;
            }
            int from = -1;
            for (int j = i + 1; j < m_keys.size(); ++j) {
                if (m_keys.at(j) == key) {
                    from = j;
                    break;
                }
            }
            if (from >= 0) {
                beginMoveRows(QModelIndex(), from, from, QModelIndex(), i);
                m_rows.move(from, i);
                m_keys.move(from, i);
                endMoveRows();
                updateRow(i, next.at(i));
                continue;
            }
            // A run of new keys goes in with one insert.
            int last = i;
            while (last + 1 < nextKeys.size() && !present.contains(nextKeys.at(last + 1)))
                ++last;
            beginInsertRows(QModelIndex(), i, last);
            for (int k = i; k <= last; ++k) {
                m_rows.insert(k, next.at(k));
                m_keys.insert(k, nextKeys.at(k));
            }
            endInsertRows();
            i = last;
        }
        // Equal value by value: keep the caller's list instead of a second one.
        m_rows = next;
        if (before != int(m_rows.size()))
            rowCountChanged();
    }

protected:
    virtual QString keyOf(const T &value) const = 0;
    // Called when the row count changed after a sync.
    virtual void rowCountChanged() { }

    // Inserts the values before the row; their keys must not be in the model.
    void insertValues(int row, const QList<T> &values)
    {
        if (values.isEmpty())
            return;
        const int count = int(values.size());
        beginInsertRows(QModelIndex(), row, row + count - 1);
        // One gap, then the values into it (a gap at the front costs no move).
        m_rows.insert(row, count, T());
        m_keys.insert(row, count, QString());
        for (int i = 0; i < count; ++i) {
            m_rows[row + i] = values.at(i);
            m_keys[row + i] = keyOf(values.at(i));
        }
        endInsertRows();
        rowCountChanged();
    }
    void removeValues(int first, int last)
    {
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.remove(first, last - first + 1);
        m_keys.remove(first, last - first + 1);
        endRemoveRows();
        rowCountChanged();
    }
    // A new value for the row, with the same key.
    void replaceValue(int row, const T &value) { updateRow(row, value); }

    const T *valueAt(const QModelIndex &index) const
    {
        if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
            return nullptr;
        return &m_rows.at(index.row());
    }

private:
    QStringList uniqueKeys(const QList<T> &list) const
    {
        QStringList keys;
        keys.reserve(list.size());
        QHash<QString, int> seen;
        for (const T &value : list) {
            const QString key = keyOf(value);
            int &n = seen[key];
            keys.append(n == 0 ? key : key + QLatin1Char('#') + QString::number(n));
            ++n;
        }
        return keys;
    }

    void updateRow(int row, const T &value)
    {
        if (m_rows.at(row) == value)
            return;
        m_rows[row] = value;
        const QModelIndex at = index(row);
        emit dataChanged(at, at);
    }

    QList<T> m_rows;
    QStringList m_keys;
};
