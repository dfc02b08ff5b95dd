#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The stories values, immutable once read. Texts read a key's text form (the
// number 12 reads "12"); "A, else B" consults B only when A is absent or
// null; media addresses are made absolute against the site origin, and an
// address whose scheme is not http or https reads as absent (""). A key of
// the wrong kind where an object or a list is required raises JsonTypeError;
// the list that holds the entry logs it and skips it.

// The author of a story.
class StoryAuthor
{
    Q_GADGET
    QML_VALUE_TYPE(storyAuthor)
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString userFullname READ userFullname CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString photo READ photo CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)

public:
    StoryAuthor() = default;
    static StoryAuthor fromJson(const QJsonObject &json);

    const QString &userId() const { return m_userId; }
    const QString &userName() const { return m_userName; }
    const QString &userFullname() const { return m_userFullname; }
    const QString &name() const { return m_name; }
    const QString &photo() const { return m_photo; }
    // The first not blank of "display_name", the full name and the name
    // (trimmed); else the user name as stored, possibly "".
    QString displayName() const;
    // "display_name" as sent.
    const QString &displayNameField() const { return m_displayName; }

    bool operator==(const StoryAuthor &) const = default;

private:
    QString m_userId;
    QString m_userName;
    QString m_userFullname;
    QString m_name;
    QString m_photo;
    QString m_displayName;
};

// One media item of a story. The pair of story id and story media id names
// the item in every per-item request; an item with either at 0 or below is
// never viewed, reacted to or replied to.
class StoryItem
{
    Q_GADGET
    QML_VALUE_TYPE(storyItem)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(qint64 storyId READ storyId CONSTANT)
    Q_PROPERTY(qint64 storyMediaId READ storyMediaId CONSTANT)
    Q_PROPERTY(QString ownerUserId READ ownerUserId CONSTANT)
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString mediaType READ mediaType CONSTANT)
    Q_PROPERTY(QString mimeType READ mimeType CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString timeAgo READ timeAgo CONSTANT)
    Q_PROPERTY(qint64 viewsCount READ viewsCount CONSTANT)
    Q_PROPERTY(qint64 reactionsCount READ reactionsCount CONSTANT)
    Q_PROPERTY(bool viewerHasViewed READ viewerHasViewed CONSTANT)
    Q_PROPERTY(QString currentUserReaction READ currentUserReactionText CONSTANT)
    Q_PROPERTY(bool hasNativeStory READ hasNativeStory CONSTANT)
    Q_PROPERTY(QVariantMap nativeStory READ nativeStoryMap CONSTANT)
    Q_PROPERTY(QString mediaUrl READ mediaUrl CONSTANT)
    Q_PROPERTY(QString posterUrl READ posterUrl CONSTANT)
    Q_PROPERTY(bool isVideo READ isVideo CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)

public:
    // The changes a copy may carry; each one left unset keeps the old value
    // (so a copy never takes the reaction away).
    struct Changes
    {
        std::optional<qint64> reactionsCount;
        std::optional<bool> viewerHasViewed;
        std::optional<QString> currentUserReaction;
        std::optional<qint64> viewsCount;
    };

    StoryItem() = default;
    static StoryItem fromJson(const QJsonObject &json);
    StoryItem copyWith(const Changes &changes) const;

    const QString &id() const { return m_id; }
    qint64 storyId() const { return m_storyId; }
    qint64 storyMediaId() const { return m_storyMediaId; }
    const QString &ownerUserId() const { return m_ownerUserId; }
    const QString &type() const { return m_type; }
    const QString &mediaType() const { return m_mediaType; }
    const QString &mimeType() const { return m_mimeType; }
    const QString &src() const { return m_src; }
    const QString &url() const { return m_url; }
    const QString &preview() const { return m_preview; }
    const QString &previewUrl() const { return m_previewUrl; }
    const QString &text() const { return m_text; }
    const QString &time() const { return m_time; }
    const QString &timeAgo() const { return m_timeAgo; }
    const QString &length() const { return m_length; }
    qint64 viewsCount() const { return m_viewsCount; }
    qint64 reactionsCount() const { return m_reactionsCount; }
    bool viewerHasViewed() const { return m_viewerHasViewed; }
    const std::optional<QString> &currentUserReaction() const { return m_currentUserReaction; }
    QString currentUserReactionText() const { return m_currentUserReaction.value_or(QString()); }
    // The layered story document of the item, carried unchanged.
    const std::optional<QJsonObject> &nativeStory() const { return m_nativeStory; }
    bool hasNativeStory() const { return m_nativeStory.has_value(); }
    QVariantMap nativeStoryMap() const;

    // Both ids are above 0: the item can be viewed, reacted to and replied to.
    bool isAddressable() const { return m_storyId > 0 && m_storyMediaId > 0; }

    // The first not blank (trimmed) of the URL, the source and the preview
    // URL; else the preview as stored (possibly "").
    QString mediaUrl() const;
    // The first not blank (trimmed) of the preview URL and the preview; else
    // the media URL. A video's poster is never its media URL: without a
    // preview of its own it has none ("").
    QString posterUrl() const;
    // The type or the media type is "video", or the MIME type starts with
    // "video/" (any case, not trimmed).
    bool isVideo() const;
    // "3 hours ago  2 views": the trimmed time text and the views count,
    // each only when there is one, joined by two blanks.
    QString subtitle() const;

    bool operator==(const StoryItem &) const = default;

