/*
 * Takes a video from its address to a local file that a player can open. A new address, or the end
 * of component creation, restarts set-up: the state returns to loading, an unusable address fails
 * at once, and otherwise a coroutine downloads the file and publishes its path. The player then
 * reports back, and the first outcome settles the state until the next restart. The static helpers
 * work out sizes and time labels without touching any of this.
 */
#include "stories/StoryVideoState.h"

#include "core/AppException.h"
#include "core/AppPalette.h"
#include "core/DetachedTask.h"
#include "core/MediaFetcher.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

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
    // Until the component is complete the address is only stored; componentComplete() then starts
    // set-up with the latest one.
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
    // A download begun for an earlier address compares this number when it resumes and drops its
    // result.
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
        // The path stays empty after an error, which the check below turns into Failed.
        qCDebug(lcStoryVideo).noquote() << "video failed:" << error.message();
    }
    // The object may be destroyed during the download, so `self` is tested before any member is
    // read.
    if (!self || generation != m_generation)
        co_return;
    if (path.isEmpty()) {
        settle(Status::Failed);
        co_return;
    }
    // The state stays Loading: having the file is not enough, playerReady() has to follow.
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
    // Only the first outcome counts, so a late player error cannot undo Ready.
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

QSizeF StoryVideoState::fitInRoundedBox(QSizeF box, double aspect, double radius)
{
    if (box.width() <= 0 || box.height() <= 0 || !(aspect > 0))
        return QSizeF(0, 0);
    const double width = std::min(box.width(), box.height() * aspect);
    const double r = std::clamp(radius, 0.0, std::min(box.width(), box.height()) / 2);
    // The picture's corner lies inside the quarter circle of the box's
    // rounded corner (or beside it, where the box is straight).
    const auto fits = [&](double w) {
        const double gapX = (box.width() - w) / 2;
        const double gapY = (box.height() - w / aspect) / 2;
        if (gapX >= r || gapY >= r)
            return true;
        return (r - gapX) * (r - gapX) + (r - gapY) * (r - gapY) <= r * r + 1e-6;
    };
    if (r <= 0 || fits(width))
        return QSizeF(width, width / aspect);
    // Smaller only widens the gaps: halve the interval to a tenth of a pixel.
    double low = 0;
    double high = width;
    // A 100 x 100 box with aspect 1 and radius 20 ends just under 88.3 after ten halvings. `low`
    // is returned because it is the end known to fit.
    while (high - low > 0.1) {
        const double middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return QSizeF(low, low / aspect);
}

QString StoryVideoState::formatTime(qint64 ms)
{
    // 3725000 ms is 3725 seconds and reads "1:02:05"; a negative position reads "0:00".
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}
