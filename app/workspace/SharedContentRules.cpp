/*
 * Works out how shared media, files and links are titled, sized, named for saving, sorted into
 * categories and merged, plus the platform and width rules of a contact panel. An item comes
 * either from a loaded page or, when there is none, from the chat messages through
 * itemFromMessage, and both then pass through the same title, address and key helpers. Later loads
 * are folded into earlier ones by mergePages, which relies on itemKey to recognise an item it
 * already holds. The functions keep no changing state: results follow from the arguments, and the
 * static tables and patterns are constants.
 */
#include "workspace/SharedContentRules.h"

#include "chat/model/MessageFile.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The text form of a JSON value: a string as it is, a number in decimal
// (whole numbers without a fraction), anything else empty.
QString textForm(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        // The bound keeps the cast within qint64 and within the range where a double holds whole
        // numbers exactly. So 42.0 becomes "42" and 2.5 stays "2.5", while 1e15 takes the general
        // form and becomes "1e+15".
        const double number = value.toDouble();
        return number == std::floor(number) && std::abs(number) < 1e15 ? QString::number(qint64(number))
                                                                       : QString::number(number);
    }
    // Booleans give the words "true" and "false"; null, undefined, arrays and objects fall through
    // to the empty string.
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// "name" when the key is there and not null, else "fallback"; trimmed.
QString nameOf(const QJsonObject &map, const QString &name, const QString &fallback)
{
    // Presence decides, not content: an empty "name" still wins over the fallback key, and the
    // caller then sees an empty result and moves on to its next source.
    const QJsonValue value = map.value(name);
    const bool present = !value.isUndefined() && !value.isNull();
    return textForm(present ? value : map.value(fallback)).trimmed();
}

QString storedFileName(const SharedMediaItem &item)
{
    return textForm(item.fileMeta().value(QStringLiteral("original_name"))).trimmed();
}

qint64 storedFileSize(const SharedMediaItem &item)
{
    // The size may be a JSON number or a string of digits. A fraction is cut off, and a missing or
    // unreadable value gives 0, which displaySubtitle treats as unknown.
    const QJsonValue value = item.fileMeta().value(QStringLiteral("file_size"));
    if (value.isDouble())
        return qint64(value.toDouble());
    bool ok = false;
    const qint64 size = value.toString().trimmed().toLongLong(&ok);
    return ok ? size : 0;
}

// Forward-slash path rules: the last non-empty part between separators.
QString baseName(const QString &path)
{
    // Empty parts are skipped, so "a/b.png/" gives "b.png", and a path of separators alone gives
    // an empty string.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// Where a base name's extension begins (its last dot), or -1: a dot that is
// the first character, and "..", begin none.
qsizetype extensionDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The last dot of ".." is at index 1, so the position test alone would accept it; hence the
    // separate comparison.
    if (dot <= 0 || name == QLatin1String(".."))
        return -1;
    return dot;
}

QString withoutExtension(const QString &name)
{
    // Only the last extension goes: "archive.tar.gz" becomes "archive.tar", and extensionOf gives
    // "gz" for the same name. Both use extensionDot, so they split a name at the same place.
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? name : name.left(dot);
}

QString extensionOf(const QString &name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool isLinkLike(const QString &type)
{
    // Everything outside these four counts as a link, including "location", "contact", an empty
    // type and types not known here. This matches categoryOfType, which sends the same types to
    // the links category.
    static const QStringList attachments{
        QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("file")};
    return !attachments.contains(type);
}

} // namespace

