/*
 * Holds the draft of a story while it is composed: its frame, layers, strokes, music and uploaded
 * media. The view calls plain methods for edits and detached coroutines for steps that wait on a
 * prompt, a picker or an upload. Each change emits the signals whose derived values, such as the
 * preview document or the layer editor, have to be read again. The publishing flag locks the
 * draft: edits check it on entry, and media uploads and the publish step set it. Since the dialog
 * can close during a wait, the coroutines check a guarded pointer before touching the object
 * again.
 */
#include "stories/StoryComposerState.h"

#include "chat/api/ChatApiClient.h"
#include "chat/model/JsonRead.h"
#include "chat/state/HomeShellDialogs.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"
#include "i18n/AppTranslations.h"
#include "stories/StoryDocument.h"

#include <QFile>
#include <QJsonArray>
#include <QUrl>

#include <algorithm>
#include <cmath>

// Also the complete set of colours setSelectedValue accepts. The comparison is exact, so "#FFFFFF"
// would be refused.
const QStringList StoryComposerState::swatches
    = {QStringLiteral("#ffffff"), QStringLiteral("#000000"), QStringLiteral("#ef4444"), QStringLiteral("#f59e0b"),
        QStringLiteral("#22c55e"), QStringLiteral("#3b82f6"), QStringLiteral("#a855f7")};

namespace {

// Prefixes the key, so "sticker" looks up "desktop_sticker".
QString desktopText(const QString &key)
{
    return translate(QStringLiteral("desktop_") + key);
}

// An answer that names a web page: http or https with a host.
bool isWebLink(const QString &text)
{
    // Strict parsing rejects malformed text instead of repairing it. A bare host name without a
    // scheme is refused as well.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

// Storing an undefined value in a QJsonObject drops the key; null keeps it.
QJsonValue orNull(const QJsonValue &value)
{
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

} // namespace

StoryComposerState::StoryComposerState(
    ChatApiClient *api, QString token, AppCapabilities capabilities, HomeShellDialogs *pickers, QObject *parent)
    : QObject(parent),
      m_api(api),
      m_token(std::move(token)),
      m_capabilities(std::move(capabilities)),
      m_pickers(pickers),
      m_layers(new StoryLayerListModel(this)),
      m_viewPrompt(new StoryTextPrompt(this))
{
    // Reads the capabilities, so it has to run after they are initialised. A draft that starts as
    // a photo has no source yet and cannot be published until media is picked.
    m_type = textModeOffered() ? QStringLiteral("text") : QStringLiteral("photo");
}

StoryComposerState::~StoryComposerState()
{
    // A publish cut short by the dialog going away leaves no drawing behind.
    if (!m_drawingFile.isEmpty())
        QFile::remove(m_drawingFile);
}

// ---- what the server offers ----------------------------------------------------------------

QList<StoryOption> StoryComposerState::storyOptions(const AppCapabilities &capabilities, const QString &group)
{
    // Missing or malformed groups give an empty list, and entries that are not objects are skipped
    // one by one. Ids are read as text, so a numeric 3 becomes "3".
    const QJsonValue groups = capabilities.data().value(u"story_options");
    if (!groups.isObject())
        return {};
    const QJsonValue list = groups.toObject().value(group);
    if (!list.isArray())
        return {};
    QList<StoryOption> out;
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject option = entry.toObject();
        out.append({JsonRead::textForm(option.value(u"id")), JsonRead::textForm(option.value(u"label"))});
    }
    return out;
}

bool StoryComposerState::textModeOffered() const
{
    return m_capabilities.isEnabled(QStringLiteral("story_text"));
}

bool StoryComposerState::videoModeOffered() const
{
    return m_capabilities.isEnabled(QStringLiteral("story_video"));
}

bool StoryComposerState::musicOffered() const
{
    return m_capabilities.isEnabled(QStringLiteral("story_music"));
}

QVariantList StoryComposerState::layerKinds() const
{
    const bool polls = m_capabilities.isEnabled(QStringLiteral("story_polls"));
    QVariantList out;
    for (const StoryOption &option : storyOptions(m_capabilities, QStringLiteral("layer_types"))) {
        // Polls need their own capability besides being listed among the layer types.
        if (option.id == QLatin1String("poll") && !polls)
            continue;
        out.append(QVariantMap{{QStringLiteral("id"), option.id}, {QStringLiteral("label"), option.label}});
    }
    return out;
}

QVariantList StoryComposerState::options(const QString &group) const
{
    QVariantList out;
    for (const StoryOption &option : storyOptions(m_capabilities, group))
        out.append(QVariantMap{{QStringLiteral("id"), option.id}, {QStringLiteral("label"), option.label}});
    return out;
}

// The index counts the same list that options() returns for the group, so it can serve as the
// current index of a selector filled from there. An unknown value gives -1, and of duplicates the
// first wins. It does not match layerKinds(), where "poll" may be left out.
int StoryComposerState::optionIndex(const QString &group, const QString &value) const
{
    const QList<StoryOption> all = storyOptions(m_capabilities, group);
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).id == value)
            return i;
    return -1;
}

