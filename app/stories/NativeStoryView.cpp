/*
 * Draws one story frame and plays its music and video. setDocument parses the map, and m_renderer
 * paints it with what images() and decor() gather from the members; refresh() recomputes the
 * targets and schedules a repaint. Nothing loads before componentComplete; from then on detached
 * coroutines fetch pictures, music and video. Each tests a QPointer after waiting, and the music
 * and video ones also compare m_generation, so a late result for an older frame is dropped.
 * startMusic advances that number and startVideo only reads it, so music has to start first.
 */
#include "stories/NativeStoryView.h"

#include "chat/api/ChatApiClient.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"
#include "core/ExternalUrl.h"
#include "core/ImageCache.h"
#include "core/MediaFetcher.h"
#include "core/NoticePresenter.h"
#include "i18n/AppTranslations.h"

#include <QAudioOutput>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QMatrix4x4>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QVideoFrame>
#include <QVideoSink>

Q_LOGGING_CATEGORY(lcStoryView, "parlohaus.stories.view")

NativeStoryView::NativeStoryView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    setAntialiasing(true);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &NativeStoryView::onApplicationStateChanged);
    connect(this, &QQuickItem::windowChanged, this, [this] { update(); });
}

NativeStoryView::~NativeStoryView()
{
    // A start still waiting for its media finds a newer generation.
    ++m_generation;
    if (m_player)
        m_player->stop();
    if (m_videoPlayer)
        m_videoPlayer->stop();
}

// ---- inputs ----------------------------------------------------------------------------

void NativeStoryView::setDocument(const QVariantMap &document)
{
    if (document == m_documentMap && m_started)
        return;
    const StoryDocument next = StoryDocument::fromVariant(document);
    // Both are compared before m_document is replaced. The same id can still come with another
    // base or video address.
    const bool sameFrame = next.id() == m_document.id();
    const bool sameVideo = next.base() == m_document.base() && next.sourceUrl() == m_document.sourceUrl();
    m_documentMap = document;
    m_document = next;
    m_renderer.setDocument(next);
    emit documentChanged();
    if (!m_started)
        return;
    // A new frame restarts music and video and drops the last vote's poll. Within the same frame
    // only a changed video source is started again, so the music plays on through other edits.
    if (!sameFrame)
        restartMedia();
    else if (!sameVideo)
        startDetached(startVideo(), QStringLiteral("story video"));
    loadPictures();
    refresh();
}

QObject *NativeStoryView::api() const
{
    return m_api.data();
}

void NativeStoryView::setApi(QObject *api)
{
    m_api = qobject_cast<ChatApiClient *>(api);
    emit inputsChanged();
}

void NativeStoryView::setSessionToken(const QString &token)
{
    if (token == m_sessionToken)
        return;
    m_sessionToken = token;
    emit inputsChanged();
}

void NativeStoryView::setNotices(QObject *notices)
{
    m_notices = notices;
    emit inputsChanged();
}

void NativeStoryView::setShowControls(bool show)
{
    if (show == m_showControls)
        return;
    m_showControls = show;
    emit showControlsChanged();
    refresh();
}

void NativeStoryView::setPlayMusic(bool play)
{
    if (play == m_playMusic)
        return;
    m_playMusic = play;
    emit playMusicChanged();
    if (m_started)
        restartMedia();
}

void NativeStoryView::setMusicRevision(int revision)
{
    if (revision == m_musicRevision)
        return;
    m_musicRevision = revision;
    emit musicRevisionChanged();
    if (m_started)
        restartMedia();
}

void NativeStoryView::setCornerRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    // qFuzzyCompare works relative to the size of its values and is no use at zero, so 1 is added
    // to both sides: radii 0 and 0 compare as 1 and 1.
    if (qFuzzyCompare(radius + 1, m_cornerRadius + 1))
        return;
    m_cornerRadius = radius;
    // Rounded corners are transparent, so the item is no longer opaque.
    setOpaquePainting(m_cornerRadius <= 0);
    emit cornerRadiusChanged();
    update();
}

void NativeStoryView::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    m_started = true;
    loadPictures();
    // startMusic runs up to its first wait before startVideo begins, so the video reads the
    // generation that the music has just set. In the other order the music start would outdate the
    // video's fetch.
    startDetached(startMusic(), QStringLiteral("story music"));
    startDetached(startVideo(), QStringLiteral("story video"));
    refresh();
}

void NativeStoryView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        refresh();
}

