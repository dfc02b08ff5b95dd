#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Who viewed an item and who reacted to it, as its owner sees them (the
// first page only). Texts and media addresses read as in Story.h.

// A member in an activity list.
class StoryActivityUser
{
    Q_GADGET
    QML_VALUE_TYPE(storyActivityUser)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString userFullname READ userFullname CONSTANT)
    Q_PROPERTY(QString photo READ photo CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)

public:
    StoryActivityUser() = default;
    static StoryActivityUser fromJson(const QJsonObject &json);

    const QString &userName() const { return m_userName; }
    const QString &userFullname() const { return m_userFullname; }
    const QString &photo() const { return m_photo; }
    const QString &displayName() const { return m_displayName; }

    bool operator==(const StoryActivityUser &) const = default;

private:
    QString m_userName;
    QString m_userFullname;
    QString m_photo;
    QString m_displayName;
};

// One reaction to an item.
class StoryReactionEntry
{
    Q_GADGET
    QML_VALUE_TYPE(storyReactionEntry)
    Q_PROPERTY(QString reaction READ reaction CONSTANT)
    Q_PROPERTY(QString timeAgo READ timeAgo CONSTANT)
    Q_PROPERTY(StoryActivityUser user READ user CONSTANT)

public:
    StoryReactionEntry() = default;
    // JsonTypeError when "user" is present and not an object.
    static StoryReactionEntry fromJson(const QJsonObject &json);

    // The reaction type's key.
    const QString &reaction() const { return m_reaction; }
    // "time_ago", else "created_at_ago".
    const QString &timeAgo() const { return m_timeAgo; }
    const StoryActivityUser &user() const { return m_user; }

    bool operator==(const StoryReactionEntry &) const = default;

private:
    QString m_reaction;
    QString m_timeAgo;
    StoryActivityUser m_user;
};

// One view of an item.
class StoryViewEntry
{
    Q_GADGET
    QML_VALUE_TYPE(storyViewEntry)
    Q_PROPERTY(QString timeAgo READ timeAgo CONSTANT)
    Q_PROPERTY(StoryActivityUser user READ user CONSTANT)

public:
    StoryViewEntry() = default;
    // JsonTypeError when "user" is present and not an object.
    static StoryViewEntry fromJson(const QJsonObject &json);

    // "time_ago", else "viewed_at_ago".
    const QString &timeAgo() const { return m_timeAgo; }
    const StoryActivityUser &user() const { return m_user; }

    bool operator==(const StoryViewEntry &) const = default;

private:
    QString m_timeAgo;
    StoryActivityUser m_user;
};

// The reactions of an item: "items", malformed entries skipped; a present
// "items" that is not a list raises JsonTypeError.
class StoryReactionsPage
{
public:
    static StoryReactionsPage fromJson(const QJsonObject &json);
    const QList<StoryReactionEntry> &items() const { return m_items; }

private:
    QList<StoryReactionEntry> m_items;
};

// The viewers of an item, read like the reactions.
class StoryViewersPage
{
public:
    static StoryViewersPage fromJson(const QJsonObject &json);
    const QList<StoryViewEntry> &items() const { return m_items; }

private:
    QList<StoryViewEntry> m_items;
};
