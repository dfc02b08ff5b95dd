#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One account on the member's blocked list.
class BlockedUser
{
    Q_GADGET
    QML_VALUE_TYPE(blockedUser)
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(QString username READ username CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString picture READ picture CONSTANT)
    Q_PROPERTY(QString displayLabel READ displayLabel CONSTANT)

public:
    BlockedUser() = default;
    // "user_id" (untrimmed), "user_name", "display_name" when not blank, else
    // "user_firstname" and "user_lastname" joined and trimmed; "user_picture".
    static BlockedUser fromJson(const QJsonObject &json);

    const QString &userId() const { return m_userId; }
    const QString &username() const { return m_username; }
    const QString &displayName() const { return m_displayName; }
    const QString &picture() const { return m_picture; }
    // The trimmed display name, else the user name, else "Unknown user".
    QString displayLabel() const;

    bool operator==(const BlockedUser &) const = default;

private:
    QString m_userId;
    QString m_username;
    QString m_displayName;
    QString m_picture;
};

// One page of the blocked list.
class BlockedUsersPage
{
public:
    // Reads the answer's "data" object. "items" of another kind reads as an
    // empty page; entries that are not objects are skipped.
    static BlockedUsersPage fromJson(const QJsonObject &data);

    const QList<BlockedUser> &items() const { return m_items; }
    std::optional<qint64> nextOffset() const { return m_nextOffset; }
    // "has_more" (loosely true), or any next offset.
    bool hasMore() const { return m_hasMore; }

private:
    QList<BlockedUser> m_items;
    std::optional<qint64> m_nextOffset;
    bool m_hasMore = false;
};

// Merges a page into the list by user id: an id already listed is replaced
// in place, new ids are appended in the page's order, and an id repeated
// within the page keeps its first position.
QList<BlockedUser> mergeBlockedUsers(QList<BlockedUser> list, const QList<BlockedUser> &page);

// A node of the site's tree of report reasons (also read by the story report).
class ReportCategory
{
    Q_GADGET
    QML_VALUE_TYPE(reportCategory)
    Q_PROPERTY(qint64 id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)

public:
    ReportCategory() = default;
    // "category_id"/"id", "category_name"/"name",
    // "category_description"/"description", "category_order",
    // "sub_categories" (children that pass keep(), in the server's order).
    // JsonTypeError when "sub_categories" is present and not an array.
    static ReportCategory fromJson(const QJsonObject &json);
    // The top-level categories of a category answer's "data" value: kept
    // categories, stably sorted by order. JsonTypeError when "data" is not an
    // object or "items" (or any "sub_categories") not an array.
    static QList<ReportCategory> listFromData(const QJsonValue &data);

    // An id above 0 and a name that is not blank.
    bool keep() const;

    qint64 id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &description() const { return m_description; }
    qint64 order() const { return m_order; }
    const QList<ReportCategory> &subCategories() const { return m_subCategories; }

    bool operator==(const ReportCategory &) const = default;

private:
    qint64 m_id = 0;
    QString m_name;
    QString m_description;
    qint64 m_order = 0;
    QList<ReportCategory> m_subCategories;
};

// One entry of a report dialog's reason list.
struct ReportChoice
{
    ReportCategory category;
    // Two blanks per level below the top, then the trimmed name.
    QString label;
    bool operator==(const ReportChoice &) const = default;
};

// The tree depth-first in pre-order: each category followed by its subtree.
QList<ReportChoice> flattenReportCategories(const QList<ReportCategory> &categories);
