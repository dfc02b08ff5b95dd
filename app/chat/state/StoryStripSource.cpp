/*
 * Maps the strip's roles to the names its tiles bind to.
 */
#include "chat/state/StoryStripSource.h"

QHash<int, QByteArray> StoryStripSource::roleNames()
{
    return {
        {DisplayNameRole, "displayName"},
        {AvatarUrlRole, "avatarUrl"},
        {OwnRole, "own"},
        {UnviewedRole, "unviewed"},
    };
}