// ---- the frame ---------------------------------------------------------------------------

void StoryComposerState::setBackground(const QString &background)
{
    // Setting the same value again emits nothing, which keeps a two-way binding in the view from
    // looping.
    if (m_publishing || background == m_background)
        return;
    m_background = background;
    emit frameChanged();
    emit documentChanged();
}

void StoryComposerState::setFilter(const QString &filter)
{
    if (m_publishing || filter == m_filter)
        return;
    m_filter = filter;
    emit frameChanged();
    emit documentChanged();
}

void StoryComposerState::setPrivacy(const QString &privacy)
{
    // Privacy is not part of the preview document, so only the frame signal follows.
    if (m_publishing || privacy == m_privacy)
        return;
    m_privacy = privacy;
    emit frameChanged();
}

// Only the type changes; layers, strokes and an uploaded source stay in the draft.
void StoryComposerState::chooseTextMode()
{
    if (m_publishing || !textModeOffered() || textMode())
        return;
    m_type = QStringLiteral("text");
    emit frameChanged();
    emit documentChanged();
}

// The draft in the shape of a story document. Unlike the published body it carries the whole music
// track, so that title and artist can be shown, and it leaves out the privacy and the strokes.
QVariantMap StoryComposerState::previewDocument() const
{
    QVariantList layers;
    layers.reserve(m_layers->rowCount());
    for (const QJsonObject &layer : m_layers->layers())
        layers.append(layer.toVariantMap());
    QVariantMap document{{QStringLiteral("id"), QStringLiteral("draft")}, {QStringLiteral("type"), m_type},
        {QStringLiteral("source"), m_source}, {QStringLiteral("background"), m_background},
        {QStringLiteral("filter"), m_filter}, {QStringLiteral("layers"), layers}};
    if (m_music)
        document.insert(QStringLiteral("music"), m_music->toVariantMap());
    return document;
}

QString StoryComposerState::musicTitle() const
{
    return m_music ? JsonRead::textForm(m_music->value(u"title")) : QString();
}

QString StoryComposerState::musicArtist() const
{
    return m_music ? JsonRead::textForm(m_music->value(u"artist")) : QString();
}

// Layers and strokes are stored as fractions of this size, so a resize needs no change to them.
// Until a size is set, moving and drawing are ignored.
void StoryComposerState::setCanvasSize(QSizeF size)
{
    if (size == m_canvasSize)
        return;
    m_canvasSize = size;
    emit canvasSizeChanged();
}

// No value clears the message.
void StoryComposerState::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void StoryComposerState::setPublishing(bool publishing)
{
    if (publishing == m_publishing)
        return;
    m_publishing = publishing;
    emit publishingChanged();
}

void StoryComposerState::setProgress(double share, bool indeterminate)
{
    if (m_progress.set(share, indeterminate))
        emit progressChanged();
}

// ---- the layers --------------------------------------------------------------------------

QVariantMap StoryComposerState::editor() const
{
    // An empty map tells the view that no layer is selected.
    const int row = m_layers->selected();
    if (row < 0)
        return {};
    const QJsonObject &layer = m_layers->at(row);
    // An empty text counts as missing here, so a layer without a font shows as "modern".
    const auto textOr = [&layer](QStringView key, const QString &fallback) {
        const QString value = JsonRead::textForm(layer.value(key));
        return value.isEmpty() ? fallback : value;
    };
    // Scale and rotation are limited only in this map; the stored layer keeps its numbers until
    // the member changes them. A background counts as on when its text is not empty, which matches
    // what setSelectedValue writes.
    return QVariantMap{{QStringLiteral("type"), JsonRead::textForm(layer.value(u"type"))},
        {QStringLiteral("text"), JsonRead::textForm(layer.value(u"text"))},
        {QStringLiteral("font"), textOr(u"font", QStringLiteral("modern"))},
        {QStringLiteral("color"), JsonRead::textForm(layer.value(u"color"))},
        {QStringLiteral("align"), textOr(u"align", QStringLiteral("center"))},
        {QStringLiteral("hasBackground"), !JsonRead::textForm(layer.value(u"background")).isEmpty()},
        {QStringLiteral("style"), textOr(u"style", QStringLiteral("pill"))},
        {QStringLiteral("scale"), std::clamp(readStoryNumber(layer.value(u"scale"), 1.0), minScale, maxScale)},
        {QStringLiteral("rotation"), std::clamp(readStoryNumber(layer.value(u"rotation"), 0.0), -180.0, 180.0)}};
}

