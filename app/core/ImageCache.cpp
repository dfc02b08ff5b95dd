/*
 * Keeps downloaded images in a directory, with an SQLite index of their URL, file name, size and
 * last use. load() answers from the index when the file still matches; otherwise it joins a
 * running download of the same URL or starts one. A new file is checked and written, then
 * recorded, and then the least recently used entries are evicted until the total fits. The index
 * and the files must agree: opening removes files without a row, and an index that cannot be read
 * is rebuilt together with an emptied directory.
 */
#include "core/ImageCache.h"

#include "core/AppException.h"
#include "core/ReplyFinished.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>

#include <QCoroSignal>

namespace {

constexpr auto indexFileName = "index.sqlite";
// The suffix also marks what resetIndex and sweepOrphans may delete, so both leave other files in
// the directory alone.
constexpr auto fileSuffix = ".img";

// The hash gives any URL a name of fixed length without path characters: 64 hex digits and the
// suffix.
QString fileNameFor(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex())
        + QLatin1String(fileSuffix);
}

// Qt registers database connections by name for the whole process, so each cache needs its own.
int connectionCounter = 0;

} // namespace

// One running download that later requests for the same URL wait on.
class ImageDownload : public QObject
{
    Q_OBJECT

public:
    // The path or the error is set before done() is emitted; waiters read them after it.
    QString path;
    std::exception_ptr error;

signals:
    void done();
};

ImageCache::ImageCache(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this))
{
    m_dir = m_options.directory;
    if (m_dir.isEmpty())
        m_dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
    QDir().mkpath(m_dir);
    QFile::setPermissions(m_dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_connection = QStringLiteral("image-cache-%1").arg(++connectionCounter);
    // Redirects may not go from https to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    openIndex();
}

ImageCache::~ImageCache()
{
    {
        // The inner block destroys this handle before removeDatabase, which requires that no
        // handle of the connection is left.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

ImageCache *ImageCache::instance()
{
    // The pointer turns null when the cache is destroyed, and the next call then creates a new
    // one.
    static QPointer<ImageCache> cache;
    if (!cache)
        cache = new ImageCache(Options{}, nullptr);
    return cache;
}

bool ImageCache::isLoadableUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

QString ImageCache::indexPath() const
{
    return m_dir + QLatin1Char('/') + QLatin1String(indexFileName);
}

void ImageCache::openIndex()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(indexPath());
    if (db.open() && prepareSchema()) {
        sweepOrphans();
        return;
    }
    qWarning().noquote() << "[IMAGE CACHE] rebuilding a damaged index:" << db.lastError().text();
    resetIndex();
}

bool ImageCache::prepareSchema()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    // A healthy database answers with the single row "ok"; a file that is no database fails in
    // exec().
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()
        || query.value(0).toString() != QLatin1String("ok"))
        return false;
    // Ends the running read before the schema statements below.
    query.finish();
    return query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS images ("
                                     "url TEXT PRIMARY KEY, file TEXT NOT NULL, "
                                     "size INTEGER NOT NULL, last_used INTEGER NOT NULL)"))
        && query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS images_last_used ON images(last_used)"));
}

void ImageCache::resetIndex()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    // Without a usable index the files cannot be trusted either: start empty.
    QDir dir(m_dir);
    for (const QString &name : dir.entryList({QStringLiteral("*") + QLatin1String(fileSuffix)}, QDir::Files))
        dir.remove(name);
    // Journal files go too, since SQLite could apply an old journal to the new database.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(indexPath() + QLatin1String(suffix));
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    db.setDatabaseName(indexPath());
    if (db.open() && prepareSchema())
        return;
    // The directory refuses a database: keep an index for this run only.
    qWarning().noquote() << "[IMAGE CACHE] index unavailable, using memory:" << db.lastError().text();
    db.close();
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open() || !prepareSchema())
        qWarning().noquote() << "[IMAGE CACHE] no index:" << db.lastError().text();
}

void ImageCache::sweepOrphans()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSet<QString> known;
    QSqlQuery query(db);
    // Without the list every image would look like an orphan, so a failed read deletes nothing.
    if (!query.exec(QStringLiteral("SELECT file FROM images")))
        return;
    while (query.next())
        known.insert(query.value(0).toString());
    QDir dir(m_dir);
    for (const QString &name : dir.entryList({QStringLiteral("*") + QLatin1String(fileSuffix)}, QDir::Files)) {
        if (!known.contains(name))
            dir.remove(name);
    }
}