namespace SharedItemText {

QString resolvedUrl(const SharedMediaItem &item)
{
    // The first address that is not blank wins, so the order is the rule: the thumbnail comes last
    // because it may be just a preview of the content. Blank strings count as missing, and the
    // result is trimmed.
    for (const QString *candidate : {&item.mediaUrl(), &item.file(), &item.url(), &item.source(), &item.thumbnail()}) {
        const QString trimmed = candidate->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString();
}

QString displayTitle(const SharedMediaItem &item)
{
    // The sources go from most to least specific, and the first non-empty one is the title. A
    // stored file name therefore beats contact and location details, and the fixed texts at the
    // end apply only when nothing else is left.
    const QString stored = storedFileName(item);
    if (!stored.isEmpty())
        return stored;
    const QString contact = nameOf(item.contact(), QStringLiteral("name"), QStringLiteral("display_name"));
    if (!contact.isEmpty())
        return contact;
    const QString location = nameOf(item.location(), QStringLiteral("title"), QStringLiteral("address"));
    if (!location.isEmpty())
        return location;
    // For link-like items the host is tried before the message, so a link sent inside a long text
    // is titled by its site. An address without a host, such as a relative path, falls through to
    // the message.
    if (isLinkLike(item.type())) {
        const QUrl url(resolvedUrl(item), QUrl::StrictMode);
        if (url.isValid() && !url.host().trimmed().isEmpty())
            return url.host();
    }
    const QString message = item.message().trimmed();
    if (!message.isEmpty())
        return message;
    static const QHash<QString, QString> byType{
        {QStringLiteral("image"), QStringLiteral("Image attachment")},
        {QStringLiteral("video"), QStringLiteral("Video attachment")},
        {QStringLiteral("audio"), QStringLiteral("Voice note")},
        {QStringLiteral("location"), QStringLiteral("Shared location")},
        {QStringLiteral("contact"), QStringLiteral("Shared contact")},
        {QStringLiteral("file"), QStringLiteral("File attachment")},
    };
    // Types without an entry, the empty one included, get the link wording, in line with
    // isLinkLike.
    return byType.value(item.type(), QStringLiteral("Shared link"));
}

QString extensionLabel(const SharedMediaItem &item)
{
    QString label = textForm(item.fileMeta().value(QStringLiteral("extension"))).trimmed();
    if (label.isEmpty()) {
        // Without a stored extension, the text after the last dot of the path is used. Taking the
        // path of a valid URL leaves its query out; an address that does not parse is searched
        // whole.
        const QString address = resolvedUrl(item);
        const QUrl url(address, QUrl::StrictMode);
        const QString path = url.isValid() ? url.path() : address;
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        // A dot at the very end has nothing after it, so it counts as no dot. The fallback is the
        // item's type, which makes a readable label but is no real extension; saveFileName filters
        // it out again.
        label = dot >= 0 && dot < path.size() - 1 ? path.mid(dot + 1) : item.type();
    }
    return label.toUpper();
}

QString displaySubtitle(const SharedMediaItem &item)
{
    // Size and extension are joined, as in "2.0 KB - PDF" for a 2048-byte PDF. Since
    // extensionLabel falls back to the type, the time is shown only when size, extension and type
    // all give nothing.
    QStringList parts;
    const qint64 size = storedFileSize(item);
    if (size > 0)
        parts << fileSizeText(size);
    const QString extension = extensionLabel(item);
    if (!extension.isEmpty())
        parts << extension;
    if (parts.isEmpty() && !item.timeAgo().isEmpty())
        parts << item.timeAgo();
    return parts.isEmpty() ? QStringLiteral("Tap to open") : parts.join(QStringLiteral(" - "));
}

QString fileSizeText(qint64 bytes)
{
    // Units step by 1024, with one decimal below 100 and none from there on: 1536 bytes give "1.5
    // KB" and 153600 give "150 KB". MB is the largest unit, so 2 GiB reads "2048 MB".
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const double kilo = double(bytes) / 1024.0;
    if (kilo < 1024)
        return QStringLiteral("%1 KB").arg(QString::number(kilo, 'f', kilo < 100 ? 1 : 0));
    const double mega = kilo / 1024.0;
    return QStringLiteral("%1 MB").arg(QString::number(mega, 'f', mega < 100 ? 1 : 0));
}

QString sanitizeFileName(const QString &text)
{
    // Tab, line feed and the other characters from 0x09 to 0x0d are left out of this set on
    // purpose of the space rule below: they become a space instead of vanishing and joining two
    // words.
    static const QRegularExpression control(QStringLiteral("[\\x{0}-\\x{8}\\x{e}-\\x{1f}\\x{7f}-\\x{9f}]"));
    static const QRegularExpression reserved(QStringLiteral("[\\\\/:*?\"<>|]+"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression leadingDots(QStringLiteral("^\\.+"));
    QString name = text;
    // The order matters: runs of reserved characters become one "-", whitespace runs one space,
    // and leading dots go after the outer spaces that could hide them. "  ..a/b" followed by a tab
    // and "c" ends as "a-b c". The result can be empty, which callers must handle.
    name.remove(control);
    name = name.trimmed();
    name.replace(reserved, QStringLiteral("-"));
    name.replace(space, QStringLiteral(" "));
    name.remove(leadingDots);
    return name.trimmed();
}

QString saveFileName(const SharedMediaItem &item, const QUrl &url, qint64 nowSeconds)
{
    const QString stored = storedFileName(item);
    const QString storedBase = baseName(stored);
    // The decoded path gives a readable base, so "a%20b.png" yields "a b". The extension below is
    // read from the encoded path instead, where an escaped slash does not act as a separator.
    const QString decodedBase = baseName(url.path(QUrl::FullyDecoded));
    const QString title = displayTitle(item).trimmed();
    const QString lowerTitle = title.toLower();
    const bool video = item.type() == QLatin1String("video");

    QString base;
    // A stored name settles the base even if nothing usable remains of it; the URL and title are
    // then not consulted. The generic attachment titles from displayTitle are refused because they
    // say nothing about the file.
    if (!stored.isEmpty())
        base = withoutExtension(storedBase);
    else if (const QString fromPath = withoutExtension(decodedBase).trimmed(); !fromPath.isEmpty())
        base = fromPath;
    else if (!title.isEmpty() && !lowerTitle.startsWith(QLatin1String("image attachment"))
        && !lowerTitle.startsWith(QLatin1String("video attachment")))
        base = title;
    else
        base = video ? QStringLiteral("kovrat-video") : QStringLiteral("kovrat-image");
    base = sanitizeFileName(base);
    // Cleaning can leave nothing, for example when the stored name is just "/". The caller's clock
    // value then supplies a non-empty name.
    if (base.isEmpty())
        base = QStringLiteral("kovrat-%1").arg(nowSeconds);

    // Every candidate is cleaned as the base is: the name never holds a
    // separator (a label such as "box/track" included).
    QStringList candidates{extensionOf(storedBase), extensionOf(baseName(url.path(QUrl::FullyEncoded)))};
    // A label equal to the type is the fallback of extensionLabel, not an extension; without this
    // test a video could be saved as ".video".
    const QString label = extensionLabel(item).toLower();
    if (label != item.type().toLower())
        candidates << label;
    QString extension;
    // The order is stored name, URL, then label. Each candidate is tested after cleaning, so one
    // made up of dots alone is passed over as empty.
    for (const QString &candidate : std::as_const(candidates)) {
        extension = sanitizeFileName(candidate);
        if (!extension.isEmpty())
            break;
    }
    if (extension.isEmpty())
        extension = video ? QStringLiteral("mp4") : QStringLiteral("jpg");
    return base + QLatin1Char('.') + extension;
}

} // namespace SharedItemText

namespace SharedContent {

QString categoryName(Category category)
{
    switch (category) {
    case Category::media:
        return QStringLiteral("media");
    case Category::files:
        return QStringLiteral("files");
    // Links leaves the switch and shares the final return, so a value outside the enum also reads
    // as links.
    case Category::links:
        break;
    }
    return QStringLiteral("links");
}

Category categoryOfType(const QString &type)
{
    // Voice notes count as files, and any type not named here falls to links. categoryItems uses
    // this to filter a page's mixed list.
    if (type == QLatin1String("image") || type == QLatin1String("video"))
        return Category::media;
    if (type == QLatin1String("file") || type == QLatin1String("audio"))
        return Category::files;
    return Category::links;
}

int panelLimit(Category category)
{
    // The cap applies only where categoryItems is called with limited set.
    return category == Category::media ? 6 : 4;
}

QString firstAddressIn(const QString &text)
{
    // The match ends at whitespace, a quote, an angle bracket or a closing parenthesis, so an
    // address written in parentheses does not take the bracket along. Without a match the result
    // is empty, which itemFromMessage reads as "no link".
    static const QRegularExpression address(QStringLiteral("https?://[^\\s<>\"\\)]+"));
    return address.match(text).captured(0);
}

std::optional<SharedMediaItem> itemFromMessage(const ChatMessage &message, Category category)
{
    const QString image = message.image().value_or(QString());
    const QString video = message.video().value_or(QString());
    const QString voice = message.voiceNote().value_or(QString());
    const std::optional<MessageFile> &file = message.file();
    const QString preview = message.previewText();
    const QString link = firstAddressIn(preview);
    // The category only decides whether the message yields an item at all; the type and address
    // are picked separately below.
    bool qualifies = false;
    switch (category) {
    case Category::media:
        qualifies = !image.isEmpty() || !video.isEmpty();
        break;
    case Category::files:
        qualifies = file.has_value() || !voice.isEmpty();
        break;
    case Category::links:
        qualifies = !link.isEmpty();
        break;
    }
    if (!qualifies)
        return std::nullopt;

    QString type;
    QString address;
    // The order is image, video, voice note, file, link, whichever category was asked for. The
    // link branch is reached only when the other four are absent, and then the links category has
    // already ensured that the address is not empty.
    if (!image.isEmpty()) {
        type = QStringLiteral("image");
        address = image;
    } else if (!video.isEmpty()) {
        type = QStringLiteral("video");
        address = video;
    } else if (!voice.isEmpty()) {
        type = QStringLiteral("audio");
        address = voice;
    } else if (!file) {
        type = QStringLiteral("link");
        address = link;
    } else {
        type = QStringLiteral("file");
        // The download address is preferred; the plain one stands in when it is empty.
        address = file->downloadUrl().isEmpty() ? file->url() : file->downloadUrl();
    }
    const bool media = type == QLatin1String("image") || type == QLatin1String("video");
    // The message id serves as the item id too, so itemKey can match the same message again. The
    // address is repeated under several keys, and the empty ones are skipped by the lookups that
    // try candidates in turn.
    QJsonObject json{
        {QStringLiteral("id"), message.messageId()},
        {QStringLiteral("message_id"), message.messageId()},
        {QStringLiteral("type"), type},
        {QStringLiteral("message"), preview},
        {QStringLiteral("source"), address},
        {QStringLiteral("url"), address},
        {QStringLiteral("file"), address},
        {QStringLiteral("thumbnail"), media ? address : QString()},
        {QStringLiteral("media_url"), media || type == QLatin1String("audio") ? address : QString()},
        {QStringLiteral("created_at"), message.time()},
        {QStringLiteral("time_ago"), message.timeAgo()},
    };
    // These are the keys that storedFileName, extensionLabel and storedFileSize read. The size
    // goes in as a JSON number, so no text parsing is needed.
    if (file) {
        json.insert(QStringLiteral("file_meta"),
            QJsonObject{{QStringLiteral("original_name"), file->name()},
                {QStringLiteral("extension"), file->extension()}, {QStringLiteral("file_size"), double(file->size())}});
    }
    return SharedMediaItem::fromJson(json);
}

QList<SharedMediaItem> categoryItems(
    Category category, const std::optional<SharedMediaPage> &page, const QList<ChatMessage> &messages, bool limited)
{
    QList<SharedMediaItem> items;
    // Once a page exists the messages are ignored, even if the page holds nothing for this
    // category.
    if (page) {
        if (!page->items().isEmpty()) {
            for (const SharedMediaItem &item : page->items()) {
                if (categoryOfType(item.type()) == category)
                    items << item;
            }
        } else {
            // The separate lists are used only when the mixed list is empty. A mixed list without
            // a match gives an empty result and does not lead here. The lists are appended whole,
            // so all images come before all videos.
            switch (category) {
            case Category::media:
                items << page->images() << page->videos();
                break;
            case Category::files:
                items << page->files() << page->audio();
                break;
            case Category::links:
                items << page->links() << page->locations() << page->contacts();
                break;
            }
        }
    } else {
        for (const ChatMessage &message : messages) {
            if (std::optional<SharedMediaItem> item = itemFromMessage(message, category))
                items << *item;
        }
    }
    // Cutting keeps the front of the list: nine media items become the first six.
    if (limited && items.size() > panelLimit(category))
        items.resize(panelLimit(category));
    return items;
}

qint64 categoryCount(Category category, const std::optional<SharedMediaPage> &page, qsizetype shownItems)
{
    // Without a page the only known number is that of the items on show. With one, its counts are
    // used, which may exceed what has been loaded.
    if (!page)
        return shownItems;
    const SharedMediaCounts &c = page->counts();
    switch (category) {
    case Category::media:
        return c.images() + c.videos();
    case Category::files:
        return c.files() + c.audio();
    case Category::links:
        break;
    }
    return c.links() + c.locations() + c.contacts();
}

bool seeAllAvailable(qsizetype items, qint64 count, bool overviewLoading, bool overviewHasMore)
{
    // Any one sign is enough, so the entry stays available while the overview loads or when only a
    // count is known and no item is.
    return items > 0 || count >= 1 || overviewLoading || overviewHasMore;
}

QString itemKey(const SharedMediaItem &item)
{
    // The type is part of the key, so an image and a file that share an id stay apart. Without an
    // id, the type, message, address and creation time together identify the item; two items equal
    // in all four are treated as one.
    const QString id = item.id().trimmed();
    if (!id.isEmpty())
        return item.type() + QLatin1Char(':') + id;
    return QStringList{item.type().trimmed(), item.messageId(), SharedItemText::resolvedUrl(item), item.createdAt()}
        .join(QLatin1Char(':'));
}

QList<SharedMediaItem> mergeItems(const QList<SharedMediaItem> &older, const QList<SharedMediaItem> &newer)
{
    // With one side empty, the other is returned untouched, including any duplicates within it.
    if (older.isEmpty())
        return newer;
    if (newer.isEmpty())
        return older;
    QList<SharedMediaItem> merged;
    // Maps each key to its index in the merged list. Indexes stay valid as the list grows, which
    // pointers to its elements would not.
    QHash<QString, qsizetype> places;
    for (const QList<SharedMediaItem> *list : {&older, &newer}) {
        for (const SharedMediaItem &item : *list) {
            const QString key = itemKey(item);
            const auto place = places.constFind(key);
            if (place != places.cend()) {
                // A repeated item takes the newer data but keeps its first place, so rows do not
                // jump: older A, B with newer B2, C, where B and B2 share a key, gives A, B2, C.
                merged[*place] = item;
            } else {
                places.insert(key, merged.size());
                merged << item;
            }
        }
    }
    return merged;
}

SharedMediaPage mergePages(const std::optional<SharedMediaPage> &older, const SharedMediaPage &newer)
{
    if (!older)
        return newer;
    const SharedMediaPage &old = *older;
    SharedMediaPage::Parts parts;
    // The lists must be merged before the counts are taken, since the counts below use the merged
    // sizes.
    parts.items = mergeItems(old.items(), newer.items());
    parts.images = mergeItems(old.images(), newer.images());
    parts.videos = mergeItems(old.videos(), newer.videos());
    parts.files = mergeItems(old.files(), newer.files());
    parts.links = mergeItems(old.links(), newer.links());
    parts.audio = mergeItems(old.audio(), newer.audio());
    parts.locations = mergeItems(old.locations(), newer.locations());
    parts.contacts = mergeItems(old.contacts(), newer.contacts());
    parts.conversationId = newer.conversationId().trimmed().isEmpty() ? old.conversationId() : newer.conversationId();
    parts.category = newer.category().trimmed().isEmpty() ? old.category() : newer.category();
    // A total never drops below either page's figure or the number of items held: counts of 5 and
    // 5 with 7 merged items give 7.
    const auto largest = [](qint64 a, qint64 b, qsizetype merged) { return std::max({a, b, qint64(merged)}); };
    const SharedMediaCounts &a = old.counts();
    const SharedMediaCounts &b = newer.counts();
    parts.counts = SharedMediaCounts::of(largest(a.images(), b.images(), parts.images.size()),
        largest(a.videos(), b.videos(), parts.videos.size()), largest(a.files(), b.files(), parts.files.size()),
        largest(a.links(), b.links(), parts.links.size()), largest(a.audio(), b.audio(), parts.audio.size()),
        largest(a.locations(), b.locations(), parts.locations.size()),
        largest(a.contacts(), b.contacts(), parts.contacts.size()));
    parts.totalCount = largest(old.totalCount(), newer.totalCount(), parts.items.size());
    // The paging position comes from the newer page alone, so the next load continues after it.
    // The order of the arguments therefore matters.
    parts.offset = newer.offset();
    parts.limit = newer.limit();
    parts.nextOffset = newer.nextOffset();
    parts.hasMore = newer.hasMore();
    return SharedMediaPage::fromParts(std::move(parts));
}

} // namespace SharedContent

namespace ContactPanelRules {

QString normalizedPlatform(const QString &platform)
{
    // Case, outer spaces and underscores are evened out before the comparisons, so "LinkedIn_In"
    // becomes "linkedin-in" and then "linkedin". Unknown platforms are returned in this cleaned
    // form. socialIconName and socialBrandColor expect names that have been through here.
    QString name = platform.toLower().trimmed();
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (name == QLatin1String("twitter") || name == QLatin1String("x"))
        return QStringLiteral("x");
    if (name == QLatin1String("vkontakte") || name == QLatin1String("vk"))
        return QStringLiteral("vk");
    if (name == QLatin1String("linkedin-in"))
        return QStringLiteral("linkedin");
    static const QStringList website{QStringLiteral("web"), QStringLiteral("site"), QStringLiteral("url"),
        QStringLiteral("link"), QStringLiteral("website")};
    if (website.contains(name))
        return QStringLiteral("website");
    return name;
}

QString socialIconName(const QString &normalized)
{
    static const QStringList known{QStringLiteral("facebook"), QStringLiteral("x"), QStringLiteral("youtube"),
        QStringLiteral("instagram"), QStringLiteral("twitch"), QStringLiteral("linkedin"), QStringLiteral("vk")};
    // Any platform without its own icon gets the website one, so the result always names an entry
    // of this list or "website".
    return known.contains(normalized) ? normalized : QStringLiteral("website");
}

std::optional<QColor> socialBrandColor(const QString &normalized, bool dark)
{
    static const QHash<QString, QColor> colours{
        {QStringLiteral("facebook"), QColor(0x18, 0x77, 0xF2)},
        {QStringLiteral("youtube"), QColor(0xFF, 0x00, 0x33)},
        {QStringLiteral("instagram"), QColor(0xE4, 0x40, 0x5F)},
        {QStringLiteral("twitch"), QColor(0x91, 0x46, 0xFF)},
        {QStringLiteral("linkedin"), QColor(0x0A, 0x66, 0xC2)},
        {QStringLiteral("vk"), QColor(0x00, 0x77, 0xFF)},
    };
    // This colour depends on the theme, since a near-black mark would be lost on a dark
    // background; the others are fixed.
    if (normalized == QLatin1String("x"))
        return dark ? QColor(Qt::white) : QColor(0x11, 0x18, 0x27);
    const auto found = colours.constFind(normalized);
    // No value means there is no brand colour, which includes "website"; the caller has to choose
    // its own.
    if (found == colours.cend())
        return std::nullopt;
    return *found;
}

double actionButtonWidth(double available, int count)
{
    // Handling counts of one and below first also keeps zero out of the division.
    if (count <= 1)
        return std::max(0.0, available);
    // There is a gap of 10 between neighbours: three buttons in 320 share 320 - 20 = 300, so each
    // is 100 wide. A space too small for the gaps gives 0, not a negative width.
    return std::max(0.0, (available - (count - 1) * 10.0) / count);
}

} // namespace ContactPanelRules

QString SharedItemsQml::thumbnailUrl(const SharedMediaItem &item) const
{
    // Unlike resolvedUrl, this tries the thumbnail first, so a preview is preferred to the full
    // content, and it does not look at the source. An empty result means there is no picture to
    // show.
    for (const QString *candidate : {&item.thumbnail(), &item.mediaUrl(), &item.url(), &item.file()}) {
        const QString trimmed = candidate->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString();
}
