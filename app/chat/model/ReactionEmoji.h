#pragma once

#include <QString>

// The emoji of a reaction key (trimmed, any case): love, haha, yay, wow, sad,
// angry; every other key, the empty one and "like" included, is a thumbs up.
// Message reactions and story reactions share this one table.
QString reactionEmoji(const QString &key);
