/*
 * Serves a stories strip from memory, so that a test decides what the strip holds and can read
 * back what was asked of it. The rows reach a view through a list model that the strip owns, while
 * the flags are plain fields that the overrides return as they stand. show() sets the flags, then
 * swaps the rows, then emits changed(), so code that reacts to the model's own signals or to
 * changed() already reads the new flags. The actions just raise counters or note a row and leave
 * the rows and flags alone.
 */
#pragma once

#include "chat/state/StoryStripSource.h"

#include <QAbstractListModel>

// A stories strip the test sets as it likes: its rows, its flags, and the
// actions it was asked for.
class FakeStoryStrip : public StoryStripSource
{
public:
    struct Row
    {
        QString displayName;
        QString avatarUrl;
        bool own = false;
        bool unviewed = false;
    };

    class Rows : public QAbstractListModel
    {
    public:
        using QAbstractListModel::QAbstractListModel;
        QList<Row> rows;
        int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
        QVariant data(const QModelIndex &index, int role) const override
        {
            // An index kept from before set() can point past the new end; without the size check
            // rows.at() would be out of range.
            if (!index.isValid() || index.row() >= rows.size())
                return {};
            const Row &row = rows.at(index.row());
            switch (role) {
            case DisplayNameRole:
                return row.displayName;
            case AvatarUrlRole:
                return row.avatarUrl;
            case OwnRole:
                return row.own;
            case UnviewedRole:
                return row.unviewed;
            default:
                return {};
            }
        }
        QHash<int, QByteArray> roleNames() const override { return StoryStripSource::roleNames(); }
        void set(QList<Row> next)
        {
            // The last row is size - 1, which is -1 for an empty list and no valid range. Going
            // from two rows to three removes 0..1 and then inserts 0..2.
            if (!rows.isEmpty()) {
                beginRemoveRows({}, 0, int(rows.size()) - 1);
                rows.clear();
                endRemoveRows();
            }
            if (!next.isEmpty()) {
                beginInsertRows({}, 0, int(next.size()) - 1);
                rows = std::move(next);
                endInsertRows();
            }
        }
    };

    bool mine = false;
    bool busy = false;
    std::optional<QString> failure;
    int loads = 0;
    int resets = 0;
    int storiesOpened = 0;
    int composerOpened = 0;
    QList<int> viewerRows;

    FakeStoryStrip() : m_rows(new Rows(this)) { }

    QAbstractItemModel *model() const override { return m_rows; }
    bool hasMyStory() const override { return mine; }
    bool loading() const override { return busy; }
    std::optional<QString> error() const override { return failure; }
    QCoro::Task<void> load(bool) override
    {
        // QCoro tasks start when called, so the count rises even if nobody awaits the task.
        ++loads;
        co_return;
    }
    void reset() override { ++resets; }
    void openStories() override { ++storiesOpened; }
    void openComposer() override { ++composerOpened; }
    void openViewer(int row) override { viewerRows.append(row); }

    // Changes the flags and rows and tells the workspace.
    void show(QList<Row> rows, bool loading, std::optional<QString> error, bool hasMine)
    {
        busy = loading;
        failure = std::move(error);
        mine = hasMine;
        m_rows->set(std::move(rows));
        emit changed();
    }

private:
    Rows *m_rows;
};
