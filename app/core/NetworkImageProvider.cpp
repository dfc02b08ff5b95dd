/*
 * Carries network pictures from the cache into Qt Quick. sourceFor() packs an address and a shape
 * into an image source, and requestImageResponse() unpacks them again and returns a response
 * object at once. That response sends an ImageJob to the cache's thread, gets back a file path or
 * an error through a queued signal, decodes the file in its own thread and emits finished().
 * Refused addresses take the same route to finished() through FailedResponse, without a load.
 */
#include "core/NetworkImageProvider.h"

#include "core/ApiConfig.h"
#include "core/AppException.h"
#include "core/ImageCache.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QThread>

namespace {

// Runs one cache load on the cache's (UI) thread and reports the file.
class ImageJob : public QObject
{
    Q_OBJECT

public:
    // Emits done() once whether the load succeeds or throws; an empty error means success. The job
    // has no parent, so it deletes itself afterwards.
    QCoro::Task<void> run(ImageCache *cache, QUrl url)
    {
        QString path;
        QString error;
        try {
            path = co_await cache->load(url);
        } catch (...) {
            error = errorText(std::current_exception());
        }
        emit done(path, error);
        deleteLater();
    }

signals:
    void done(const QString &path, const QString &error);
};

// Scales until the shorter side fits, then cuts the middle: 400x200 with side 100 becomes 200x100,
// and the cut starts at x = (200 - 100) / 2 = 50. Pixels outside the circle stay transparent.
QImage coverCircle(const QImage &source, int side)
{
    const QImage scaled = source.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QImage square = scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    painter.drawImage(0, 0, square);
    return out;
}

// The size a picture is decoded at for a requested size: inside both sides
// when both are given; by the one side given when the other is 0 (a view
// that sets only sourceSize.width), never larger than the picture then.
// Invalid: decode at the natural size.
QSize scaledSize(const QSize &natural, const QSize &requested)
{
    // For a natural size of 1200x800, a request of 300x0 gives the factor 0.25 and 300x200;
    // 300x300 also gives 300x200; 2000x0 has a factor above 1 and leaves the natural size. With
    // both sides given, a small picture can be enlarged.
    if (!natural.isValid() || natural.isEmpty() || (requested.width() <= 0 && requested.height() <= 0))
        return QSize();
    if (requested.width() > 0 && requested.height() > 0)
        return natural.scaled(requested, Qt::KeepAspectRatio);
    const double factor = requested.width() > 0 ? double(requested.width()) / natural.width()
                                                : double(requested.height()) / natural.height();
    if (factor >= 1)
        return QSize();
    // Very flat pictures would round to nothing: 2000x2 at width 100 has a height of 0.1, which is
    // raised to 1.
    return QSize(std::max(1, qRound(natural.width() * factor)), std::max(1, qRound(natural.height() * factor)));
}

// Lives in the image reader's thread; decodes there, off the UI thread.
class NetworkImageResponse : public QQuickImageResponse
{
    Q_OBJECT

public:
    NetworkImageResponse(ImageCache *cache, const QUrl &url, bool circle, const QSize &requestedSize)
        : m_circle(circle), m_requestedSize(requestedSize)
    {
        // The job is made in this thread but must run in the cache's, so it is moved and then
        // started by a queued call. done() is connected before the start so that it can't be
        // missed, and its queued delivery brings the result back to this thread.
        auto *job = new ImageJob;
        job->moveToThread(cache->thread());
        connect(job, &ImageJob::done, this, &NetworkImageResponse::handleDone, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            job, [job, cache, url] { job->run(cache, url); }, Qt::QueuedConnection);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

private:
    void handleDone(const QString &path, const QString &error)
    {
        if (!error.isEmpty()) {
            m_error = error;
        } else {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const QSize natural = reader.size();
            // A circle is decoded whole: fitted inside the requested box, its shorter side would
            // be too small and coverCircle() would have to enlarge it again.
            if (!m_circle) {
                const QSize scaled = scaledSize(natural, m_requestedSize);
                if (scaled.isValid())
                    reader.setScaledSize(scaled);
            }
            QImage image = reader.read();
            if (image.isNull()) {
                m_error = reader.errorString();
            } else if (m_circle) {
                // Without a request the circle takes the picture's shorter side, 200 for 400x200.
                // Otherwise the larger requested side counts, so 48x0 gives 48.
                int side = std::min(image.width(), image.height());
                if (m_requestedSize.width() > 0 || m_requestedSize.height() > 0)
                    side = std::max(m_requestedSize.width(), m_requestedSize.height());
                m_image = coverCircle(image, std::max(side, 1));
            } else {
                m_image = image;
            }
        }
        // Emitted on failure as well, since Qt Quick waits for it before it asks for the texture
        // or the error.
        emit finished();
    }

    bool m_circle;
    QSize m_requestedSize;
    QImage m_image;
    QString m_error;
};

class FailedResponse : public QQuickImageResponse
{
public:
    explicit FailedResponse(QString error) : m_error(std::move(error))
    {
        // Queued because nobody can be connected yet while the constructor runs; a direct emission
        // would be lost.
        QMetaObject::invokeMethod(this, &QQuickImageResponse::finished, Qt::QueuedConnection);
    }
    QQuickTextureFactory *textureFactory() const override { return nullptr; }
    QString errorString() const override { return m_error; }

private:
    QString m_error;
};

} // namespace

NetworkImageProvider::NetworkImageProvider(ImageCache *cache) : m_cache(cache)
{ }

QQuickImageResponse *NetworkImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    // The id reads "circle/<encoded>" or "plain/<encoded>". Without a slash the index is -1 and
    // both parts become the whole id, which the test below refuses.
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    const QString shape = id.left(slash);
    const QByteArray encoded = id.mid(slash + 1).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(encoded,
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    const QUrl url(QString::fromUtf8(decoded.decoded), QUrl::StrictMode);
    if (slash < 0 || !decoded || !ImageCache::isLoadableUrl(url))
        return new FailedResponse(QStringLiteral("Only http and https images can be loaded."));
    return new NetworkImageResponse(m_cache, url, shape == QLatin1String("circle"), requestedSize);
}

void NetworkImageProvider::install(QQmlEngine *engine)
{
    // Repeated calls for an engine change nothing. The engine takes ownership of the provider it
    // is given.
    if (!engine || engine->imageProvider(QLatin1String(providerId)))
        return;
    engine->addImageProvider(QLatin1String(providerId), new NetworkImageProvider(ImageCache::instance()));
}

QString NetworkImageProvider::sourceFor(const QString &url, bool circle)
{
    // A picture's address without a host is the site's.
    const QUrl parsed(siteAddress(url), QUrl::StrictMode);
    // An empty source makes an Image show nothing, so a refused address does not even start a
    // request.
    if (!ImageCache::isLoadableUrl(parsed))
        return QString();
    // The base64url alphabet has no slash, so the first slash in the id always ends the shape, and
    // the address's own slashes and query can't disturb the image source.
    const QByteArray encoded = parsed.toString(QUrl::FullyEncoded)
                                   .toUtf8()
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("image://%1/%2/%3")
        .arg(QLatin1String(providerId), circle ? QStringLiteral("circle") : QStringLiteral("plain"),
            QString::fromLatin1(encoded));
}

NetworkImages *NetworkImages::create(QQmlEngine *engine, QJSEngine *)
{
    // The cache belongs to the UI thread; it is made here, before any image
    // request reaches the reader thread.
    ImageCache::instance();
    NetworkImageProvider::install(engine);
    return new NetworkImages;
}

QString NetworkImages::source(const QString &url) const
{
    return NetworkImageProvider::sourceFor(url, false);
}

QString NetworkImages::circleSource(const QString &url) const
{
    return NetworkImageProvider::sourceFor(url, true);
}

#include "NetworkImageProvider.moc"
