/*
 * Lists the screens and windows that can be shared as a model for QML and serves their thumbnails
 * through an image provider. fetch gets the sources from the controller and puts each thumbnail
 * into a process-wide store; data() hands out an image URL with the store key, and requestImage
 * looks that key up. Each load or close raises the generation, which is part of the key and also
 * marks replies of earlier fetches as stale.
 */
#include "calls/ScreenSourcePickerState.h"

#include "calls/CallViewRules.h"
#include "calls/ChatCallController.h"
#include "core/DetachedTask.h"

#include <QMutexLocker>
#include <QQmlEngine>

namespace {

// Hold this for every access to store(): Qt Quick may call requestImage on an image loading thread
// while a picker adds or removes entries.
QMutex storeMutex;
QHash<QString, RtcThumbnail> &store()
{
    static QHash<QString, RtcThumbnail> thumbnails;
    return thumbnails;
}

// Gives each picker its own key prefix, starting at 1, as all pickers share one store. The counter
// has no lock, so pickers must be constructed on one thread.
quint64 nextPickerNumber()
{
    static quint64 number = 0;
    return ++number;
}

} // namespace

// ---- the image provider ------------------------------------------------------------------

ScreenSourceImageProvider::ScreenSourceImageProvider() : QQuickImageProvider(QQuickImageProvider::Image)
{ }

QImage ScreenSourceImageProvider::decode(const RtcThumbnail &thumbnail)
{
    // Four bytes a pixel: 160 by 90 needs 57,600 bytes, and a shorter buffer gives a null image
    // instead of a read past its end. The product is taken in 64 bits so that large sizes do not
    // overflow.
    if (thumbnail.isEmpty() || qint64(thumbnail.width) * thumbnail.height * 4 > thumbnail.rgba.size())
        return QImage();
    const QImage view(reinterpret_cast<const uchar *>(thumbnail.rgba.constData()), thumbnail.width, thumbnail.height,
        thumbnail.width * 4, QImage::Format_RGBA8888);
    // The view only borrows the thumbnail's bytes; the deep copy lets the image outlive them.
    return view.copy();
}

QImage ScreenSourceImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    RtcThumbnail thumbnail;
    {
        QMutexLocker lock(&storeMutex);
        // Only the lookup is done under the lock; decoding and scaling work on the local copy. An
        // unknown key gives an empty thumbnail and so a null image.
        thumbnail = store().value(id);
    }
    QImage image = decode(thumbnail);
    // Expanding fills the requested box and may exceed it on one side: 160 by 80 asked for at 100
    // by 100 becomes 200 by 100.
    if (!image.isNull() && requestedSize.isValid())
        image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (size)
        *size = image.size();
    return image;
}

void ScreenSourceImageProvider::put(const QString &key, const RtcThumbnail &thumbnail)
{
    QMutexLocker lock(&storeMutex);
    store().insert(key, thumbnail);
}

void ScreenSourceImageProvider::remove(const QString &key)
{
    QMutexLocker lock(&storeMutex);
    store().remove(key);
}

bool ScreenSourceImageProvider::contains(const QString &key)
{
    QMutexLocker lock(&storeMutex);
    return store().contains(key);
}

// ---- the picker --------------------------------------------------------------------------

ScreenSourcePickerState::ScreenSourcePickerState(QObject *parent)
    : QAbstractListModel(parent), m_prefix(QString::number(nextPickerNumber()))
{ }

// The store outlives the picker, so its entries have to be taken out here.
ScreenSourcePickerState::~ScreenSourcePickerState()
{
    dropThumbnails();
}

void ScreenSourcePickerState::setController(ChatCallController *controller)
{
    if (controller == m_controller)
        return;
    m_controller = controller;
    emit controllerChanged();
}

