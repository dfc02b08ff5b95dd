#pragma once

#include "chat/model/AppCapabilities.h"
#include "chat/model/ReactionType.h"
#include "stories/Story.h"

#include <QList>
#include <QString>

#include <QCoroTask>

class CreateStoryState;
class WorkspaceStories;

// What the story viewer is given: the story it shows for its whole life (a
// later change of the strip does not reach it), the session, the reactions
// it offers and the stories state whose actions it calls (views, reactions,
// replies, activity lists).
struct StoryViewerRequest
{
    Story story;
    QString token;
    QString currentUserId;
    QList<ReactionType> reactionTypes;
    WorkspaceStories *stories = nullptr;
};

// The stories' dialogs as the window shows them; each completes when its
// dialog has closed. The messenger window implements it; tests script it.
class StoryDialogs
{
public:
    virtual ~StoryDialogs() = default;

    // The viewer over a dimmed window (a click on the dim closes it).
    virtual QCoro::Task<void> showStoryViewer(StoryViewerRequest request) = 0;
    // Whether the program has the layered composer; without it the simple
    // create-story dialog stands in.
    virtual bool hasLayeredComposer() const = 0;
    // The layered composer (a click outside does not close it); true when
    // it published a story.
    virtual QCoro::Task<bool> showStoryComposer(QString token, AppCapabilities capabilities) = 0;
    // The simple create-story dialog over its state (a click outside does
    // not close it); true when it published.
    virtual QCoro::Task<bool> showCreateStory(CreateStoryState *state) = 0;
};