// A new frame, a new track or another playMusic: the last vote's poll goes
// and the music starts again.
void NativeStoryView::restartMedia()
{
    ++m_generation;
    if (m_poll) {
        m_poll.reset();
        refresh();
    }
    if (m_player)
        m_player->stop();
    emit musicStateChanged();
    startDetached(startMusic(), QStringLiteral("story music"));
    startDetached(startVideo(), QStringLiteral("story video"));
}

// ---- drawing -------------------------------------------------------------------------------

StoryImages NativeStoryView::images() const
{
    StoryImages out;
    // A null picture can mean that it has not loaded yet; mediaFailed sets a failed one apart. For
    // a video the picture is its latest frame, null until the first one arrives.
    if (m_document.base() == StoryDocument::Base::Video) {
        out.media = m_videoFrame;
        out.mediaFailed = m_videoFailed;
    } else if (m_document.base() == StoryDocument::Base::Photo && !m_document.sourceUrl().isEmpty()) {
        out.media = m_pictures.value(m_document.sourceUrl());
        out.mediaFailed = m_failedPictures.contains(m_document.sourceUrl());
    }
    out.drawing = m_pictures.value(m_document.drawingUrl());
    for (const StoryLayer &layer : m_document.layers()) {
        if (layer.kind == StoryLayerKind::Sticker && m_pictures.contains(layer.url))
            out.stickers.insert(layer.url, m_pictures.value(layer.url));
    }
    return out;
}

StoryViewDecor NativeStoryView::decor() const
{
    StoryViewDecor decor;
    decor.showControls = m_showControls;
    decor.busy = m_busy;
    decor.muted = m_muted;
    decor.notice = m_notice;
    decor.poll = m_poll;
    decor.musicFallbackLabel = translate(QStringLiteral("desktop_music"));
    decor.direction = AppTranslations::isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    return decor;
}

void NativeStoryView::paint(QPainter *painter)
{
    m_renderer.paint(painter, size(), images(), decor());
    if (m_cornerRadius <= 0)
        return;
    // What lies outside the rounded rectangle is cleared (antialiased).
    const QRectF box(QPointF(0, 0), size());
    // At most half of either side: a radius of 20 on a 30 by 100 item becomes 15.
    const qreal radius = std::min({m_cornerRadius, box.width() / 2, box.height() / 2});
    QPainterPath outside;
    outside.addRect(box);
    QPainterPath rounded;
    rounded.addRoundedRect(box, radius, radius);
    outside = outside.subtracted(rounded);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // DestinationOut erases what is already painted according to the fill's alpha. Black only
    // serves as an opaque colour and is not seen.
    painter->setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter->fillPath(outside, Qt::black);
    painter->restore();
}

QImage NativeStoryView::renderToImage(qreal devicePixelRatio)
{
    const QSize pixels = (size() * devicePixelRatio).toSize();
    // A 360 by 640 item at ratio 2 gives 720 by 1280 pixels. An empty size becomes one pixel,
    // since QPainter cannot paint on a null image.
    QImage image(pixels.isEmpty() ? QSize(1, 1) : pixels, QImage::Format_RGB32);
    // Lets the painter go on using item units; without it the frame would cover only a quarter of
    // the image at ratio 2.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::black);
    QPainter painter(&image);
    m_renderer.paint(&painter, size(), images(), decor());
    return image;
}

void NativeStoryView::refresh()
{
    updateTargets();
    update();
}

void NativeStoryView::updateTargets()
{
    QVariantList out;
    const QList<StoryTarget> targets = m_renderer.targets(size(), images(), decor());
    for (const StoryTarget &target : targets) {
        QVariantMap map;
        QString kind = QStringLiteral("mute");
        QString text;
        if (target.kind == StoryTarget::Kind::PollOption) {
            kind = QStringLiteral("poll");
            const StoryLayer &layer = m_document.layers().at(target.layer);
            // target.option counts from 1 and the options list from 0, so option 2 reads entry 1.
            // A poll returned by a vote takes the place of the document's.
            text = StoryRenderer::pollButtonText(
                layer.options.value(target.option - 1), target.option - 1, m_poll ? *m_poll : m_document.poll());
        } else if (target.kind == StoryTarget::Kind::Link) {
            kind = QStringLiteral("link");
            text = m_document.layers().at(target.layer).text;
        }
        // Item coordinates (0..width, 0..height) onto the frame.
        const QTransform place = QTransform::fromTranslate(target.rect.x(), target.rect.y()) * target.transform;
        map.insert(QStringLiteral("kind"), kind);
        map.insert(QStringLiteral("layer"), target.layer);
        map.insert(QStringLiteral("option"), target.option);
        map.insert(QStringLiteral("text"), text);
        map.insert(QStringLiteral("enabled"), target.enabled);
        map.insert(QStringLiteral("width"), target.rect.width());
        map.insert(QStringLiteral("height"), target.rect.height());
        // The product applies the translation first: with a rect at (10, 20), the target's own
        // origin moves there before target.transform acts on it.
        map.insert(QStringLiteral("matrix"), QVariant::fromValue(QMatrix4x4(place)));
        out.append(map);
    }
    QVariantList boxes;
    for (const StoryLayerPlacement &placed : m_renderer.placements(size(), images(), decor())) {
        const QRectF box(QPointF(), placed.size);
        // An empty box is still appended, so box n keeps belonging to placement n.
        boxes.append(box.isEmpty() ? QRectF() : placed.transform.mapRect(box));
    }
    // refresh() also runs when nothing has moved; comparing first keeps targetsChanged from being
    // sent for equal lists.
    if (out != m_targets || boxes != m_layerBoxes) {
        m_targets = out;
        m_layerBoxes = boxes;
        emit targetsChanged();
    }
}

