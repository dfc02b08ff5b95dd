/*
 * Extracts the bare file name from the picked path, for example "a.png" from "/tmp/a.png".
 */
#include "stories/StoryComposerMedia.h"

#include <QFileInfo>

QString StoryComposerMedia::fileName() const
{
    return QFileInfo(m_path).fileName();
}
