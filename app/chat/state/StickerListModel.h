/*
 * Declares the list models for stickers and for their packs, both built on the keyed list, which
 * tells rows apart by the text keyOf returns. Views get them ready made, as QML cannot create
 * them, and follow their size through count.
 */
#pragma once

#include "chat/model/Stickers.h"
#include "core/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>

// The loaded sticker catalog's stickers, in the server's order.
class StickerListModel : public KeyedListModel<ChatSticker>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sticker list belongs to the workspace state.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // A new role needs a case in data and a name in roleNames as well, or QML cannot read it.
    enum Role {
        StickerRole = Qt::UserRole + 1,
        TitleRole,
        PackSlugRole,
        PictureRole,
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The sticker of a row (an empty one outside the list).
    Q_INVOKABLE ChatSticker at(int row) const;

signals:
    // Declared in each model, because a class template cannot carry Q_OBJECT and its signals.
    void countChanged();

protected:
    QString keyOf(const ChatSticker &value) const override;
    // Passes the base's hook on as the NOTIFY signal of count, so that bindings on count are
    // evaluated again.
    void rowCountChanged() override { emit countChanged(); }
};

// The catalog's packs, in the server's order.
class StickerPackListModel : public KeyedListModel<StickerPack>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sticker packs belong to the workspace state.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SlugRole,
        PreviewRole,
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    // The slug identifies a pack, so two packs with one slug would count as the same.
    QString keyOf(const StickerPack &value) const override { return value.slug(); }
    void rowCountChanged() override { emit countChanged(); }
};
