#pragma once

#include "chat/model/ChatMessage.h"
#include "chat/model/SharedMedia.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

// The texts that describe a shared item and the names a download proposes.
namespace SharedItemText {

// The first non-blank of mediaUrl, file, url, source, thumbnail, trimmed.
QString resolvedUrl(const SharedMediaItem &item);
// The stored file name, the contact's or the location's name, a link's
// host, the message, else a text for the type.
QString displayTitle(const SharedMediaItem &item);
// Size and extension ("1.5 KB - PDF"), else the time, else "Tap to open".
QString displaySubtitle(const SharedMediaItem &item);
// The stored extension, else the address's, else the type; in capitals.
QString extensionLabel(const SharedMediaItem &item);
// "512 B", "1.5 KB", "100 KB", "5.0 MB", "2048 MB" (bytes at least 1).
QString fileSizeText(qint64 bytes);
// The name proposed by the save dialog: a base name (never holding a path
// separator) and an extension. `nowSeconds` names a file that has no name.
QString saveFileName(const SharedMediaItem &item, const QUrl &url, qint64 nowSeconds);
// Trimmed; runs of \ / : * ? " < > | and of control characters become "-",
// runs of white space one space; leading dots removed; trimmed again.
QString sanitizeFileName(const QString &text);

} // namespace SharedItemText

// The contact panel's three shared sections and their see-all dialog.
namespace SharedContent {

enum class Category { media, files, links };

// "media", "files", "links" (what the server is asked for).
QString categoryName(Category category);
// The category an item of this type belongs to.
Category categoryOfType(const QString &type);
// In the panel a section shows at most 6 media, 4 files or 4 links.
int panelLimit(Category category);

// A message turned into a shared item (before any overview exists).
// Returns nothing when the message does not qualify for the category.
std::optional<SharedMediaItem> itemFromMessage(const ChatMessage &message, Category category);
// The first http(s) address in a text, without a trailing ")" and what follows.
QString firstAddressIn(const QString &text);

// The items of a category: from the page (its items, or its grouped lists
// when it has none), else from the loaded messages; cut to the panel's limit
// when `limited`.
QList<SharedMediaItem> categoryItems(
    Category category, const std::optional<SharedMediaPage> &page, const QList<ChatMessage> &messages, bool limited);
// The count beside a section's title: the page's counts, else the number of items shown.
qint64 categoryCount(Category category, const std::optional<SharedMediaPage> &page, qsizetype shownItems);
// Whether the section's "See all" is active.
bool seeAllAvailable(qsizetype items, qint64 count, bool overviewLoading, bool overviewHasMore);

// The key that makes two items one in a merge.
QString itemKey(const SharedMediaItem &item);
// Old entries then new ones, one per key: each key keeps its first place and
// its last value.
QList<SharedMediaItem> mergeItems(const QList<SharedMediaItem> &older, const QList<SharedMediaItem> &newer);
// The see-all dialog's page after a "Load more" answer.
SharedMediaPage mergePages(const std::optional<SharedMediaPage> &older, const SharedMediaPage &newer);

} // namespace SharedContent

// The contact panel's own rules.
namespace ContactPanelRules {

// Lower case, trimmed, "_" to "-", and the aliases (twitter, vkontakte,
// linkedin-in, web/site/url/link) to one name.
QString normalizedPlatform(const QString &platform);
// The icon under assets/social/ for a normalised platform ("website" for any other).
QString socialIconName(const QString &normalized);
// The platform's colour; nothing means the brand colour of the theme.
std::optional<QColor> socialBrandColor(const QString &normalized, bool dark);
// The width of each of n action buttons in the available width (10 between them).
double actionButtonWidth(double available, int count);

} // namespace ContactPanelRules

// QML entry (singleton SharedItems): the item texts and addresses.
class SharedItemsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SharedItems)
    QML_SINGLETON

public:
    static SharedItemsQml *create(QQmlEngine *, QJSEngine *) { return new SharedItemsQml; }

    Q_INVOKABLE QString resolvedUrl(const SharedMediaItem &item) const { return SharedItemText::resolvedUrl(item); }
    Q_INVOKABLE QString displayTitle(const SharedMediaItem &item) const { return SharedItemText::displayTitle(item); }
    Q_INVOKABLE QString displaySubtitle(const SharedMediaItem &item) const
    {
        return SharedItemText::displaySubtitle(item);
    }
    // A media tile's picture: the first non-blank of thumbnail, mediaUrl, url, file.
    Q_INVOKABLE QString thumbnailUrl(const SharedMediaItem &item) const;
};