// ---- pictures ------------------------------------------------------------------------------

void NativeStoryView::loadPictures()
{
    QStringList wanted;
    if (m_document.base() == StoryDocument::Base::Photo)
        wanted.append(m_document.sourceUrl());
    wanted.append(m_document.drawingUrl());
    for (const StoryLayer &layer : m_document.layers()) {
        if (layer.kind == StoryLayerKind::Sticker)
            wanted.append(layer.url);
    }
    for (const QString &url : std::as_const(wanted)) {
        // Loaded, failed and waiting addresses are skipped, so a sticker used on two layers loads
        // once and a failed picture is not tried again by this view.
        if (url.isEmpty() || m_pictures.contains(url) || m_failedPictures.contains(url)
            || m_loadingPictures.contains(url))
            continue;
        // Marked before the task starts, because loadPicture may finish without waiting and remove
        // the mark itself; a mark set afterwards would stay, and picturesSettled() would not turn
        // true.
        m_loadingPictures.insert(url);
        startDetached(loadPicture(url), QStringLiteral("story picture"));
    }
}

QCoro::Task<void> NativeStoryView::loadPicture(QString url)
{
    QPointer<NativeStoryView> self(this);
    QImage picture;
    try {
        const QString path = co_await ImageCache::instance()->load(QUrl(url));
        picture = QImage(path);
    } catch (const AppException &error) {
        qCDebug(lcStoryView).noquote() << "picture failed:" << error.message();
    }
    if (!self)
        co_return;
    m_loadingPictures.remove(url);
    if (picture.isNull())
        m_failedPictures.insert(url);
    else
        m_pictures.insert(url, picture);
    emit picturesChanged();
    refresh();
}

bool NativeStoryView::picturesSettled() const
{
    return m_loadingPictures.isEmpty();
}

// ---- votes ------------------------------------------------------------------------------------

void NativeStoryView::vote(int option)
{
    if (!m_showControls || m_busy || !m_api || m_sessionToken.isEmpty() || option < 1)
        return;
    // Set before the request starts, so a second vote is refused by the m_busy check until runVote
    // ends.
    setBusy(true);
    startDetached(runVote(option), QStringLiteral("story vote"));
}

QCoro::Task<void> NativeStoryView::runVote(int option)
{
    QPointer<NativeStoryView> self(this);
    // An undefined value put into a QJsonObject removes its key, so a missing id is written as
    // null to keep story_id in the request.
    const QJsonObject body{
        {QStringLiteral("story_id"),
            m_document.voteStoryId().isUndefined() ? QJsonValue(QJsonValue::Null) : m_document.voteStoryId()},
        {QStringLiteral("option"), option}};
    try {
        const QJsonObject answer
            = co_await m_api->request(QStringLiteral("/stories/native/vote"), m_sessionToken, body);
        if (!self)
            co_return;
        // toObject() gives an empty object for any other type. An answer without a poll object is
        // therefore no error: the vote still reports as saved, and the document's own poll shows
        // again.
        const QJsonValue data = answer.value(QStringLiteral("data"));
        const QJsonValue poll = data.toObject().value(QStringLiteral("poll"));
        if (data.isObject() && poll.isObject())
            m_poll = StoryPoll::fromJson(poll.toObject());
        else
            m_poll.reset();
        const QString saved = translate(QStringLiteral("desktop_saved"));
        // dynamic_cast gives null when no object is set or it lacks this interface. The signal
        // below is sent either way.
        if (auto *presenter = dynamic_cast<NoticePresenter *>(m_notices.data()))
            presenter->showNotice(saved, NoticeDurations::standardMs, std::nullopt);
        emit transientNotice(saved, NoticeDurations::standardMs);
    } catch (const AppException &error) {
        if (!self)
            co_return;
        m_notice = error.message();
        emit noticeChanged();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_notice = QString::fromUtf8(error.what());
        emit noticeChanged();
    }
    // Reached after a success and after both kinds of caught failure; its refresh() also draws the
    // new poll or notice.
    setBusy(false);
}

