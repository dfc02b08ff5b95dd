// The composer's publish step: the checks, the drawing as a PNG file in the
// private folder, its upload, the publish request, and the file's removal
// whatever the outcome.
#include "chat/api/ChatApiClient.h"
#include "core/AppException.h"
#include "core/PrivateFolder.h"
#include "i18n/AppTranslations.h"
#include "stories/StoryComposerState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>

#include <chrono>

namespace {

QString drawingFailedText()
{
    return translate(QStringLiteral("desktop_drawing_failed"));
}

// Removes the drawing file when the publish attempt ends, however it ends.
struct DrawingFileGuard
{
    // Empty until a drawing has been written, so an attempt without strokes removes nothing.
    QString path;
    ~DrawingFileGuard()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

} // namespace

QString StoryComposerState::drawingFolder()
{
    return PrivateFolder::ensure(QStringLiteral("parlohaus-story-drawings"), QStringLiteral("story drawing"));
}

// Returns the path of a complete, non-empty PNG or throws; the caller then owns the file and has
// to remove it.
QString StoryComposerState::writeDrawing(const QImage &image)
{
    if (image.isNull())
        throw AppException(drawingFailedText());
    // Microseconds since the epoch make the name differ from one attempt to the next.
    const qint64 micros
        = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count();
    const QString path = QDir(drawingFolder()).filePath(QStringLiteral("tessaryn-story-%1.png").arg(micros));
    QFile file(path);
    // A name that is already taken is never written through (or removed).
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw AppException(drawingFailedText());
    // Narrows access to the owner before any picture data is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QImageWriter writer(&file, "png");
    const bool written = writer.write(image);
    // Closing flushes what is still buffered, so the size read next is the size on disk.
    file.close();
    if (!written || QFileInfo(path).size() <= 0) {
        QFile::remove(path);
        throw AppException(drawingFailedText());
    }
    return path;
}

// A text story needs a layer or a stroke. A photo or video story needs its uploaded source; layers
// and strokes alone do not count there.
bool StoryComposerState::hasContent() const
{
    if (textMode())
        return m_layers->rowCount() > 0 || !m_strokes.isEmpty();
    return !m_source.isEmpty();
}

// The drawing is passed in because it is known only after its upload; with "" the key is left out
// altogether.
QJsonObject StoryComposerState::storyBody(const QString &drawing) const
{
    QJsonArray layers;
    for (const QJsonObject &layer : m_layers->layers())
        layers.append(layer);
    QJsonObject story{{QStringLiteral("type"), m_type}, {QStringLiteral("source"), m_source},
        {QStringLiteral("background"), m_background}, {QStringLiteral("filter"), m_filter},
        {QStringLiteral("privacy"), m_privacy}, {QStringLiteral("layers"), layers}};
    if (m_music) {
        // A QJsonObject drops a key whose value is undefined, so a missing field is sent as null
        // to keep the key in place.
        const auto valueOf = [this](QStringView key) {
            const QJsonValue value = m_music->value(key);
            return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
        };
        story.insert(QStringLiteral("music"),
            QJsonObject{{QStringLiteral("provider"), valueOf(u"provider")}, {QStringLiteral("id"), valueOf(u"id")}});
    }
    if (!drawing.isEmpty())
        story.insert(QStringLiteral("drawing"), drawing);
    return story;
}

// Runs the checks, uploads the drawing if there is one, then sends the story. The object may be
// deleted at any wait, so from the first one on only locals and the guarded pointers are used.
QCoro::Task<void> StoryComposerState::publishStory()
{
    if (m_publishing || !m_capabilities.isEnabled(QStringLiteral("can_add_stories")))
        co_return;
    if (!hasContent()) {
        setError(translate(QStringLiteral("desktop_story_empty")));
        co_return;
    }
    const bool drawn = !m_strokes.isEmpty();
    // With strokes the bar starts at 0 and follows the upload; without them there is nothing to
    // measure and it is indeterminate.
    setProgress(0, !drawn);
    // The editing methods return early while this flag is set, which keeps the frame still and a
    // second publish out.
    setPublishing(true);
    setError(std::nullopt);

    QPointer<StoryComposerState> self(this);
    QPointer<ChatApiClient> api = m_api;
    const QString token = m_token;
    // The frame as it is now (nothing changes it while publishing), so the
    // request still goes out as it was when the dialog has gone meanwhile.
    QJsonObject story = storyBody(QString());
    std::optional<QString> failure;
    DrawingFileGuard file;
    try {
        // Thrown inside the try so that a missing session ends in the same failure path as a
        // refused request.
        if (!api || token.isEmpty())
            throw AppException(noSessionText);
        if (drawn) {
            file.path = writeDrawing(StoryStrokes::render(m_canvasSize, m_strokes));
            // Recorded for the destructor, which removes the file if the dialog goes away during
            // the upload.
            m_drawingFile = file.path;
            // A total of 0 or below is ignored, which also avoids a division by zero; 250 of 1000
            // bytes gives 0.25.
            const auto progress = [self](qint64 sent, qint64 total) {
                if (self && total > 0)
                    self->setProgress(double(sent) / double(total), false);
            };
            const UploadResult upload = co_await api->uploadPhoto(file.path, token, progress);
            // The source comes first here and the URL is the fallback, the reverse of pickMedia.
            QString drawing = upload.source().trimmed();
            if (drawing.isEmpty())
                drawing = upload.url().trimmed();
            if (drawing.isEmpty())
                throw AppException(noUploadText);
            story.insert(QStringLiteral("drawing"), drawing);
            // The upload is done but the request is not, so the bar turns indeterminate.
            if (self)
                self->setProgress(1, true);
            // The client may have been deleted during the upload, so it is checked again before
            // its next use.
            if (!api)
                throw AppException(noSessionText);
        }
        co_await api->request(publishPath, token, QJsonObject{{QStringLiteral("story"), story}});
    } catch (...) {
        failure = ::errorText(std::current_exception());
    }
    // Removes the file before any outcome is announced. The guard tries again later, which does
    // nothing to a missing file, and clearing the member spares the destructor the same.
    if (!file.path.isEmpty()) {
        QFile::remove(file.path);
        if (self && self->m_drawingFile == file.path)
            self->m_drawingFile.clear();
    }
    if (!self)
        co_return;
    // The frame is left untouched on failure, so the member can publish again as soon as the flag
    // is off.
    if (failure) {
        self->setError(failure);
        self->setPublishing(false);
        self->setProgress(0, false);
        co_return;
    }
    // Publishing stays on until the dialog has gone.
    emit self->finished(true);
}
