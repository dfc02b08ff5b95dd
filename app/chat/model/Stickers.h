#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One sticker.
class ChatSticker
{
    Q_GADGET
    QML_VALUE_TYPE(chatSticker)
    Q_PROPERTY(qint64 id READ idValue CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString packName READ packName CONSTANT)
    Q_PROPERTY(QString packSlug READ packSlug CONSTANT)
    Q_PROPERTY(QString image READ image CONSTANT)
    Q_PROPERTY(QString preview READ preview CONSTANT)

public:
    ChatSticker() = default;
    static ChatSticker fromJson(const QJsonObject &json);

    const std::optional<qint64> &id() const { return m_id; }
    const QString &title() const { return m_title; }
    const QString &packName() const { return m_packName; }
    const QString &packSlug() const { return m_packSlug; }
    // Absolute http(s) URL; empty when the sticker has none.
    const QString &image() const { return m_image; }
    // The preview URL, else the image.
    const QString &preview() const { return m_preview; }

    qint64 idValue() const { return m_id.value_or(0); }

    bool operator==(const ChatSticker &) const = default;

private:
    std::optional<qint64> m_id;
    QString m_title;
    QString m_packName;
    QString m_packSlug;
    QString m_image;
    QString m_preview;
};

// One sticker pack.
class StickerPack
{
    Q_GADGET
    QML_VALUE_TYPE(stickerPack)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString slug READ slug CONSTANT)
    Q_PROPERTY(QString preview READ preview CONSTANT)

public:
    StickerPack() = default;
    StickerPack(QString title, QString slug, QString preview);
    // One pack summary; titled by "title", "pack_name", "pack_slug", else
    // "Stickers".
    static StickerPack fromJson(const QJsonObject &json);

    const QString &title() const { return m_title; }
    const QString &slug() const { return m_slug; }
    const QString &preview() const { return m_preview; }

    bool operator==(const StickerPack &) const = default;

private:
    QString m_title;
    QString m_slug;
    QString m_preview;
};

// The sticker answer: stickers with an image, and packs with a slug (made
// from the stickers' pack slugs when the server lists none).
class StickerCatalog
{
public:
    StickerCatalog() = default;
    // The "data" object. "items" or "pack_summaries" of another kind than a
    // list raises JsonTypeError.
    static StickerCatalog fromJson(const QJsonObject &data);

    const QList<ChatSticker> &stickers() const { return m_stickers; }
    const QList<StickerPack> &packs() const { return m_packs; }

private:
    QList<ChatSticker> m_stickers;
    QList<StickerPack> m_packs;
};
