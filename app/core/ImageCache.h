#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class ImageDownload;

// The download cache behind every network image: the files live in the
// app's cache location and an SQLite table indexes them (URL, file, size,
// last use). A URL is downloaded once, also when several views ask for it at
// the same time; the least recently used entries go once the total passes a
// bound. Only http and https URLs load. A damaged index is rebuilt and a
// missing file downloaded again.
class ImageCache : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString directory; // empty: <cache location>/images
        qint64 maxTotalBytes = 256ll * 1024 * 1024;
        qint64 maxFileBytes = 25ll * 1024 * 1024;
        int timeoutMs = 30'000;
    };

    explicit ImageCache(Options options, QObject *parent = nullptr);
    ~ImageCache() override;

    // The process-wide cache (made on first use, on the UI thread).
    static ImageCache *instance();

    static bool isLoadableUrl(const QUrl &url);

    // The local file of the image at `url`, downloading it when it is not
    // cached. Throws AppException for a refused URL, a failed download or an
    // answer that is not an image.
    QCoro::Task<QString> load(QUrl url);

    // Inspection, for tests and diagnostics.
    QString directory() const { return m_dir; }
    QString indexPath() const;
    bool contains(const QUrl &url) const;
    qint64 totalBytes() const;
    int entryCount() const;

private:
    void openIndex();
    bool prepareSchema();
    void resetIndex();
    void sweepOrphans();
    std::optional<QString> lookup(const QString &key);
    QCoro::Task<QString> download(QString key);
    void store(const QString &key, const QString &fileName, qint64 size);
    void evict(const QString &keep);
    qint64 nextStamp();

    Options m_options;
    QString m_dir;
    QString m_connection;
    QNetworkAccessManager *m_network;
    QHash<QString, std::shared_ptr<ImageDownload>> m_inflight;
    qint64 m_lastStamp = 0;
};