private:
    QString m_id;
    qint64 m_storyId = 0;
    qint64 m_storyMediaId = 0;
    QString m_ownerUserId;
    QString m_type;
    QString m_mediaType;
    QString m_mimeType;
    QString m_src;
    QString m_url;
    QString m_preview;
    QString m_previewUrl;
    QString m_text;
    QString m_time;
    QString m_timeAgo;
    QString m_length;
    qint64 m_viewsCount = 0;
    qint64 m_reactionsCount = 0;
    bool m_viewerHasViewed = false;
    std::optional<QString> m_currentUserReaction;
    std::optional<QJsonObject> m_nativeStory;
};

// One member's story in the strip, with its items in the server's order.
class Story
{
    Q_GADGET
    QML_VALUE_TYPE(story)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(qint64 storyId READ storyId CONSTANT)
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(QString ownerUserId READ ownerUserId CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString photo READ photo CONSTANT)
    Q_PROPERTY(StoryAuthor author READ author CONSTANT)
    Q_PROPERTY(QVariantList items READ itemList CONSTANT)
    Q_PROPERTY(qint64 viewsCount READ viewsCount CONSTANT)
    Q_PROPERTY(qint64 lastUpdated READ lastUpdated CONSTANT)
    Q_PROPERTY(QString ownerId READ ownerId CONSTANT)
    Q_PROPERTY(QString avatarUrl READ avatarUrl CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)

public:
    Story() = default;
    // JsonTypeError when "author" is present and not an object, or "items"
    // is present and not a list.
    static Story fromJson(const QJsonObject &json);
    // A copy with these items, and the views count when given.
    Story copyWith(QList<StoryItem> items, std::optional<qint64> viewsCount = std::nullopt) const;

    const QString &id() const { return m_id; }
    qint64 storyId() const { return m_storyId; }
    const QString &userId() const { return m_userId; }
    const QString &ownerUserId() const { return m_ownerUserId; }
    const QString &name() const { return m_name; }
    const QString &photo() const { return m_photo; }
    const StoryAuthor &author() const { return m_author; }
    const QList<StoryItem> &items() const { return m_items; }
    QVariantList itemList() const;
    qint64 viewsCount() const { return m_viewsCount; }
    qint64 lastUpdated() const { return m_lastUpdated; }

    // The owner's id: "owner_user_id" when not blank (as stored), else
    // "user_id" when not blank, else the author's user id as stored.
    QString ownerId() const;
    // The trimmed id is not empty and equals the owner's id (exactly).
    bool isOwnedBy(const QString &userId) const;
    // Not the member's own story, and an item the member has not seen.
    bool hasUnviewedFor(const QString &userId) const;
    // The author's photo (trimmed) when not blank, else the story's photo.
    QString avatarUrl() const;
    // The author's display name (trimmed) when not empty, else the story's
    // name when not blank, else "Story".
    QString displayName() const;

    bool operator==(const Story &) const = default;

private:
    QString m_id;
    qint64 m_storyId = 0;
    QString m_userId;
    QString m_ownerUserId;
    QString m_name;
    QString m_photo;
    StoryAuthor m_author;
    QList<StoryItem> m_items;
    qint64 m_viewsCount = 0;
    qint64 m_lastUpdated = 0;
};
