/*
 * Saves a shared item to disk in two stages. downloadSharedItem() checks the address and asks the
 * chooser for a path; fetchInto() then streams the network answer into a QSaveFile and throws on
 * failure, which the first turns into a notice. Both are coroutines: the reply and timer handlers
 * work on fetchInto()'s locals while it waits, so the timers are stopped and the reply
 * disconnected before those locals end.
 */
#include "workspace/SharedDownloads.h"

#include "core/AppException.h"
#include "core/NoticePresenter.h"
#include "workspace/SharedContentRules.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <QCoroNetworkReply>

#include <memory>

namespace {

// Asked twice: for the item's own address before the dialog opens, and for the reply's final
// address, since redirects may have led elsewhere.
bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().trimmed().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

class Notices
{
public:
    // The guarded pointer turns null when the area is destroyed during a download; the cast in
    // show() then yields null and the text is dropped.
    explicit Notices(QPointer<QObject> area) : m_area(std::move(area)) { }
    void show(const QString &text) const
    {
        if (auto *presenter = dynamic_cast<NoticePresenter *>(m_area.data()))
            presenter->showNotice(text, NoticeDurations::standardMs, std::nullopt);
    }

private:
    QPointer<QObject> m_area;
};

// Streams the answer into the file; throws AppException with the reason.
QCoro::Task<void> fetchInto(QUrl url, QString path, QString title, Notices notices, DownloadLimits limits)
{
    auto network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    // Follows a redirect from http to https, but not from https back to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // Zero turns Qt's own transfer timeout off; the two timers below take its place and leave
    // their reason in `ending`.
    request.setTransferTimeout(0);
    auto file = std::make_shared<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly))
        throw AppException(file->errorString());
    QNetworkReply *reply = network->get(request);

    QString ending; // why the download was ended early
    bool writeFailed = false;
    QTimer total;
    total.setSingleShot(true);
    QTimer stall;
    stall.setSingleShot(true);
    QObject::connect(&total, &QTimer::timeout, reply, [&] {
        ending = QStringLiteral("The download timed out.");
        reply->abort();
    });
    QObject::connect(&stall, &QTimer::timeout, reply, [&] {
        ending = QStringLiteral("The download stalled.");
        reply->abort();
    });
    const auto ok = [reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 200 && status <= 299;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        stall.start(limits.stallMs);
        if (!ok())
            return; // an error page is not the file
        const QByteArray chunk = reply->readAll();
        if (file->write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
        }
    });
    int shownPercent = -1;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 size) {
        stall.start(limits.stallMs);
        if (size <= 0 || !ok())
            return;
        const int percent = int(received * 100 / size);
        // Integer division groups by tens: -1 / 10 is 0, so 0 to 9 stay silent, 10 shows a notice,
        // and 11 to 19 are skipped until 20.
        if (percent / 10 == shownPercent / 10 && percent != 100)
            return; // a notice every ten per cent is enough
        shownPercent = percent;
        notices.show(QStringLiteral("Downloading %1... %2%").arg(title).arg(percent));
    });
    total.start(limits.totalMs);
    stall.start(limits.stallMs);
    // -1 sets no limit on the wait itself; abort() in a handler finishes the reply and so ends it.
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    total.stop();
    stall.stop();
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->deleteLater();

    // The argument is evaluated before the call, so a passed errorString() is read before
    // cancelWriting() touches the file.
    const auto fail = [&](const QString &text) {
        file->cancelWriting();
        file->commit(); // removes the temporary file, leaves no partial one
        return AppException(text);
    };
    // The reasons set by the handlers come first: abort() also puts an error on the reply, and its
    // text would hide the timeout or the failed write.
    if (!ending.isEmpty())
        throw fail(ending);
    if (writeFailed)
        throw fail(file->errorString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && (status < 200 || status > 299))
        throw fail(QStringLiteral("HttpException: HTTP %1, uri = %2").arg(status).arg(url.toString()));
    if (reply->error() != QNetworkReply::NoError)
        throw fail(reply->errorString());
    if (!isWebUrl(reply->url()))
        throw fail(QStringLiteral("The download was redirected to an address that is not http or https."));
    const QByteArray rest = reply->readAll();
    if (!rest.isEmpty() && file->write(rest) != rest.size())
        throw fail(file->errorString());
    if (!file->commit())
        throw AppException(file->errorString());
}

} // namespace

QCoro::Task<void> downloadSharedItem(
    QPointer<QObject> noticeArea, SaveFileChooser *chooser, SharedMediaItem item, DownloadLimits limits)
{
    const Notices notices(noticeArea);
    // Strict parsing makes an address with illegal characters invalid, and isWebUrl() then rejects
    // it.
    const QUrl url(SharedItemText::resolvedUrl(item), QUrl::StrictMode);
    if (!isWebUrl(url)) {
        notices.show(QStringLiteral("Unable to download this item."));
        co_return;
    }
    try {
        QString path;
        // The chooser is a plain pointer that must live until its answer arrives; without one the
        // path stays empty and the download counts as cancelled.
        if (chooser) {
            const QString proposed = SharedItemText::saveFileName(item, url, QDateTime::currentSecsSinceEpoch());
            path = co_await chooser->chooseSavePath(QStringLiteral("Save attachment"), proposed);
        }
        if (path.trimmed().isEmpty()) {
            notices.show(QStringLiteral("Download canceled."));
            co_return;
        }
        const QString title = SharedItemText::displayTitle(item);
        notices.show(QStringLiteral("Downloading %1...").arg(title));
        co_await fetchInto(url, path, title, notices, limits);
        notices.show(QStringLiteral("Downloaded to %1").arg(path));
    } catch (const AppException &error) {
        notices.show(QStringLiteral("Unable to download: %1").arg(error.message()));
    } catch (const std::exception &error) {
        notices.show(QStringLiteral("Unable to download: %1").arg(QString::fromUtf8(error.what())));
    }
}