// The row must exist. The selection signal is sent although the same row stays selected, because
// editor() is built from that layer's values and has to be read again.
void StoryComposerState::changeLayer(int row, const QJsonObject &layer)
{
    m_layers->replace(row, layer);
    emit documentChanged();
    if (row == m_layers->selected())
        emit selectionChanged();
}

// Returns false, leaving the draft as it was, when the limit is reached or a publish is running.
// The second case is real: callers get here after a wait, during which publishing may have begun.
bool StoryComposerState::addLayer(const QJsonObject &layer)
{
    if (m_publishing || m_layers->rowCount() >= maxLayers)
        return false;
    QJsonObject added{{QStringLiteral("x"), 0.5}, {QStringLiteral("y"), 0.5}, {QStringLiteral("scale"), 1.0},
        {QStringLiteral("rotation"), 0.0}};
    // The given keys overwrite the defaults, so a layer with "x" at 0.2 keeps it, and one without
    // a position lands in the centre.
    for (auto it = layer.constBegin(); it != layer.constEnd(); ++it)
        added.insert(it.key(), it.value());
    m_layers->append(added);
    // The new layer is the last row and becomes the selected one, ready for editing.
    m_layers->setSelected(m_layers->rowCount() - 1);
    emit documentChanged();
    emit selectionChanged();
    return true;
}

// A cancelled prompt and a blank answer both come back as no value, so callers have a single case
// to give up on.
QCoro::Task<std::optional<QString>> StoryComposerState::ask(const QString &titleKey, const QString &initial)
{
    // A prompter set from outside takes precedence over the view's own.
    StoryTextPrompter *prompter = m_prompter ? m_prompter : m_viewPrompt;
    std::optional<QString> answer = co_await prompter->promptText(desktopText(titleKey), initial);
    if (answer)
        *answer = answer->trimmed();
    if (answer && answer->isEmpty())
        answer.reset();
    co_return answer;
}

// The kind is taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> StoryComposerState::addLayerOfType(QString kind)
{
    if (m_publishing)
        co_return;
    QPointer<StoryComposerState> self(this);
    if (kind == QLatin1String("sticker")) {
        if (!m_pickers)
            co_return;
        const std::optional<QJsonObject> item = co_await m_pickers->pickFromMediaLibrary(
            MediaLibraryRequest{stickersPath, desktopText(QStringLiteral("sticker")), m_token, true, true});
        if (!self || !item)
            co_return;
        // The "sticker_id" is preferred, then "id"; with neither, the layer carries null.
        const QJsonValue stickerId = item->value(u"sticker_id");
        self->addLayer(QJsonObject{{QStringLiteral("type"), QStringLiteral("sticker")},
            {QStringLiteral("id"), JsonRead::isPresent(stickerId) ? stickerId : orNull(item->value(u"id"))},
            {QStringLiteral("image"), orNull(item->value(u"image"))}});
        co_return;
    }
    // Asks three times in a row. Giving up on one of them drops the whole poll, as the layer is
    // added only once all the answers are there.
    if (kind == QLatin1String("poll")) {
        QStringList answers;
        for (const QString &key :
            {QStringLiteral("question"), QStringLiteral("option_one"), QStringLiteral("option_two")}) {
            const std::optional<QString> answer = co_await ask(key, QString());
            if (!self || !answer)
                co_return;
            answers.append(*answer);
        }
        self->addLayer(
            QJsonObject{{QStringLiteral("type"), QStringLiteral("poll")}, {QStringLiteral("question"), answers.at(0)},
                {QStringLiteral("options"), QJsonArray{answers.at(1), answers.at(2)}}});
        co_return;
    }
    // The kind doubles as the title key, so "link" asks under "desktop_link". Only the emoji
    // prompt starts with a suggestion.
    const bool emoji = kind == QLatin1String("emoji");
    const std::optional<QString> answer = co_await ask(kind, emoji ? QStringLiteral("🙂") : QString());
    if (!self || !answer)
        co_return;
    QJsonObject layer{{QStringLiteral("type"), kind}};
    if (kind == QLatin1String("text")) {
        layer.insert(QStringLiteral("text"), *answer);
        layer.insert(QStringLiteral("color"), QStringLiteral("#ffffff"));
        layer.insert(QStringLiteral("font"), QStringLiteral("modern"));
        layer.insert(QStringLiteral("align"), QStringLiteral("center"));
    } else if (emoji) {
        layer.insert(QStringLiteral("emoji"), *answer);
    } else if (kind == QLatin1String("mention")) {
        // One leading "@" is dropped: "@sam" becomes "sam".
        QString name = *answer;
        if (name.startsWith(QLatin1Char('@')))
            name.remove(0, 1);
        layer.insert(QStringLiteral("user_name"), name);
    } else if (kind == QLatin1String("link")) {
        // A refused link sets the error and adds nothing; the member has to start the layer again.
        if (!isWebLink(*answer)) {
            self->setError(desktopText(QStringLiteral("invalid_link")));
            co_return;
        }
        layer.insert(QStringLiteral("url"), *answer);
    }
    self->addLayer(layer);
}

