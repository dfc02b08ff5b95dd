/*
 * Runs ImageCache against a small HTTP server on the loopback address and judges it by how many
 * requests arrive, which files and entries remain and which error a load ends with. init() gives
 * every test a new directory and a new server, so hit counts start at zero and no picture is left
 * from an earlier test. The server works through signals in the same thread as the tests, so a
 * load can move on only while the event loop runs.
 */
#include "core/ImageCache.h"
#include "core/AppException.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace {

// Encodes a one-colour square in memory; the buffer writes straight into bytes. The colour lets a
// test recognise the picture again, and a larger side gives a larger file.
QByteArray pngOf(QColor color, int side = 16)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small plain-HTTP server on the loopback address that counts requests and
// answers each path with a fixed body after an optional delay.
class ImageServer : public QObject
{
public:
    // The tests fill this as {status, body, delay}, so the order of the fields matters.
    struct Answer
    {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
    };

    ImageServer()
    {
        // No port is given, so the system picks a free one and url() reads it back. Parallel runs
        // do not collide.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                handle(socket);
        });
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    QHash<QString, Answer> answers;
    // Counts requests by path, including those that get a 404. Reading with value() gives 0 for a
    // path nobody asked for.
    QHash<QString, int> hits;

private:
    void handle(QTcpSocket *socket)
    {
        // Each connection collects its own bytes. The lambda shares ownership, so the buffer lives
        // as long as the signal connection.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // A request may arrive in pieces, so nothing is answered before the blank line that
            // ends the headers.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // "GET /red.png HTTP/1.1" splits into three parts, and part 1 is the path. value()
            // gives an empty one if the line is too short.
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString path = QString::fromLatin1(requestLine.value(1));
            // Emptied so that a later readyRead does not count the same request again.
            buffer->clear();
            hits[path] += 1;
            const Answer answer = answers.value(path, Answer{404, QByteArray("missing"), 0});
            // The socket is the timer's context: if the client goes away during the delay and the
            // socket is deleted, the answer is dropped and no dead pointer is used.
            QTimer::singleShot(answer.delayMs, socket, [socket, answer] {
                QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
                out += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
                out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
                out += answer.body;
                socket->write(out);
                socket->disconnectFromHost();
            });
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
};

// Both loads start before either is awaited, because a QCoro task begins to run when it is called.
// Awaiting the first before calling the second would test just an ordinary cache hit. The cache is
// a plain pointer and has to outlive the task.
QCoro::Task<QStringList> loadBoth(ImageCache *cache, QUrl url)
{
    auto first = cache->load(url);
    auto second = cache->load(url);
    QStringList paths;
    paths << co_await std::move(first);
    paths << co_await std::move(second);
    co_return paths;
}

} // namespace

class ImageCacheTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Both are held by pointer so that init() can replace them for each test.
    std::unique_ptr<ImageServer> m_server;

    // The default limit of 1,048,576 bytes is far above a few tiny pictures, so eviction matters
    // just where a smaller one is passed. Caches built in the same test share one directory.
    ImageCache::Options options(qint64 maxTotal = 1 << 20) const
    {
        ImageCache::Options o;
        o.directory = m_dir->path();
        o.maxTotalBytes = maxTotal;
        o.timeoutMs = 5000;
        return o;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<ImageServer>();
        m_server->answers.insert(QStringLiteral("/red.png"), {200, pngOf(Qt::red), 0});
        // The 300 ms delay keeps the request open long enough for a second load, or for the
        // deletion of the cache after 50 ms.
        m_server->answers.insert(QStringLiteral("/slow.png"), {200, pngOf(Qt::green), 300});
    }

    void concurrentRequestsShareOneDownload()
    {
        ImageCache cache(options());
        const QStringList paths = runTask(loadBoth(&cache, QUrl(m_server->url(QStringLiteral("/slow.png")))));
        // Two loads but one request, and the same path for both: the second has joined the
        // download of the first.
        QCOMPARE(m_server->hits.value(QStringLiteral("/slow.png")), 1);
        QCOMPARE(paths[0], paths[1]);
        QCOMPARE(QImage(paths[0]).pixelColor(0, 0), QColor(Qt::green));
        // A later request is answered from disk.
        runTask(cache.load(QUrl(m_server->url(QStringLiteral("/slow.png")))));
        QCOMPARE(m_server->hits.value(QStringLiteral("/slow.png")), 1);
    }

    // The inner block destroys the first cache before another opens the same directory, as a
    // restart would. The hit count stays at 1, so the second one answers from disk.
    void cachedAcrossRuns()
    {
        {
            ImageCache cache(options());
            runTask(cache.load(QUrl(m_server->url(QStringLiteral("/red.png")))));
        }
        ImageCache again(options());
        QVERIFY(again.contains(QUrl(m_server->url(QStringLiteral("/red.png")))));
        runTask(again.load(QUrl(m_server->url(QStringLiteral("/red.png")))));
        QCOMPARE(m_server->hits.value(QStringLiteral("/red.png")), 1);
    }

    // The three pictures have equal size and the limit is two and a half of them. Loading c makes
    // three, so one must go. The second load of a leaves b as the one used longest ago; without
    // it, a would be evicted.
    void leastRecentlyUsedEvicted()
    {
        const QByteArray image = pngOf(Qt::blue, 64);
        for (const char *name : {"/a.png", "/b.png", "/c.png"})
            m_server->answers.insert(QString::fromLatin1(name), {200, image, 0});
        // Room for two images.
        ImageCache cache(options(image.size() * 2 + image.size() / 2));
        const auto url = [this](const char *path) { return QUrl(m_server->url(QString::fromLatin1(path))); };
        runTask(cache.load(url("/a.png")));
        runTask(cache.load(url("/b.png")));
        runTask(cache.load(url("/a.png"))); // a is now the most recent
        runTask(cache.load(url("/c.png")));
        QVERIFY(cache.contains(url("/a.png")));
        QVERIFY(!cache.contains(url("/b.png")));
        QVERIFY(cache.contains(url("/c.png")));
        QCOMPARE(cache.entryCount(), 2);
        QVERIFY(cache.totalBytes() <= image.size() * 2 + image.size() / 2);
        // Only indexed files stay on disk.
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.img")}, QDir::Files).size(), 2);
    }

    void corruptIndexRecovered()
    {
        {
            ImageCache cache(options());
            runTask(cache.load(QUrl(m_server->url(QStringLiteral("/red.png")))));
        }
        QFile index(m_dir->filePath(QStringLiteral("index.sqlite")));
        // The first cache is already gone, so nothing holds the index open. It becomes 4096
        // letters x, which lack the header of an SQLite database. The new cache must start empty
        // and fetch the picture a second time.
        QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write(QByteArray(4096, 'x'));
        index.close();

        ImageCache cache(options());
        QCOMPARE(cache.entryCount(), 0);
        const QString path = runTask(cache.load(QUrl(m_server->url(QStringLiteral("/red.png")))));
        QCOMPARE(QImage(path).pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(m_server->hits.value(QStringLiteral("/red.png")), 2);
        QCOMPARE(cache.entryCount(), 1);
    }

    void missingFileDownloadedAgain()
    {
        ImageCache cache(options());
        const QUrl url(m_server->url(QStringLiteral("/red.png")));
        const QString path = runTask(cache.load(url));
        // Removes the file while its entry stays in the index. The next load has to notice that,
        // ask the server again and end at the same path.
        QVERIFY(QFile::remove(path));
        QCOMPARE(runTask(cache.load(url)), path);
        QVERIFY(QFile::exists(path));
        QCOMPARE(m_server->hits.value(QStringLiteral("/red.png")), 2);
    }

    void aCacheThatGoesCancelsItsDownloads()
    {
        auto *cache = new ImageCache(options());
        QCoro::Task<QString> pending = cache->load(QUrl(m_server->url(QStringLiteral("/slow.png"))));
        // Fires while the answer is still 250 ms away, so the cache dies with the load pending.
        // The waiting task must then end in an AppException and not hang.
        QTimer::singleShot(50, [cache] { delete cache; });
        try {
            runTask(std::move(pending), 5000);
            QFAIL("the download cannot end well without its cache");
        } catch (const AppException &error) {
            QCOMPARE(error.message(), QStringLiteral("The image download was cancelled."));
        }
    }

    void refusedAndFailedLoads_data()
    {
        QTest::addColumn<QString>("url");
        // Addresses refused at once must leave the server untouched, while a failed download
        // counts one request.
        QTest::addColumn<bool>("reachesServer");
        QTest::newRow("file URL") << "file:///etc/passwd" << false;
        QTest::newRow("data URL") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("relative") << "/red.png" << false;
        QTest::newRow("not found") << "/nothing.png" << true;
        QTest::newRow("not an image") << "/text.png" << true;
    }
    void refusedAndFailedLoads()
    {
        QFETCH(QString, url);
        QFETCH(bool, reachesServer);
        // The status is 200, so only a look at the content can tell that this is no picture.
        m_server->answers.insert(QStringLiteral("/text.png"), {200, QByteArray("hello, not an image"), 0});
        ImageCache cache(options());
        // "/red.png" and the two server rows all begin with a slash, so reachesServer tells them
        // apart. The first stays relative, without scheme or host; the others get the server's
        // address.
        const QUrl target = url.startsWith(QLatin1Char('/')) && reachesServer ? QUrl(m_server->url(url)) : QUrl(url);
        QVERIFY_THROWS_EXCEPTION(AppException, runTask(cache.load(target)));
        int total = 0;
        // Adds up the hits of all paths, so a request to an unexpected one shows too. as_const
        // keeps the loop from detaching the hash.
        for (const int hits : std::as_const(m_server->hits))
            total += hits;
        QCOMPARE(total, reachesServer ? 1 : 0);
        QCOMPARE(cache.entryCount(), 0);
    }
};

PARLOHAUS_TEST(ImageCacheTest)

#include "ImageCacheTest.moc"