void NativeStoryView::setBusy(bool busy)
{
    m_busy = busy;
    emit busyChanged();
    refresh();
}

bool NativeStoryView::openLink(int layer)
{
    if (!m_showControls || layer < 0 || layer >= m_document.layers().size())
        return false;
    const StoryLayer &link = m_document.layers().at(layer);
    if (link.kind != StoryLayerKind::Link || link.url.isEmpty())
        return false;
    return openExternalUrl(link.url, ExternalUrlScope::web);
}

// ---- music -----------------------------------------------------------------------------------

QCoro::Task<void> NativeStoryView::startMusic()
{
    // Advanced even when no track follows, so a fetch for an earlier track cannot start playing
    // afterwards.
    const int generation = ++m_generation;
    QPointer<NativeStoryView> self(this);
    if (m_player)
        m_player->stop();
    if (!m_playMusic || !m_document.music() || m_document.music()->previewUrl.isEmpty())
        co_return;
    QString path;
    try {
        path = co_await MediaFetcher::instance()->fetch(QUrl(m_document.music()->previewUrl), this);
    } catch (const AppException &error) {
        qCDebug(lcStoryView).noquote() << "music failed:" << error.message();
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    // Made when the first track has been fetched and reused for later ones, so a view without
    // music creates no audio output.
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, &NativeStoryView::musicStateChanged);
        // Carries over a mute chosen before the audio output existed, when applyVolume had nothing
        // to act on.
        applyVolume();
    }
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
    emit musicStateChanged();
}

bool NativeStoryView::musicPlaying() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void NativeStoryView::toggleMute()
{
    m_muted = !m_muted;
    applyVolume();
    emit mutedChanged();
    refresh();
}

void NativeStoryView::applyVolume()
{
    if (m_audio)
        m_audio->setVolume(m_muted ? 0.0f : 1.0f);
}

void NativeStoryView::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Every state but active pauses, inactive included. Coming back to active resumes nothing
    // here, so music and video stay paused.
    if (state == Qt::ApplicationActive)
        return;
    if (m_player)
        m_player->pause();
    if (m_videoPlayer)
        m_videoPlayer->pause();
}

// ---- video base --------------------------------------------------------------------------------

QCoro::Task<void> NativeStoryView::startVideo()
{
    // Read but not advanced, so starting a video leaves a music fetch under way valid.
    const int generation = m_generation;
    QPointer<NativeStoryView> self(this);
    if (m_videoPlayer)
        m_videoPlayer->stop();
    // The last video's picture goes at once; otherwise it would show with the new document until
    // the first new frame arrives.
    m_videoFrame = QImage();
    m_videoFailed = false;
    if (m_document.base() != StoryDocument::Base::Video || m_document.sourceUrl().isEmpty()) {
        // With no address to fetch, the video counts as failed only if the document calls its
        // source unusable; otherwise there is simply no picture.
        m_videoFailed = m_document.base() == StoryDocument::Base::Video && m_document.sourceUnusable();
        co_return;
    }
    QString path;
    try {
        path = co_await MediaFetcher::instance()->fetch(QUrl(m_document.sourceUrl()), this);
    } catch (const AppException &error) {
        qCDebug(lcStoryView).noquote() << "video failed:" << error.message();
        // A late failure of an earlier frame's video must not mark the current one as failed.
        if (self && generation == m_generation) {
            m_videoFailed = true;
            refresh();
        }
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    if (!m_videoPlayer) {
        m_videoPlayer = new QMediaPlayer(this);
        m_videoSink = new QVideoSink(this);
        // Only a video sink is attached and no audio output, so the video plays without sound.
        m_videoPlayer->setVideoSink(m_videoSink);
        connect(m_videoSink, &QVideoSink::videoFrameChanged, this, &NativeStoryView::onVideoFrame);
        connect(m_videoPlayer, &QMediaPlayer::errorOccurred, this, [this] {
            m_videoFailed = true;
            refresh();
        });
    }
    m_videoPlayer->setSource(QUrl::fromLocalFile(path));
    m_videoPlayer->play();
}

void NativeStoryView::onVideoFrame(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    m_videoFrame = frame.toImage();
    // Only a repaint is scheduled; the targets are not recomputed for each video frame.
    update();
}
