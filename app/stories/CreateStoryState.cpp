/*
 * Lets the user pick one media file, write a caption and publish both. m_publishing is the gate:
 * pick, submit and cancel do nothing while it is set. The coroutines hold a QPointer to this
 * object, because it can be destroyed while they wait, and test it before they touch a member
 * again.
 */
#include "stories/CreateStoryState.h"

#include "core/AppException.h"
#include "core/DetachedTask.h"

CreateStoryState::CreateStoryState(
    QString userName, QString userPhoto, Publish publish, HomeShellDialogs *pickers, QObject *parent)
    : QObject(parent),
      m_userName(std::move(userName)),
      m_userPhoto(std::move(userPhoto)),
      m_publish(std::move(publish)),
      m_pickers(pickers)
{ }

void CreateStoryState::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged();
}

QUrl CreateStoryState::imageSource() const
{
    return m_media && !m_media->isVideo() ? QUrl::fromLocalFile(m_media->path()) : QUrl();
}

void CreateStoryState::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void CreateStoryState::setPublishing(bool publishing)
{
    if (publishing == m_publishing)
        return;
    m_publishing = publishing;
    emit publishingChanged();
}

void CreateStoryState::setProgress(double progress, bool indeterminate)
{
    if (m_progress.set(progress, indeterminate))
        emit progressChanged();
}

QCoro::Task<void> CreateStoryState::pick(StoryComposerMediaType type)
{
    if (m_publishing || !m_pickers)
        co_return;
    QPointer<CreateStoryState> self(this);
    QString path;
    try {
        path = co_await m_pickers->pickFile(
            type == StoryComposerMediaType::video ? ChatFileType::video : ChatFileType::image);
    } catch (const std::exception &error) {
        qWarning().noquote() << "The story media could not be picked:" << ::errorText(error);
        co_return;
    }
    // While the picker was open this object may have gone or a publish may have begun. self is
    // tested first because the next test reads through it.
    if (!self || self->m_publishing || path.trimmed().isEmpty())
        co_return;
    self->m_media = StoryComposerMedia(path, type);
    emit self->mediaChanged();
    self->setError(std::nullopt);
}

QCoro::Task<void> CreateStoryState::submit()
{
    if (m_publishing)
        co_return;
    if (!m_media) {
        setError(noMediaText);
        co_return;
    }
    setProgress(0, false);
    // A QCoro task runs at once up to its first wait, so publishing is already on when publish()
    // returns and a second click ends at the check above.
    setPublishing(true);
    setError(std::nullopt);
    QPointer<CreateStoryState> self(this);
    std::optional<QString> failure;
    try {
        // The trimmed caption is a copy; m_caption keeps its spaces for another try after a
        // failure.
        co_await m_publish(m_caption.trimmed(), *m_media);
    } catch (...) {
        failure = ::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        self->setPublishing(false);
        self->setError(failure);
        co_return;
    }
    // Publishing stays on until the dialog has gone.
    emit self->finished(true);
}

void CreateStoryState::pickPhoto()
{
    startDetached(pick(StoryComposerMediaType::image), QStringLiteral("stories:pick"));
}

void CreateStoryState::pickVideo()
{
    startDetached(pick(StoryComposerMediaType::video), QStringLiteral("stories:pick"));
}

void CreateStoryState::publish()
{
    startDetached(submit(), QStringLiteral("stories:publish"));
}

void CreateStoryState::cancel()
{
    // Also silent after a success, since publishing is still on then, so no second result follows
    // finished(true).
    if (!m_publishing)
        emit finished(false);
}
