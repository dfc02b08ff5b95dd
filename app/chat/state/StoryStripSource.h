#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// The stories strip as the workspace uses it: the loaded stories as a list
// model, three flags, the loads and the strip's three actions. The stories
// subsystem implements it; the workspace state exposes it to the views, so
// the strip binds without knowing that subsystem.
class StoryStripSource : public QObject
{
    Q_OBJECT

public:
    // The model's roles: one row per story, in the loaded order.
    enum Role {
        DisplayNameRole = Qt::UserRole + 1, // the author's shown name
        AvatarUrlRole, // the author's (or the story's) picture
        OwnRole, // the signed-in member's own story
        UnviewedRole, // the member has items of it still to see
    };
    // "displayName", "avatarUrl", "own", "unviewed".
    static QHash<int, QByteArray> roleNames();

    using QObject::QObject;

    virtual QAbstractItemModel *model() const = 0;
    // Whether the member has a story of their own (the own tile's ring).
    virtual bool hasMyStory() const = 0;
    virtual bool loading() const = 0;
    // The last load's failure text; none after a successful load.
    virtual std::optional<QString> error() const = 0;

    // Loads the strip (silent: without the loading mark); failures stay
    // inside, in error().
    virtual QCoro::Task<void> load(bool silent) = 0;
    // Empties the list and clears the flags; a new session's load follows.
    virtual void reset() = 0;
    // View all: the viewer on the first unviewed story (else the first), the
    // composer when there are none, a reload after a failed load.
    virtual void openStories() = 0;
    // The own tile: the composer.
    virtual void openComposer() = 0;
    // A ring tile: the viewer on the story of that row.
    virtual void openViewer(int row) = 0;

signals:
    // hasMyStory, loading or error changed (rows change through the model).
    void changed();
};
