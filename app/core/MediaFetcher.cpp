/*
 * Turns a media address into a local file, kept in a cache folder under a name derived from the
 * address. fetch() answers from disk when the file is there. Otherwise the first caller runs
 * download(), and later callers for the same address join it through a shared record in
 * m_inflight, which carries the waiter count, the outcome and the done() signal. A download
 * streams into a temporary file, passes its checks, is renamed into place, and then evict() trims
 * the folder.
 */
#include "core/MediaFetcher.h"

#include "core/AppException.h"
#include "core/PrivateFolder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <QCoroNetworkReply>
#include <QCoroSignal>

namespace {

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

MediaFetcher::MediaFetcher(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this))
{ }

MediaFetcher::~MediaFetcher() = default;

MediaFetcher *MediaFetcher::instance()
{
    // The application object owns the fetcher and deletes it; the QPointer then reads as null
    // instead of dangling.
    static QPointer<MediaFetcher> fetcher;
    if (!fetcher)
        fetcher = new MediaFetcher(Options{}, qApp);
    return fetcher;
}

// Makes the folder on demand, so a mere lookup through pathFor() or contains() can create it, and
// can throw AppException when PrivateFolder refuses it.
QString MediaFetcher::directory() const
{
    if (!m_options.directory.isEmpty()) {
        QDir().mkpath(m_options.directory);
        QFile::setPermissions(
            m_options.directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return m_options.directory;
    }
    return PrivateFolder::ensure(QStringLiteral("parlohaus-media"), QStringLiteral("media"));
}

QString MediaFetcher::pathFor(const QUrl &url) const
{
    // The whole encoded address is hashed, so two addresses that differ only in the query get
    // different files. 40 hex digits are 160 of the 256 bits.
    const QByteArray hash = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex().left(40);
    // The suffix helps the media back end pick a demuxer; it is never a path.
    QString suffix = QFileInfo(url.path()).suffix().toLower();
    // "/a/Clip.MP4?x=1" gives "mp4", as path() leaves out the query; "/stream" has no suffix,
    // fails the pattern and gets "media".
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    if (!plain.match(suffix).hasMatch())
        suffix = QStringLiteral("media");
    return QDir(directory()).filePath(QString::fromLatin1(hash) + QLatin1Char('.') + suffix);
}

bool MediaFetcher::contains(const QUrl &url) const
{
    // The address is tested first, so a refused one does not touch the folder.
    return isWebUrl(url) && QFileInfo::exists(pathFor(url));
}

bool MediaFetcher::downloading(const QUrl &url) const
{
    return m_inflight.contains(url.toString(QUrl::FullyEncoded));
}

// The arguments are taken by value because the coroutine outlives the call expression and needs
// its own copies after each wait.
QCoro::Task<QString> MediaFetcher::fetch(QUrl url, QObject *owner)
{
    if (!isWebUrl(url))
        throw AppException(QStringLiteral("Only http and https media can be played."));
    const QString path = pathFor(url);
    // Files get this name only when complete, so existence alone is enough to answer without the
    // network.
    if (QFileInfo::exists(path)) {
        QFile(path).setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        co_return path;
    }
    const QString key = url.toString(QUrl::FullyEncoded);
    std::shared_ptr<MediaDownload> pending = m_inflight.value(key);
    const bool first = !pending;
    if (first) {
        pending = std::make_shared<MediaDownload>();
        // Entered before the first co_await, so a second caller arriving during the download finds
        // the record and joins it.
        m_inflight.insert(key, pending);
    }
    ++pending->waiters;
    QMetaObject::Connection release;
    if (owner) {
        // With two owners waiting, the first to go takes the count from 2 to 1 and the download
        // runs on; the second takes it to 0 and aborts it. A caller without an owner is not
        // counted down here, so it keeps the download going. The weak pointer stops a long-lived
        // owner's connection from keeping the record alive.
        release = connect(
            owner, &QObject::destroyed, pending.get(), [self = QPointer(this), key, weak = std::weak_ptr(pending)] {
                const auto download = weak.lock();
                if (!download || --download->waiters > 0)
                    return;
                // A stopped download takes no new waiters: a later fetch
                // of the address starts afresh.
                if (self && self->m_inflight.value(key) == download)
                    self->m_inflight.remove(key);
                if (download->reply)
                    download->reply->abort();
            });
    }
    if (first) {
        QPointer<MediaFetcher> self(this);
        try {
            pending->path = co_await download(url, path, pending);
        } catch (...) {
            // Kept instead of thrown on, so the joined callers are woken too and each rethrows the
            // same error below.
            pending->error = std::current_exception();
        }
        // Set before done() is emitted: whoever checks it afterwards must not wait for a signal
        // that has already passed.
        pending->finished = true;
        // The fetcher may have gone during the wait, and a stopped download's key may already
        // belong to a newer record, which must stay.
        if (self && m_inflight.value(key) == pending)
            m_inflight.remove(key);
        emit pending->done();
    } else if (!pending->finished) {
        co_await qCoro(pending.get(), &MediaDownload::done);
    }
    // Once the wait is over, the owner's end must no longer lower the count. Without an owner the
    // connection is empty and this does nothing.
    QObject::disconnect(release);
    if (pending->error)
        std::rethrow_exception(pending->error);
    // A copy: co_return moves from an lvalue, which would leave the other
    // waiters (resumed later) with an empty path.
    co_return QString(pending->path);
}

QCoro::Task<QString> MediaFetcher::download(QUrl url, QString path, std::shared_ptr<MediaDownload> pending)
{
    QNetworkRequest request(url);
    // Redirects from https down to http are refused, and a chain longer than five fails.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply *reply = m_network->get(request);
    QPointer<QNetworkReply> guard(reply);
    pending->reply = reply;
    bool cancelled = false;
    // Aborting for lack of waiters happens after the count has reached 0, which tells it apart
    // from the aborts for size, time or a failed write while someone still waits.
    connect(reply, &QNetworkReply::errorOccurred, reply, [&cancelled, pending](QNetworkReply::NetworkError error) {
        cancelled = error == QNetworkReply::OperationCanceledError && pending->waiters == 0;
    });

    // The bytes stream into the file as they come; it appears under its
    // name only when complete.
    auto file = std::make_shared<QSaveFile>(path);
    // The request is already under way here, so it has to be ended and the reply released before
    // leaving.
    if (!file->open(QIODevice::WriteOnly)) {
        reply->abort();
        reply->deleteLater();
        throw AppException(QStringLiteral("The media could not be stored: %1").arg(file->errorString()));
    }
    bool tooLarge = false;
    bool writeFailed = false;
    bool timedOut = false;
    const qint64 maxBytes = m_options.maxFileBytes;
    connect(reply, &QNetworkReply::readyRead, reply, [&, reply] {
        const QByteArray chunk = reply->readAll();
        // Tested before writing: with a bound of 104857600 bytes, 104857000 stored and 1000
        // arriving, the chunk is dropped. The flag is set before abort(), since abort() can finish
        // the reply at once and resume the waiting coroutine.
        if (file->size() + chunk.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (file->write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
        [this, url](qint64 received, qint64 total) { emit progress(url, received, total); });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    // Started once and not restarted by arriving bytes, so it bounds the whole transfer, not just
    // a silence.
    limit.start(m_options.timeoutMs);
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    limit.stop();
    // The reply was deleted during the wait, so nothing below may touch it.
    if (!guard) {
        file->cancelWriting();
        throw AppException(QStringLiteral("The media download was cancelled."));
    }
    // The handlers refer to locals of this coroutine, while the reply lives on until the event
    // loop deletes it; they must be cut off first.
    disconnect(reply, nullptr, reply, nullptr);
    reply->deleteLater();
    const auto fail = [&](const QString &text) {
        file->cancelWriting();
        file->commit(); // removes the temporary file
        return AppException(text);
    };
    // The own reasons come before reply->error(), because each of these aborts also shows up there
    // as a plain cancellation and would hide the real cause.
    if (timedOut)
        throw fail(QStringLiteral("The media download timed out."));
    if (cancelled)
        throw fail(QStringLiteral("The media download was cancelled."));
    if (tooLarge)
        throw fail(QStringLiteral("The media file is too large."));
    if (writeFailed)
        throw fail(QStringLiteral("The media could not be stored: %1").arg(file->errorString()));
    if (reply->error() != QNetworkReply::NoError)
        throw fail(QStringLiteral("The media could not be downloaded: %1").arg(reply->errorString()));
    // A missing status reads as 0 and fails the range test too.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        throw fail(QStringLiteral("The media could not be downloaded (HTTP %1).").arg(status));
    // Checked again because redirects may have led to another address than the one fetch()
    // accepted.
    if (!isWebUrl(reply->url()))
        throw fail(QStringLiteral("Only http and https media can be played."));
    // Takes bytes still buffered now that the readyRead handler is gone. A file of size 0 is
    // refused, or fetch() would later take it for a good cached copy.
    const QByteArray rest = reply->readAll();
    if ((!rest.isEmpty() && file->write(rest) != rest.size()) || file->size() == 0)
        throw fail(QStringLiteral("The media could not be downloaded: the answer was empty."));
    if (!file->commit())
        throw AppException(QStringLiteral("The media could not be stored: %1").arg(file->errorString()));
    // Runs after the commit so that the new file counts towards the total.
    evict(path);
    co_return path;
}

// With files of 40, 30 and 50 MB, oldest first, and a bound of 100 MB, the 40 MB one goes and the
// loop stops at 80. The file just fetched is passed over even when it alone exceeds the bound,
// since its path is about to be returned. A file that can't be removed still counts.
void MediaFetcher::evict(const QString &keep)
{
    QDir dir(directory());
    QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed); // oldest first
    qint64 total = 0;
    for (const QFileInfo &info : files)
        total += info.size();
    for (const QFileInfo &info : files) {
        if (total <= m_options.maxTotalBytes)
            break;
        if (info.absoluteFilePath() == QFileInfo(keep).absoluteFilePath())
            continue;
        if (QFile::remove(info.absoluteFilePath()))
            total -= info.size();
    }
}

void MediaFetcher::clear()
{
    QString folder;
    try {
        folder = directory();
    } catch (const AppException &error) {
        // Logged rather than thrown, so the caller's own work goes on when the folder is refused.
        qWarning("The media cache could not be emptied: %s", qPrintable(error.message()));
        return;
    }
    QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files))
        QFile::remove(info.absoluteFilePath());
}
