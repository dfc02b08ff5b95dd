/*
 * Holds a conversation's shared content as plain values: single entries, counts per kind, and a
 * page that bundles lists of entries with such counts and its place in the paging. The static
 * factories build them from JSON, or a page from a filled Parts struct, and the const getters then
 * read them, as none has a setter. Entries and counts are gadgets registered as QML value types,
 * so QML reads their properties directly, while the page has no meta-object and serves C++ code.
 * Default construction gives empty texts and lists and zero numbers.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One shared-content entry of a conversation (addresses as sent).
class SharedMediaItem
{
    // The properties can be CONSTANT because an instance has no setters: a changed entry reaches
    // QML as a new value, not through a notify signal. The last three read through the Map
    // getters, since QML can use a QVariantMap like a script object.
    Q_GADGET
    QML_VALUE_TYPE(sharedMediaItem)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString messageId READ messageId CONSTANT)
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString source READ source CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(QString file READ file CONSTANT)
    Q_PROPERTY(QString thumbnail READ thumbnail CONSTANT)
    Q_PROPERTY(QString mediaUrl READ mediaUrl CONSTANT)
    Q_PROPERTY(QString createdAt READ createdAt CONSTANT)
    Q_PROPERTY(QString timeAgo READ timeAgo CONSTANT)
    Q_PROPERTY(QVariantMap fileMeta READ fileMetaMap CONSTANT)
    Q_PROPERTY(QVariantMap location READ locationMap CONSTANT)
    Q_PROPERTY(QVariantMap contact READ contactMap CONSTANT)

public:
    // Needed beside fromJson because the QML engine and Qt's meta-type system create gadget values
    // through the default constructor.
    SharedMediaItem() = default;
    // "file_meta", "location" or "contact" of another kind than an object
    // raises JsonTypeError.
    static SharedMediaItem fromJson(const QJsonObject &json);

    const QString &id() const { return m_id; }
    const QString &messageId() const { return m_messageId; }
    const QString &type() const { return m_type; }
    const QString &message() const { return m_message; }
    const QString &source() const { return m_source; }
    const QString &url() const { return m_url; }
    const QString &file() const { return m_file; }
    const QString &thumbnail() const { return m_thumbnail; }
    const QString &mediaUrl() const { return m_mediaUrl; }
    const QString &createdAt() const { return m_createdAt; }
    const QString &timeAgo() const { return m_timeAgo; }
    // The stored objects by reference, without conversion, for C++ callers. QML gets the same data
    // through the Map getters below.
    const QJsonObject &fileMeta() const { return m_fileMeta; }
    const QJsonObject &location() const { return m_location; }
    const QJsonObject &contact() const { return m_contact; }

    // Each call converts the whole object anew, nested values included, so keep the result when
    // reading several keys. An empty object gives an empty map.
    QVariantMap fileMetaMap() const { return m_fileMeta.toVariantMap(); }
    QVariantMap locationMap() const { return m_location.toVariantMap(); }
    QVariantMap contactMap() const { return m_contact.toVariantMap(); }

    // Compares every field, timeAgo included, so one entry read twice is unequal once its age text
    // has moved on. Compare id() to ask whether two values are the same entry.
    bool operator==(const SharedMediaItem &) const = default;

private:
    QString m_id;
    QString m_messageId;
    QString m_type;
    QString m_message;
    QString m_source;
    QString m_url;
    QString m_file;
    QString m_thumbnail;
    QString m_mediaUrl;
    QString m_createdAt;
    QString m_timeAgo;
    QJsonObject m_fileMeta;
    QJsonObject m_location;
    QJsonObject m_contact;
};

// How many entries of each kind a conversation shares.
class SharedMediaCounts
{
    // Copied as a whole like an entry. The numbers are qint64, which QML sees as ordinary numbers.
    Q_GADGET
    QML_VALUE_TYPE(sharedMediaCounts)
    Q_PROPERTY(qint64 images READ images CONSTANT)
    Q_PROPERTY(qint64 videos READ videos CONSTANT)
    Q_PROPERTY(qint64 files READ files CONSTANT)
    Q_PROPERTY(qint64 links READ links CONSTANT)
    Q_PROPERTY(qint64 audio READ audio CONSTANT)
    Q_PROPERTY(qint64 locations READ locations CONSTANT)
    Q_PROPERTY(qint64 contacts READ contacts CONSTANT)

public:
    SharedMediaCounts() = default;
    static SharedMediaCounts fromJson(const QJsonObject &json);
    // The seven counts in the order of the getters.
    static SharedMediaCounts of(
        qint64 images, qint64 videos, qint64 files, qint64 links, qint64 audio, qint64 locations, qint64 contacts);

    qint64 images() const { return m_images; }
    qint64 videos() const { return m_videos; }
    qint64 files() const { return m_files; }
    qint64 links() const { return m_links; }
    qint64 audio() const { return m_audio; }
    qint64 locations() const { return m_locations; }
    qint64 contacts() const { return m_contacts; }

    // Equal only when all seven counts match. A total that stays the same while one image replaces
    // one video still compares unequal.
    bool operator==(const SharedMediaCounts &) const = default;

private:
    // The zero initialisers matter: the defaulted constructor would otherwise leave these integers
    // with indeterminate values.
    qint64 m_images = 0;
    qint64 m_videos = 0;
    qint64 m_files = 0;
    qint64 m_links = 0;
    qint64 m_audio = 0;
    qint64 m_locations = 0;
    qint64 m_contacts = 0;
};

// One page of a conversation's shared content.
class SharedMediaPage
{
public:
    SharedMediaPage() = default;
    // The "data" object. A malformed item is skipped; a list of another kind
    // than a list, or "grouped"/"counts" of another kind than an object,
    // raises JsonTypeError.
    static SharedMediaPage fromJson(const QJsonObject &data);
    static SharedMediaPage empty(const QString &conversationId);

    // Every field, for a page put together from others (the see-all merge).
    struct Parts
    {
        // Mirrors the private fields of the page one for one, with the same defaults, so a part
        // left out reads as it would on a default page. A new page field has to be added here too
        // if merged pages are to carry it.
        QString conversationId;
        QString category;
        QList<SharedMediaItem> items, images, videos, files, links, audio, locations, contacts;
        SharedMediaCounts counts;
        qint64 totalCount = 0;
        qint64 offset = 0;
        qint64 limit = 0;
        // Optional because 0 is a valid offset: an empty value says that no next offset is known,
        // which a plain 0 could not.
        std::optional<qint64> nextOffset;
        bool hasMore = false;
    };
    // Takes the parts by value, so a caller that is done with its lists can move them in.
    static SharedMediaPage fromParts(Parts parts);

    const QString &conversationId() const { return m_conversationId; }
    const QString &category() const { return m_category; }
    const QList<SharedMediaItem> &items() const { return m_items; }
    const QList<SharedMediaItem> &images() const { return m_images; }
    const QList<SharedMediaItem> &videos() const { return m_videos; }
    const QList<SharedMediaItem> &files() const { return m_files; }
    const QList<SharedMediaItem> &links() const { return m_links; }
    const QList<SharedMediaItem> &audio() const { return m_audio; }
    const QList<SharedMediaItem> &locations() const { return m_locations; }
    const QList<SharedMediaItem> &contacts() const { return m_contacts; }
    const SharedMediaCounts &counts() const { return m_counts; }
    qint64 totalCount() const { return m_totalCount; }
    qint64 offset() const { return m_offset; }
    qint64 limit() const { return m_limit; }
    const std::optional<qint64> &nextOffset() const { return m_nextOffset; }
    bool hasMore() const { return m_hasMore; }

private:
    QString m_conversationId;
    QString m_category;
    QList<SharedMediaItem> m_items;
    QList<SharedMediaItem> m_images;
    QList<SharedMediaItem> m_videos;
    QList<SharedMediaItem> m_files;
    QList<SharedMediaItem> m_links;
    QList<SharedMediaItem> m_audio;
    QList<SharedMediaItem> m_locations;
    QList<SharedMediaItem> m_contacts;
    SharedMediaCounts m_counts;
    qint64 m_totalCount = 0;
    qint64 m_offset = 0;
    qint64 m_limit = 0;
    std::optional<qint64> m_nextOffset;
    bool m_hasMore = false;
};