// Compares the selection before and after instead of trusting the index, so the signal follows
// what the list really holds.
void StoryComposerState::selectLayer(int index)
{
    if (m_publishing)
        return;
    const int before = m_layers->selected();
    m_layers->setSelected(index);
    if (m_layers->selected() != before)
        emit selectionChanged();
}

// Places a square handle above the layer, else below it, else inside its top edge. In a 300 by 500
// canvas with side 24, a box from 100 to 140 puts it at y 72. A box from 10 to 50 would give -18,
// so it goes below, at 54. A box filling the height fits neither way, and it ends at 0.
QRectF StoryComposerState::handleRect(QRectF layerBox, QPointF layerPoint, QSizeF canvas, double side)
{
    constexpr double gap = 4;
    // Never below 0, because std::clamp needs its lower bound not to exceed the upper one, which a
    // canvas smaller than the handle would break.
    const double maxX = std::max(0.0, canvas.width() - side);
    const double maxY = std::max(0.0, canvas.height() - side);
    // A layer without a measured box gets the handle centred on its point, kept inside the canvas.
    if (layerBox.isEmpty()) {
        return {std::clamp(layerPoint.x() - side / 2, 0.0, maxX), std::clamp(layerPoint.y() - side / 2, 0.0, maxY),
            side, side};
    }
    const double x = std::clamp(layerBox.center().x() - side / 2, 0.0, maxX);
    double y = layerBox.top() - gap - side;
    if (y < 0)
        y = layerBox.bottom() + gap;
    if (y > maxY)
        y = std::clamp(layerBox.top(), 0.0, maxY);
    return {x, y, side, side};
}

// Takes the movement in canvas units and stores it as a fraction: 20 on a canvas 400 wide moves x
// from 0.5 to 0.55. An empty canvas is refused, as it would mean dividing by zero.
void StoryComposerState::moveLayer(int index, double dx, double dy)
{
    if (m_publishing || index < 0 || index >= m_layers->rowCount() || m_canvasSize.isEmpty())
        return;
    // Selecting first makes the moved layer the edited one.
    selectLayer(index);
    QJsonObject layer = m_layers->at(index);
    const double x = readStoryNumber(layer.value(u"x"), 0.5) + dx / m_canvasSize.width();
    const double y = readStoryNumber(layer.value(u"y"), 0.5) + dy / m_canvasSize.height();
    // The layer's point stays at least the margin away from each edge, so it cannot be dragged out
    // of reach.
    layer.insert(QStringLiteral("x"), std::clamp(x, edgeMargin, 1.0 - edgeMargin));
    layer.insert(QStringLiteral("y"), std::clamp(y, edgeMargin, 1.0 - edgeMargin));
    changeLayer(index, layer);
}

// Multiplies by the canvas size only because moveLayer divides by it again; one step is therefore
// the same fraction on every canvas.
void StoryComposerState::nudgeSelected(int stepsX, int stepsY)
{
    const int row = m_layers->selected();
    if (row >= 0)
        moveLayer(row, stepsX * nudgeStep * m_canvasSize.width(), stepsY * nudgeStep * m_canvasSize.height());
}

void StoryComposerState::removeSelectedLayer()
{
    const int row = m_layers->selected();
    if (m_publishing || row < 0)
        return;
    // The removed row is the selected one, so the editor's values change along with the document.
    m_layers->remove(row);
    emit documentChanged();
    emit selectionChanged();
}

