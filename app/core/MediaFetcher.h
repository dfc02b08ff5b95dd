#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <exception>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// One running download that several callers may wait for.
class MediaDownload : public QObject
{
    Q_OBJECT

public:
    QString path;
    std::exception_ptr error;
    bool finished = false;
    // Callers still waiting that have no owner, or whose owner lives; the
    // download stops when the last owner goes.
    int waiters = 0;
    QPointer<QNetworkReply> reply;

signals:
    void done();
};

// Audio and video for the players, fetched through the app's own network
// stack (TLS checked against the configured CA, http and https only, a time
// limit) into a private folder (0700) under the temporary location; players
// get the local file, never the address, so the media back end fetches
// nothing by itself. Each address is fetched once (also when several players
// ask at the same time); the oldest files go once the folder passes its bound.
class MediaFetcher : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString directory; // empty: the private "parlohaus-media" folder
        qint64 maxTotalBytes = 100ll * 1024 * 1024;
        qint64 maxFileBytes = 100ll * 1024 * 1024;
        int timeoutMs = 60'000;
    };

    explicit MediaFetcher(Options options, QObject *parent = nullptr);
    ~MediaFetcher() override;

    // The process-wide fetcher (made on first use, on the UI thread).
    static MediaFetcher *instance();

    // The local file of the media at `url`. Throws AppException for an
    // address that is not http or https, a failed, stalled or oversized
    // download; a failure leaves no file behind. When `owner` is given and
    // goes away while it waits, it stops waiting for the download, and the
    // download stops once no other caller waits for it (a closed view
    // leaves nothing running).
    QCoro::Task<QString> fetch(QUrl url, QObject *owner = nullptr);

    // A download of this address is running.
    bool downloading(const QUrl &url) const;

    // Removes every fetched file (at sign-out).
    void clear();

    QString directory() const;
    bool contains(const QUrl &url) const;

signals:
    // Bytes of a running download so far, and the whole when the server
    // gives a length (else -1); "Loading video..." shows it.
    void progress(const QUrl &url, qint64 received, qint64 total);

private:
    QString pathFor(const QUrl &url) const;
    QCoro::Task<QString> download(QUrl url, QString path, std::shared_ptr<MediaDownload> pending);
    void evict(const QString &keep);

    Options m_options;
    QNetworkAccessManager *m_network;
    QHash<QString, std::shared_ptr<MediaDownload>> m_inflight;
};
