/*
 * Reads the reaction types a server answer lists and narrows them to those a member can pick.
 * Reading keeps disabled and blank-key types; offeredReactionTypes() is the step that filters and
 * sorts.
 */
#include "chat/model/ReactionType.h"

#include "chat/model/JsonRead.h"

#include <algorithm>

using namespace JsonRead;

ReactionType ReactionType::fromJson(const QJsonObject &json)
{
    ReactionType type;
    type.m_key = text(json, u"key");
    type.m_title = text(json, u"title");
    type.m_imageUrl = safeAddress(optionalText(json, u"image_url"));
    type.m_order = optionalInteger(json, u"order");
    type.m_enabled = looseBool(json, u"enabled");
    return type;
}

QList<ReactionType> readReactionTypes(const QJsonObject &data)
{
    return readEntries<ReactionType>(data, u"items", &ReactionType::fromJson);
}

QList<ReactionType> offeredReactionTypes(const QList<ReactionType> &types)
{
    QList<ReactionType> offered;
    for (const ReactionType &type : types) {
        if (!type.key().trimmed().isEmpty() && type.enabled())
            offered.append(type);
    }
    // A stable sort is needed to keep equal orders as they came. Orders 2, none, 1 come out as 1,
    // 2, none, while an explicit 1000 lands behind the one with none.
    std::stable_sort(offered.begin(), offered.end(),
        [](const ReactionType &a, const ReactionType &b) { return a.order().value_or(999) < b.order().value_or(999); });
    return offered;
}