// Edits a copy of the selected layer and stores it at the end. An unknown key or a refused value
// returns before that, so nothing changes and no signal is sent.
void StoryComposerState::setSelectedValue(const QString &key, const QVariant &value)
{
    const int row = m_layers->selected();
    if (m_publishing || row < 0)
        return;
    QJsonObject layer = m_layers->at(row);
    if (key == QLatin1String("text")) {
        layer.insert(key, value.toString().left(maxTextLength));
    } else if (key == QLatin1String("font") || key == QLatin1String("style")) {
        layer.insert(key, value.toString());
    } else if (key == QLatin1String("color")) {
        if (!swatches.contains(value.toString()))
            return;
        layer.insert(key, value.toString());
    } else if (key == QLatin1String("align")) {
        static const QStringList aligns{QStringLiteral("start"), QStringLiteral("center"), QStringLiteral("end")};
        if (!aligns.contains(value.toString()))
            return;
        layer.insert(key, value.toString());
    } else if (key == QLatin1String("background")) {
        // Off is stored as an empty text, which editor() reads back as no background.
        layer.insert(key, value.toBool() ? QStringLiteral("#000000") : QString());
    } else if (key == QLatin1String("scale") || key == QLatin1String("rotation")) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // NaN and infinity convert without an error but have no JSON number form, so they are
        // refused here.
        if (!ok || !std::isfinite(number))
            return;
        // Values beyond the range stop at its end and do not wrap: a rotation of 200 becomes 180.
        layer.insert(key,
            key == QLatin1String("scale") ? std::clamp(number, minScale, maxScale) : std::clamp(number, -180.0, 180.0));
    } else {
        return;
    }
    changeLayer(row, layer);
}

// ---- music and media ------------------------------------------------------------------------

QCoro::Task<void> StoryComposerState::pickMusic()
{
    if (m_publishing || !m_pickers)
        co_return;
    QPointer<StoryComposerState> self(this);
    const std::optional<QJsonObject> track = co_await m_pickers->pickFromMediaLibrary(MediaLibraryRequest{musicPath,
        desktopText(QStringLiteral("music")), m_token, m_capabilities.isEnabled(QStringLiteral("story_music_library")),
        m_capabilities.isEnabled(QStringLiteral("story_music_itunes"))});
    // The publishing flag is checked again because a publish may have started while the picker was
    // open.
    if (!self || !track || self->m_publishing)
        co_return;
    self->m_music = *track;
    // Counts every change of track, including replacing one track with another and removing it.
    ++self->m_musicRevision;
    emit self->musicChanged();
    emit self->documentChanged();
    const auto &all = self->m_layers->layers();
    // An existing music layer is kept with its place and style, so choosing another track only
    // swaps the music. At the layer limit the track is set without a layer.
    const bool hasMusicLayer = std::any_of(all.cbegin(), all.cend(),
        [](const QJsonObject &layer) { return layer.value(u"type").toString() == QLatin1String("music"); });
    if (!hasMusicLayer)
        self->addLayer(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("music")}, {QStringLiteral("style"), QStringLiteral("pill")}});
}

// Takes away the track and the layers that show it. The layers are cleared even when no track is
// set.
void StoryComposerState::removeMusic()
{
    if (m_publishing)
        return;
    if (m_music) {
        m_music.reset();
        ++m_musicRevision;
        emit musicChanged();
    }
    // Deselects before the rows go, so the selection cannot point at a removed or shifted row.
    m_layers->setSelected(-1);
    // Goes from the end because a removal shifts the later rows down. Going forward with music at
    // rows 1 and 2, removing row 1 would move the other into its place and the loop would pass it
    // by.
    for (int row = m_layers->rowCount() - 1; row >= 0; --row) {
        if (m_layers->at(row).value(u"type").toString() == QLatin1String("music"))
            m_layers->remove(row);
    }
    emit documentChanged();
    emit selectionChanged();
}

