#include "stories/StoryVideoState.h"

#include "core/AppException.h"
#include "core/AppPalette.h"
#include "core/DetachedTask.h"
#include "core/MediaFetcher.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcStoryVideo, "parlohaus.stories.video")

StoryVideoState::StoryVideoState(QObject *parent) : QObject(parent)
{ }

StoryVideoState::~StoryVideoState() = default;

void StoryVideoState::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
    if (m_complete)
        start();
}

QColor StoryVideoState::playedColor() const
{
    return AppPalette::primary();
}

void StoryVideoState::componentComplete()
{
    m_complete = true;
    start();
}

// Another address is another video: set-up starts over.
void StoryVideoState::start()
{
    const int generation = ++m_generation;
    const bool hadSource = !m_localSource.isEmpty();
    m_localSource.clear();
    if (hadSource)
        emit localSourceChanged();
    if (m_status != Status::Loading) {
        m_status = Status::Loading;
        emit statusChanged();
    }
    // An address that does not parse, or is not http or https, fails at once.
    const QUrl url(m_url.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        settle(Status::Failed);
        return;
    }
    startDetached(fetch(url, generation), QStringLiteral("story video file"));
}

QCoro::Task<void> StoryVideoState::fetch(QUrl url, int generation)
{
    QPointer<StoryVideoState> self(this);
    QString path;
    try {
        path = co_await MediaFetcher::instance()->fetch(url, this);
    } catch (const AppException &error) {
        qCDebug(lcStoryVideo).noquote() << "video failed:" << error.message();
    }
    if (!self || generation != m_generation)
        co_return;
    if (path.isEmpty()) {
        settle(Status::Failed);
        co_return;
    }
    m_localSource = QUrl::fromLocalFile(path);
    emit localSourceChanged();
}

void StoryVideoState::playerReady()
{
    if (!m_localSource.isEmpty())
        settle(Status::Ready);
}

void StoryVideoState::playerFailed()
{
    settle(Status::Failed);
}

void StoryVideoState::settle(Status status)
{
    if (m_status != Status::Loading)
        return;
    m_status = status;
    emit statusChanged();
}

double StoryVideoState::aspectRatio(QSizeF videoSize)
{
    if (videoSize.width() <= 0 || videoSize.height() <= 0)
        return 0.5625;
    return videoSize.width() / videoSize.height();
}

QString StoryVideoState::formatTime(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}
