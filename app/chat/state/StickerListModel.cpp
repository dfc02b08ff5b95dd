/*
 * Serves the sticker catalog to QML as two list models, one of stickers and one of packs. Both
 * read the row's value through the base's valueAt, which gives null when there is none, and answer
 * an empty QVariant for that or an unknown role. The names in roleNames are what a delegate binds
 * to.
 */
#include "chat/state/StickerListModel.h"

QVariant StickerListModel::data(const QModelIndex &index, int role) const
{
    const ChatSticker *s = valueAt(index);
    if (!s)
        return {};
    switch (role) {
    case StickerRole:
        return QVariant::fromValue(*s);
    case Qt::DisplayRole:
    case TitleRole:
        return s->title();
    case PackSlugRole:
        return s->packSlug();
    case PictureRole:
        // The tile shows the preview, else the sticker itself.
        return s->preview().isEmpty() ? s->image() : s->preview();
    default:
        return {};
    }
}

QHash<int, QByteArray> StickerListModel::roleNames() const
{
    return {{StickerRole, "sticker"}, {TitleRole, "title"}, {PackSlugRole, "packSlug"}, {PictureRole, "picture"}};
}

// Returns a copy, so the caller can keep the sticker after the list changes.
ChatSticker StickerListModel::at(int row) const
{
    const ChatSticker *s = valueAt(index(row));
    return s ? *s : ChatSticker();
}

// A sticker without an id is known by its picture address, so two such stickers with the same
// image share a key.
QString StickerListModel::keyOf(const ChatSticker &value) const
{
    return value.id() ? QString::number(*value.id()) : value.image();
}

QVariant StickerPackListModel::data(const QModelIndex &index, int role) const
{
    const StickerPack *p = valueAt(index);
    if (!p)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return p->title();
    case SlugRole:
        return p->slug();
    case PreviewRole:
        return p->preview();
    default:
        return {};
    }
}

QHash<int, QByteArray> StickerPackListModel::roleNames() const
{
    return {{TitleRole, "title"}, {SlugRole, "slug"}, {PreviewRole, "preview"}};
}