// Picks a file, uploads it and makes it the story's source. The draft changes only after the
// upload has succeeded, so a failure keeps the earlier media and its strokes.
QCoro::Task<void> StoryComposerState::pickMedia(QString kind)
{
    if (m_publishing || !m_pickers)
        co_return;
    const bool video = kind == QLatin1String("video");
    if (video && !videoModeOffered())
        co_return;
    QPointer<StoryComposerState> self(this);
    QString path;
    try {
        // A picker failure is only logged and does not reach the member's error text.
        path = co_await m_pickers->pickFile(video ? ChatFileType::video : ChatFileType::image);
    } catch (...) {
        qWarning().noquote() << "The story media could not be picked:" << ::errorText(std::current_exception());
        co_return;
    }
    if (!self || self->m_publishing || path.trimmed().isEmpty())
        co_return;
    // Copied to locals because the upload may outlast this object.
    QPointer<ChatApiClient> api = self->m_api;
    const QString token = self->m_token;
    self->setProgress(0, false);
    // Shares the publish step's flag, so edits, a second upload and closing are blocked until the
    // upload ends.
    self->setPublishing(true);
    std::optional<QString> failure;
    QString source;
    try {
        if (!api || token.isEmpty())
            throw AppException(noSessionText);
        const auto progress = [self](qint64 sent, qint64 total) {
            if (self && total > 0)
                self->setProgress(double(sent) / double(total), false);
        };
        const UploadResult upload = video ? co_await api->uploadVideo(path, token, progress)
                                          : co_await api->uploadPhoto(path, token, progress);
        // The URL comes first here and the source is the fallback; an answer with neither counts
        // as a failure.
        source = upload.url().trimmed();
        if (source.isEmpty())
            source = upload.source().trimmed();
        if (source.isEmpty())
            throw AppException(noUploadText);
    } catch (...) {
        failure = ::errorText(std::current_exception());
    }
    // With the dialog gone there is no draft left to update, so the upload's result is dropped.
    if (!self)
        co_return;
    if (failure) {
        self->setError(failure);
    } else {
        self->m_type = video ? QStringLiteral("video") : QStringLiteral("photo");
        self->m_source = source;
        // The strokes were drawn over the previous picture. This works only because clearStrokes,
        // unlike the other stroke methods, does not check the publishing flag, which is still on
        // here.
        self->clearStrokes();
        self->setError(std::nullopt);
        emit self->frameChanged();
        emit self->documentChanged();
    }
    // The flag goes off after the new source or the error is in place, so a publish cannot start
    // from a half-changed draft.
    self->setPublishing(false);
    self->setProgress(0, false);
}

// ---- the drawing --------------------------------------------------------------------------

void StoryComposerState::setDrawingMode(bool on)
{
    if (m_publishing || on == m_drawingMode)
        return;
    m_drawingMode = on;
    emit drawingModeChanged();
}

// Starts a new stroke with a single point, kept as a fraction of the canvas: x 90 on a width of
// 360 is stored as 0.25. The publish step scales the points back when it draws the image.
void StoryComposerState::startStroke(double x, double y)
{
    if (m_publishing || m_canvasSize.isEmpty())
        return;
    m_strokes.append(StoryStroke{QPointF(x / m_canvasSize.width(), y / m_canvasSize.height())});
    emit strokesChanged();
}

void StoryComposerState::extendStroke(double x, double y)
{
    // Without a started stroke there is no last one to extend, so a stray move is ignored.
    if (m_publishing || m_canvasSize.isEmpty() || m_strokes.isEmpty())
        return;
    m_strokes.last().append(QPointF(x / m_canvasSize.width(), y / m_canvasSize.height()));
    emit strokesChanged();
}

void StoryComposerState::undoStroke()
{
    if (m_publishing || m_strokes.isEmpty())
        return;
    // Removes the whole last stroke, not its last point.
    m_strokes.removeLast();
    emit strokesChanged();
}

void StoryComposerState::clearStrokes()
{
    if (m_strokes.isEmpty())
        return;
    m_strokes.clear();
    emit strokesChanged();
}

// ---- the view's entry points ----------------------------------------------------------------

void StoryComposerState::offerLayer(const QString &kind)
{
    // The entry points return at once and leave the coroutine to run on its own. Callers that need
    // to wait for the end use the task itself.
    startDetached(addLayerOfType(kind), QStringLiteral("stories:composer:layer"));
}

void StoryComposerState::chooseMusic()
{
    startDetached(pickMusic(), QStringLiteral("stories:composer:music"));
}

void StoryComposerState::chooseMedia(const QString &kind)
{
    startDetached(pickMedia(kind), QStringLiteral("stories:composer:media"));
}

void StoryComposerState::publish()
{
    startDetached(publishStory(), QStringLiteral("stories:composer:publish"));
}

void StoryComposerState::close()
{
    // Ignored during a publish or a media upload, since both set the flag.
    if (!m_publishing)
        emit finished(false);
}