qint64 ImageCache::nextStamp()
{
    // Stamps strictly increase, even when the clock stands still or goes back: with a last stamp
    // of 1000 and a clock at 1000 the result is 1001. This keeps the order of use clear for
    // evict().
    m_lastStamp = std::max(QDateTime::currentMSecsSinceEpoch(), m_lastStamp + 1);
    return m_lastStamp;
}

// Returns the path of a usable file, or nothing, which makes load() download. A hit also counts as
// a use.
std::optional<QString> ImageCache::lookup(const QString &key)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT file, size FROM images WHERE url = ?"));
    query.addBindValue(key);
    if (!query.exec()) {
        qWarning().noquote() << "[IMAGE CACHE] index read failed:" << query.lastError().text();
        resetIndex();
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    const QString file = query.value(0).toString();
    const qint64 size = query.value(1).toLongLong();
    query.finish();
    const QString path = m_dir + QLatin1Char('/') + file;
    const QFileInfo info(path);
    if (file != fileNameFor(key) || !info.isFile() || info.size() != size) {
        // The file went missing or changed: forget it and download again.
        QSqlQuery remove(db);
        remove.prepare(QStringLiteral("DELETE FROM images WHERE url = ?"));
        remove.addBindValue(key);
        remove.exec();
        QFile::remove(path);
        return std::nullopt;
    }
    QSqlQuery touch(db);
    touch.prepare(QStringLiteral("UPDATE images SET last_used = ? WHERE url = ?"));
    touch.addBindValue(nextStamp());
    touch.addBindValue(key);
    // The result is not checked: a failed update just leaves the entry with an older stamp, and
    // the file can still be shown.
    touch.exec();
    return path;
}

QCoro::Task<QString> ImageCache::load(QUrl url)
{
    if (!isLoadableUrl(url))
        throw AppException(QStringLiteral("Only http and https images can be loaded."));
    // The encoded URL is the key of both the index and the running downloads; contains() must
    // build it in the same way.
    const QString key = url.toString(QUrl::FullyEncoded);
    if (const auto path = lookup(key))
        co_return *path;

    // A copy of the shared pointer, so the download object stays alive after it has left the map.
    if (const auto running = m_inflight.value(key)) {
        co_await qCoro(running.get(), &ImageDownload::done);
        if (running->error)
            std::rethrow_exception(running->error);
        // A copy: co_return moves from an lvalue, and the path is shared.
        const QString path = running->path;
        co_return path;
    }

    const auto pending = std::make_shared<ImageDownload>();
    // Entered before the first wait, so a second request for this URL finds it instead of starting
    // another download.
    m_inflight.insert(key, pending);
    // The cache can be destroyed during the wait; the map is then not touched.
    QPointer<ImageCache> self(this);
    try {
        pending->path = co_await download(key);
    } catch (...) {
        // Kept instead of thrown at once, so the waiters are woken and get the same error.
        pending->error = std::current_exception();
    }
    // Removed before the signal, so a load started by a woken waiter does not join a finished
    // download and wait for a signal that has already passed.
    if (self)
        m_inflight.remove(key);
    emit pending->done();
    if (pending->error)
        std::rethrow_exception(pending->error);
    const QString path = pending->path;
    co_return path;
}

