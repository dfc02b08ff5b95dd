#pragma once

#include <QString>

// The kind of file a simple story is made of.
enum class StoryComposerMediaType { image, video };

// The file picked for a simple story.
class StoryComposerMedia
{
public:
    StoryComposerMedia(QString path, StoryComposerMediaType type) : m_path(std::move(path)), m_type(type) { }

    const QString &path() const { return m_path; }
    StoryComposerMediaType type() const { return m_type; }
    bool isVideo() const { return m_type == StoryComposerMediaType::video; }
    // The last component of the path.
    QString fileName() const;

    bool operator==(const StoryComposerMedia &) const = default;

private:
    QString m_path;
    StoryComposerMediaType m_type;
};
