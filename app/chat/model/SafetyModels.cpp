/*
 * Reads blocked accounts and report reasons from JSON and shapes them for display. Blocked
 * accounts arrive in pages, which mergeBlockedUsers() joins into one list by user id. Report
 * reasons form a tree that is filtered while it is read, sorted at the top level, and then
 * flattened into indented choices.
 */
#include "chat/model/SafetyModels.h"

#include "chat/model/JsonRead.h"

#include <QHash>

#include <algorithm>

using namespace JsonRead;

BlockedUser BlockedUser::fromJson(const QJsonObject &json)
{
    BlockedUser user;
    user.m_userId = text(json, u"user_id");
    user.m_username = text(json, u"user_name");
    const QString display = text(json, u"display_name");
    // The display name is tested trimmed but stored as it came. Trimming the joined name removes
    // the stray blank when one half is empty: "" and "Lee" give "Lee".
    if (!display.trimmed().isEmpty())
        user.m_displayName = display;
    else
        user.m_displayName = (text(json, u"user_firstname") + u' ' + text(json, u"user_lastname")).trimmed();
    user.m_picture = safeAddressText(text(json, u"user_picture"));
    return user;
}

QString BlockedUser::displayLabel() const
{
    const QString display = m_displayName.trimmed();
    if (!display.isEmpty())
        return display;
    if (!m_username.trimmed().isEmpty())
        return m_username;
    return QStringLiteral("Unknown user");
}

BlockedUsersPage BlockedUsersPage::fromJson(const QJsonObject &data)
{
    BlockedUsersPage page;
    const QJsonValue items = data.value(u"items");
    if (items.isArray()) {
        for (const QJsonValue &entry : items.toArray())
            if (entry.isObject())
                page.m_items.append(BlockedUser::fromJson(entry.toObject()));
    }
    const QJsonValue next = data.value(u"next_offset");
    if (isPresent(next))
        page.m_nextOffset = parseDecimalInteger(textForm(next));
    // A next offset alone is enough for another page: "has_more" false with "next_offset" "20"
    // still gives true. The offset must therefore be read first.
    page.m_hasMore = parseLooseBool(data.value(u"has_more")) || page.m_nextOffset.has_value();
    return page;
}

QList<BlockedUser> mergeBlockedUsers(QList<BlockedUser> list, const QList<BlockedUser> &page)
{
    // Maps a user id to its index in the list. It is kept up to date while appending, so an id
    // repeated within the page finds its own earlier entry.
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < list.size(); ++i)
        at.insert(list.at(i).userId(), i);
    for (const BlockedUser &user : page) {
        const auto found = at.constFind(user.userId());
        if (found != at.constEnd()) {
            list[*found] = user;
            continue;
        }
        // Must run before the append, while the size is still the index the new entry will get.
        at.insert(user.userId(), list.size());
        list.append(user);
    }
    return list;
}

namespace {

QJsonValue firstPresentOf(const QJsonObject &json, QStringView key, QStringView fallback)
{
    // The choice depends on presence alone: when the first key is present its value is used,
    // whatever it holds, and the fallback is not looked at.
    const QJsonValue value = json.value(key);
    return isPresent(value) ? value : json.value(fallback);
}

QList<ReportCategory> keptCategories(const QJsonArray &array)
{
    QList<ReportCategory> out;
    for (const QJsonValue &entry : array) {
        if (!entry.isObject())
            continue;
        // Calls back into fromJson(), which filters its children through this same function, so
        // each level is filtered on the way up. A category that fails keep() takes its whole
        // subtree with it.
        ReportCategory category = ReportCategory::fromJson(entry.toObject());
        if (category.keep())
            out.append(std::move(category));
    }
    return out;
}

void flattenInto(QList<ReportChoice> &out, const QList<ReportCategory> &categories, int depth)
{
    for (const ReportCategory &category : categories) {
        // The parent is added before the recursion, which places it directly above its children.
        // At depth 2 a name gets four blanks in front.
        out.append({category, QString(depth * 2, u' ') + category.name().trimmed()});
        flattenInto(out, category.subCategories(), depth + 1);
    }
}

} // namespace

ReportCategory ReportCategory::fromJson(const QJsonObject &json)
{
    ReportCategory category;
    // The default of 0 fails keep(), so a category without an id is dropped by the caller.
    category.m_id = integerOf(firstPresentOf(json, u"category_id", u"id"), 0);
    category.m_name = textForm(firstPresentOf(json, u"category_name", u"name"));
    category.m_description = textForm(firstPresentOf(json, u"category_description", u"description"));
    category.m_order = integer(json, u"category_order", 0);
    category.m_subCategories = keptCategories(listValue(json, u"sub_categories"));
    return category;
}

QList<ReportCategory> ReportCategory::listFromData(const QJsonValue &data)
{
    const QJsonObject object = requiredObjectOf(data, "data");
    QList<ReportCategory> categories = keptCategories(listValue(object, u"items"));
    // Only the top level is sorted; children stay in the order they were read.
    std::stable_sort(categories.begin(), categories.end(),
        [](const ReportCategory &a, const ReportCategory &b) { return a.order() < b.order(); });
    return categories;
}

bool ReportCategory::keep() const
{
    return m_id > 0 && !m_name.trimmed().isEmpty();
}

QList<ReportChoice> flattenReportCategories(const QList<ReportCategory> &categories)
{
    QList<ReportChoice> out;
    flattenInto(out, categories, 0);
    return out;
}
