#pragma once

#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The author of the story a message points at.
class StoryReferenceAuthor
{
    Q_GADGET
    QML_VALUE_TYPE(storyReferenceAuthor)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString userFullname READ userFullname CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)

public:
    StoryReferenceAuthor() = default;
    static StoryReferenceAuthor fromJson(const QJsonObject &json);

    const QString &userName() const { return m_userName; }
    const QString &userFullname() const { return m_userFullname; }
    const QString &displayName() const { return m_displayName; }

    bool operator==(const StoryReferenceAuthor &) const = default;

private:
    QString m_userName;
    QString m_userFullname;
    QString m_displayName;
};

// The media of the story a message points at (addresses as sent).
class StoryReferenceMedia
{
    Q_GADGET
    QML_VALUE_TYPE(storyReferenceMedia)
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString src READ src CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(QString preview READ preview CONSTANT)
    Q_PROPERTY(QString previewUrl READ previewUrl CONSTANT)
    Q_PROPERTY(QString mimeType READ mimeType CONSTANT)

public:
    StoryReferenceMedia() = default;
    // Addresses other than http or https read as empty.
    StoryReferenceMedia(QString type, const QString &src, const QString &url, const QString &preview,
        const QString &previewUrl, QString mimeType);
    static StoryReferenceMedia fromJson(const QJsonObject &json);

    const QString &type() const { return m_type; }
    const QString &src() const { return m_src; }
    const QString &url() const { return m_url; }
    const QString &preview() const { return m_preview; }
    const QString &previewUrl() const { return m_previewUrl; }
    const QString &mimeType() const { return m_mimeType; }

    bool operator==(const StoryReferenceMedia &) const = default;

private:
    QString m_type;
    QString m_src;
    QString m_url;
    QString m_preview;
    QString m_previewUrl;
    QString m_mimeType;
};

// The story a message points at.
class StoryReference
{
    Q_GADGET
    QML_VALUE_TYPE(storyReference)
    Q_PROPERTY(StoryReferenceAuthor author READ author CONSTANT)
    Q_PROPERTY(StoryReferenceMedia media READ media CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    StoryReference() = default;
    StoryReference(StoryReferenceAuthor author, StoryReferenceMedia media, QString text)
        : m_author(std::move(author)), m_media(std::move(media)), m_text(std::move(text))
    { }
    // "author" or "media" present but not an object raises JsonTypeError.
    static StoryReference fromJson(const QJsonObject &json);

    const StoryReferenceAuthor &author() const { return m_author; }
    const StoryReferenceMedia &media() const { return m_media; }
    const QString &text() const { return m_text; }

    bool operator==(const StoryReference &) const = default;

private:
    StoryReferenceAuthor m_author;
    StoryReferenceMedia m_media;
    QString m_text;
};

// A story reaction or story reply carried by a message.
class StoryMessageAction
{
    Q_GADGET
    QML_VALUE_TYPE(storyMessageAction)
    Q_PROPERTY(QString actionType READ actionType CONSTANT)
    Q_PROPERTY(QString reaction READ reactionText CONSTANT)
    Q_PROPERTY(StoryReference story READ story CONSTANT)
    Q_PROPERTY(bool isStoryReaction READ isStoryReaction CONSTANT)

public:
    StoryMessageAction() = default;
    StoryMessageAction(QString actionType, std::optional<QString> reaction, StoryReference story);

    // A "story_action" object.
    static StoryMessageAction fromJson(const QJsonObject &json);
    // The action of a whole message: its "story_action" object, else derived
    // from its flat story keys; nothing when the message carries none.
    static std::optional<StoryMessageAction> fromMessageJson(const QJsonObject &message);

    const QString &actionType() const { return m_actionType; }
    const std::optional<QString> &reaction() const { return m_reaction; }
    QString reactionText() const { return m_reaction.value_or(QString()); }
    const StoryReference &story() const { return m_story; }
    bool isStoryReaction() const;

    bool operator==(const StoryMessageAction &) const = default;

private:
    QString m_actionType;
    std::optional<QString> m_reaction;
    StoryReference m_story;
};

// The story reaction of a map: the first non-blank of "story_reaction",
// "reaction", "reaction_type", "action_reaction".
std::optional<QString> storyReactionOf(const QJsonObject &json);

// "Reacted ❤️ to a story", "Replied to a story: hi", "Replied to a story".
QString storyActionLabel(const StoryMessageAction &action, const QString &text);
QString storyReactionEmoji(const StoryMessageAction &action);