QCoro::Task<QString> ImageCache::download(QString key)
{
    QNetworkRequest request{QUrl(key)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply *reply = m_network->get(request);
    QPointer<QNetworkReply> guard(reply);

    // The handlers below set these flags by reference; they live in the coroutine, which stays
    // suspended during the download.
    bool timedOut = false;
    bool tooLarge = false;
    const qint64 maxBytes = m_options.maxFileBytes;
    connect(
        reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes, &tooLarge](qint64 received, qint64 total) {
            // The total is -1 when the server does not announce it, so the received count is
            // checked as well. A file of exactly maxBytes is accepted. Aborting finishes the reply
            // and so ends the wait.
            if (received > maxBytes || total > maxBytes) {
                tooLarge = true;
                reply->abort();
            }
        });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    // The limit covers the whole download, not a pause between two pieces of data.
    limit.start(m_options.timeoutMs);
    co_await ReplyFinished(reply);
    limit.stop();
    // The reply was destroyed during the wait, perhaps with the cache that owns the network
    // manager, so neither may be used from here on.
    if (!guard)
        throw AppException(QStringLiteral("The image download was cancelled."));
    reply->deleteLater();
    disconnect(reply, &QNetworkReply::downloadProgress, reply, nullptr);
    // The flags are checked before the reply's error, because abort() sets an error too and its
    // general message would hide the real reason.
    if (timedOut)
        throw AppException(QStringLiteral("The image download timed out."));
    if (tooLarge)
        throw AppException(QStringLiteral("The image is too large."));
    if (reply->error() != QNetworkReply::NoError)
        throw AppException(QStringLiteral("The image could not be downloaded: %1").arg(reply->errorString()));
    // A reply without a status code gives 0 and is refused below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        throw AppException(QStringLiteral("The image could not be downloaded (HTTP %1).").arg(status));
    // After redirects this is the final address, which needs the same check as the first.
    if (!isLoadableUrl(reply->url()))
        throw AppException(QStringLiteral("Only http and https images can be loaded."));

    const QByteArray bytes = reply->readAll();
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // canRead() recognises the format without decoding the whole picture.
        if (bytes.isEmpty() || !reader.canRead())
            throw AppException(QStringLiteral("The downloaded file is not an image."));
    }

    const QString fileName = fileNameFor(key);
    const QString path = m_dir + QLatin1Char('/') + fileName;
    QDir().mkpath(m_dir);
    // The data goes to a temporary file that commit() renames, so a failed write leaves no half
    // image under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppException(QStringLiteral("The image could not be stored: %1").arg(file.errorString()));
    // The row is written after the file exists, and eviction follows so that the total includes
    // the new file.
    store(key, fileName, bytes.size());
    evict(key);
    co_return path;
}

void ImageCache::store(const QString &key, const QString &fileName, qint64 size)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    // The URL is the primary key; replacing lets a repeated download update its row instead of
    // failing.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO images (url, file, size, last_used) VALUES (?, ?, ?, ?)"));
    query.addBindValue(key);
    query.addBindValue(fileName);
    query.addBindValue(size);
    query.addBindValue(nextStamp());
    if (!query.exec()) {
        qWarning().noquote() << "[IMAGE CACHE] index write failed:" << query.lastError().text();
        resetIndex();
    }
}

// With a limit of 100 and entries of 60 (older) and 50 (kept), the total of 110 drops to 50. The
// kept entry stays even when it alone exceeds the limit, since the query then finds no other row.
void ImageCache::evict(const QString &keep)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Bounded: each round removes one entry or stops.
    for (int round = 0; round < 100000 && totalBytes() > m_options.maxTotalBytes; ++round) {
        QSqlQuery oldest(db);
        oldest.prepare(QStringLiteral("SELECT url, file FROM images WHERE url <> ? ORDER BY last_used ASC LIMIT 1"));
        oldest.addBindValue(keep);
        if (!oldest.exec() || !oldest.next())
            return;
        const QString url = oldest.value(0).toString();
        const QString file = oldest.value(1).toString();
        oldest.finish();
        QSqlQuery remove(db);
        remove.prepare(QStringLiteral("DELETE FROM images WHERE url = ?"));
        remove.addBindValue(url);
        // The row goes first: if the file then remains, sweepOrphans removes it at the next start.
        if (!remove.exec())
            return;
        QFile::remove(m_dir + QLatin1Char('/') + file);
    }
}

// Asks the index alone: unlike lookup(), it does not check the file and does not count as a use.
bool ImageCache::contains(const QUrl &url) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT 1 FROM images WHERE url = ?"));
    query.addBindValue(url.toString(QUrl::FullyEncoded));
    return query.exec() && query.next();
}

qint64 ImageCache::totalBytes() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // SUM over no rows is NULL, which COALESCE turns into 0. A failed query also gives 0, which
    // stops evict().
    if (!query.exec(QStringLiteral("SELECT COALESCE(SUM(size), 0) FROM images")) || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

int ImageCache::entryCount() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM images")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

#include "ImageCache.moc"
