#pragma once

#include "chat/state/StoryStripSource.h"
#include "core/KeyedListModel.h"
#include "stories/Story.h"

#include <QtQml/qqmlregistration.h>

// The strip's stories, one row per story in the loaded order. Rows change
// one by one (a reload keeps the rows of stories that stay). The roles are
// the strip's (StoryStripSource::Role) and the story itself.
class StoryListModel : public KeyedListModel<Story>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the stories state.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        StoryRole = StoryStripSource::UnviewedRole + 1, // the Story value
    };

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The member the own and unviewed roles are for.
    void setCurrentUserId(const QString &userId);

signals:
    void countChanged();

protected:
    // The story's id, else its number, else its owner.
    QString keyOf(const Story &story) const override;
    void rowCountChanged() override { emit countChanged(); }

private:
    QString m_userId;
};
