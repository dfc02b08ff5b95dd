/*
 * Turns the sticker answer into a catalog of stickers and packs. StickerCatalog::fromJson reads
 * both lists, drops entries that cannot be shown or addressed, and derives the packs from the kept
 * stickers when no listed pack is left. That fallback has to run last, because it works on the
 * filtered stickers.
 */
#include "chat/model/Stickers.h"

#include "chat/model/JsonRead.h"

#include <QHash>

using namespace JsonRead;

ChatSticker ChatSticker::fromJson(const QJsonObject &json)
{
    ChatSticker sticker;
    sticker.m_id = optionalInteger(json, u"id");
    sticker.m_title = text(json, u"title");
    sticker.m_packName = text(json, u"pack_name");
    sticker.m_packSlug = text(json, u"pack_slug");
    sticker.m_image = mediaUrl(json.value(u"image")).value_or(QString());
    const std::optional<QString> preview = mediaUrl(json.value(u"preview"));
    // A preview that is missing, unreadable or empty falls back to the image, so m_image has to be
    // set first.
    sticker.m_preview = preview && !preview->isEmpty() ? *preview : sticker.m_image;
    return sticker;
}

StickerPack::StickerPack(QString title, QString slug, QString preview)
    : m_title(std::move(title)), m_slug(std::move(slug)), m_preview(std::move(preview))
{ }

StickerPack StickerPack::fromJson(const QJsonObject &json)
{
    QString title = QStringLiteral("Stickers");
    for (const QStringView key : {u"title", u"pack_name", u"pack_slug"}) {
        // The first present key wins even if its text is empty; the later keys are then not tried.
        if (isPresent(json.value(key))) {
            title = text(json, key);
            break;
        }
    }
    return StickerPack(title, text(json, u"pack_slug"), mediaUrl(json.value(u"preview")).value_or(QString()));
}

StickerCatalog StickerCatalog::fromJson(const QJsonObject &data)
{
    StickerCatalog catalog;
    for (ChatSticker &sticker : readEntries<ChatSticker>(data, u"items", &ChatSticker::fromJson)) {
        // Without an image there is nothing to show, so the sticker does not count for a derived
        // pack either.
        if (!sticker.image().trimmed().isEmpty())
            catalog.m_stickers.append(std::move(sticker));
    }
    for (StickerPack &pack : readEntries<StickerPack>(data, u"pack_summaries", &StickerPack::fromJson)) {
        if (!pack.slug().trimmed().isEmpty())
            catalog.m_packs.append(std::move(pack));
    }
    // Also reached when the server listed packs but none had a slug.
    if (catalog.m_packs.isEmpty() && !catalog.m_stickers.isEmpty()) {
        // One pack per pack slug (the empty slug too), in first-seen order.
        QHash<QString, bool> seen;
        // Stickers with slugs a, b, a give the packs a and b, each named and pictured by its first
        // sticker.
        for (const ChatSticker &sticker : std::as_const(catalog.m_stickers)) {
            if (seen.contains(sticker.packSlug()))
                continue;
            seen.insert(sticker.packSlug(), true);
            catalog.m_packs.append(StickerPack(sticker.packName(), sticker.packSlug(), sticker.preview()));
        }
    }
    return catalog;
}