void ScreenSourcePickerState::load()
{
    // Registered once for each QML engine, which then owns the provider. A picker without a QML
    // engine skips this.
    if (QQmlEngine *engine = qmlEngine(this); engine && !engine->imageProvider(ScreenSourceImageProvider::providerId))
        engine->addImageProvider(ScreenSourceImageProvider::providerId, new ScreenSourceImageProvider);
    // Must come before the lines below: it clears the loading flag and raises the generation that
    // fetch is given. If a first load still runs with generation 1, this makes it 2 and the first
    // reply is dropped.
    close();
    m_loading = true;
    emit stateChanged();
    startDetached(fetch(m_generation), QStringLiteral("call:listScreenSources"));
}

// Without a controller, or when the listing throws, the load still finishes, with an empty list.
QCoro::Task<void> ScreenSourcePickerState::fetch(quint64 generation)
{
    QPointer<ScreenSourcePickerState> self(this);
    QPointer<ChatCallController> controller = m_controller;
    QList<RtcScreenSource> sources;
    try {
        if (controller)
            sources = co_await controller->listScreenSources();
    } catch (...) {
        sources.clear(); // shown like an empty list
    }
    // The picker may have been deleted, closed or loaded again during the wait; self is tested
    // first because m_generation is a member.
    if (!self || generation != m_generation)
        co_return;
    beginResetModel();
    m_sources = sources;
    for (int row = 0; row < m_sources.size(); ++row) {
        if (!m_sources[row].thumbnail.isEmpty())
            ScreenSourceImageProvider::put(keyOf(row), m_sources[row].thumbnail);
    }
    m_loading = false;
    endResetModel();
    emit stateChanged();
}

void ScreenSourcePickerState::close()
{
    // The stored thumbnails carry the generation they were listed under.
    dropThumbnails();
    // Raised even when no list is shown, so that a fetch still under way cannot fill a closed
    // picker.
    ++m_generation;
    if (!m_sources.isEmpty()) {
        beginResetModel();
        m_sources.clear();
        endResetModel();
    }
    if (m_loading) {
        m_loading = false;
        emit stateChanged();
    }
}

void ScreenSourcePickerState::choose(int row)
{
    if (row < 0 || row >= m_sources.size() || !m_controller)
        return;
    startDetached(m_controller->startScreenShare(m_sources.at(row)), QStringLiteral("call:startScreenShare"));
}

// Finds the keys from the current rows and generation, so it has to run before either changes.
// Rows that stored no thumbnail are harmless here.
void ScreenSourcePickerState::dropThumbnails()
{
    for (int row = 0; row < m_sources.size(); ++row)
        ScreenSourceImageProvider::remove(keyOf(row));
}

// The third picker's first row under generation 2 has the key "3-2-0". With the generation in it,
// a new load gives new URLs, so QML does not show a cached picture of an earlier list.
QString ScreenSourcePickerState::keyOf(int row) const
{
    return m_prefix + QLatin1Char('-') + QString::number(m_generation) + QLatin1Char('-') + QString::number(row);
}

int ScreenSourcePickerState::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_sources.size());
}

QVariant ScreenSourcePickerState::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_sources.size())
        return QVariant();
    const RtcScreenSource &source = m_sources.at(index.row());
    switch (role) {
    case KindRole:
        return CallViewRules::screenSourceKindText(source);
    case IsWindowRole:
        return source.type == RtcScreenSourceType::window;
    case TitleRole:
        return ChatCallController::screenSourceLabel(source);
    case SubtitleRole:
        return CallViewRules::screenSourceSubtitle(source);
    case ThumbnailRole:
        // An empty text tells the view that there is no picture; otherwise the part after the
        // provider's id is what requestImage receives.
        return source.thumbnail.isEmpty() ? QString()
                                          : QStringLiteral("image://") + ScreenSourceImageProvider::providerId
                + QLatin1Char('/') + keyOf(index.row());
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> ScreenSourcePickerState::roleNames() const
{
    return {{KindRole, "kind"}, {IsWindowRole, "isWindow"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"},
        {ThumbnailRole, "thumbnail"}};
}
