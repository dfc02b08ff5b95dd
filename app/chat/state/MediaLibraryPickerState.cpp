/*
 * Runs a searchable media picker: typing, choosing a tab or starting leads to one request, whose
 * items replace the rows of a list model. Typing waits for a pause, while the other two load at
 * once. Each load takes a new generation number, and an answer is used only if its number is still
 * the latest and the picker is open. The model keeps the raw JSON objects and derives title,
 * subtitle and picture from them when a view asks. Closing is final and also happens on
 * destruction.
 */
#include "chat/state/MediaLibraryPickerState.h"

#include "chat/api/ChatApiClient.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"

#include <QJsonArray>
#include <QUrl>

MediaLibraryRow MediaLibraryRow::of(const QJsonObject &item)
{
    // Numbers are accepted as text with up to 15 significant digits, so 2024 gives "2024" and 1.5
    // gives "1.5". Booleans, arrays and objects give an empty string.
    const auto text = [&item](const char *key) {
        const QJsonValue value = item.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
        if (value.isDouble())
            return QString::number(value.toDouble(), 'g', 15);
        return QString();
    };
    // An empty string counts as present. A title of "" therefore stays empty and falls through
    // neither to the name nor to "GIF".
    const auto present = [&item](const char *key) {
        const QJsonValue value = item.value(QLatin1String(key));
        return !value.isUndefined() && !value.isNull();
    };
    MediaLibraryRow row;
    // The first present key decides, even if its text is empty: with "cover" set to "" and a
    // usable "preview", the row has no picture.
    for (const char *key : {"cover", "preview", "artwork", "image"}) {
        if (present(key)) {
            row.pictureUrl = text(key);
            break;
        }
    }
    // Only http and https pictures load, and only through the image cache.
    const QUrl url(row.pictureUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    row.showsPicture = url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    if (present("title"))
        row.title = text("title");
    else if (present("name"))
        row.title = text("name");
    else
        row.title = QStringLiteral("GIF");
    row.subtitle = present("artist") ? text("artist") : QString();
    return row;
}

int MediaLibraryItemModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: items have no children, so a valid parent has zero rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant MediaLibraryItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    // The row is worked out anew for each role asked for, so there is no cached copy to keep in
    // step with the items.
    const MediaLibraryRow row = MediaLibraryRow::of(m_items.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case PictureRole:
        return row.pictureUrl;
    case ShowsPictureRole:
        return row.showsPicture;
    default:
        return {};
    }
}

QHash<int, QByteArray> MediaLibraryItemModel::roleNames() const
{
    return {
        {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {PictureRole, "picture"}, {ShowsPictureRole, "showsPicture"}};
}

void MediaLibraryItemModel::setItems(QList<QJsonObject> items)
{
    // Each answer is a new list: the rows are replaced as a whole.
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    emit countChanged();
}

MediaLibraryPickerState::MediaLibraryPickerState(QObject *parent)
    : QObject(parent), m_items(new MediaLibraryItemModel(this))
{
    // Restarting a single-shot timer pushes its timeout back, so a burst of typing ends in one
    // load after the last change.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &MediaLibraryPickerState::load);
}

MediaLibraryPickerState::~MediaLibraryPickerState()
{
    close();
}

void MediaLibraryPickerState::setApiClient(ChatApiClient *client)
{
    m_api = client;
    emit setupChanged();
}

QObject *MediaLibraryPickerState::apiClientObject() const
{
    return m_api.data();
}

void MediaLibraryPickerState::setApiClientObject(QObject *client)
{
    // An object of another type casts to null and so clears the client; the next load then reports
    // that the library is not available.
    setApiClient(qobject_cast<ChatApiClient *>(client));
}

void MediaLibraryPickerState::setTabs(bool library, bool trending)
{
    m_libraryEnabled = library;
    m_trendingEnabled = trending;
    emit setupChanged();
}

void MediaLibraryPickerState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    if (!m_closed)
        m_debounce.start();
}

void MediaLibraryPickerState::chooseTab(const QString &tab)
{
    if (m_closed)
        return;
    // The tab is set before load() reads it. Since load() also stops the debounce timer, text
    // typed just before goes out with this request instead of causing a second one.
    m_tab = tab;
    emit stateChanged();
    load();
}

void MediaLibraryPickerState::start()
{
    // With trending switched off the picker must not open on that tab.
    if (!m_trendingEnabled)
        m_tab = QStringLiteral("library");
    load();
}

void MediaLibraryPickerState::load()
{
    if (m_closed)
        return;
    m_debounce.stop();
    // Makes older loads outdated without cancelling them. If load 4 is still waiting when load 5
    // starts, the answer to 4 finds the counter at 5 and is dropped.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.clear();
    emit stateChanged();
    // The lambda captures nothing and takes its values as parameters. A coroutine copies
    // parameters into its frame, whereas captures would die with the temporary lambda at the first
    // suspension.
    startDetached(
        [](QPointer<MediaLibraryPickerState> self, QPointer<ChatApiClient> api, quint64 generation, QString path,
            QString token,
            ChatApiClient::Query query) -> QCoro::Task<void> {
            // The pointer is tested first, since the other two conditions read members of the
            // picker.
            const auto current = [&] { return self && !self->m_closed && self->m_generation == generation; };
            QString failure;
            try {
                if (!api)
                    throw AppException(QStringLiteral("The media library is not available."));
                const QJsonObject answer = co_await api->request(path, token, std::nullopt, query);
                if (!current())
                    co_return;
                // "items" of a "data" object; anything else is an empty list.
                const QJsonValue data = answer.value(QLatin1String("data"));
                QList<QJsonObject> items;
                for (const QJsonValue &entry : data.toObject().value(QLatin1String("items")).toArray()) {
                    if (entry.isObject())
                        items.append(entry.toObject());
                }
                self->m_items->setItems(std::move(items));
            } catch (...) {
                failure = errorText(std::current_exception());
            }
            // Checked again because a failed request jumps here past the first check. An outdated
            // failure must not overwrite the state of a newer load.
            if (!current())
                co_return;
            // Empty after a success. After a failure the earlier rows stay in the model beside the
            // error text.
            self->m_error = failure;
            self->m_loading = false;
            emit self->stateChanged();
        }(this, m_api, generation, m_path, m_token,
                                            ChatApiClient::Query{{QStringLiteral("query"), m_searchText.trimmed()},
                                                {QStringLiteral("tab"), m_tab}}),
        QStringLiteral("mediaLibrary:load"));
}

QVariantMap MediaLibraryPickerState::itemAt(int row) const
{
    const QList<QJsonObject> &items = m_items->items();
    // A row outside the list, such as -1 for no selection, gives an empty map.
    return row >= 0 && row < items.size() ? items.at(row).toVariantMap() : QVariantMap();
}

void MediaLibraryPickerState::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Outdates a request still under way, so its answer leaves the rows and the error alone.
    // Neither start() nor load() reopens a closed picker.
    ++m_generation;
    m_debounce.stop();
}
