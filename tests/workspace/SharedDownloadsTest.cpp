// Downloads and the media cache against the devserver: a download arrives
// byte for byte without API headers; a 404, a stall and a cancelled save
// dialog each leave no file and show their notice; an address that is not
// http or https is refused before any request; the media fetcher reports its
// progress and is emptied at sign-out.
#include "workspace/SharedDownloads.h"
#include "core/AppException.h"
#include "core/MediaFetcher.h"
#include "core/NoticePresenter.h"
#include "core/PrivateFolder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QCoroNetworkReply>

namespace {

// Keeps the texts in the order shown and ignores duration and action, so a test can read the first
// notice as the start and the last as the outcome.
class RecordingNotices : public QObject, public NoticePresenter
{
public:
    QStringList texts;
    void showNotice(const QString &text, int, std::optional<NoticeAction>) override { texts << text; }
};

// Stands in for the save dialog: answer is the path it returns, empty meaning cancelled. A title
// still empty afterwards proves that the dialog was never opened.
class ScriptedChooser : public SaveFileChooser
{
public:
    QString answer;
    QString proposed;
    QString title;
    QCoro::Task<QString> chooseSavePath(QString t, QString name) override
    {
        title = t;
        proposed = name;
        co_return QString(answer); // a copy: co_return would move from the member
    }
};

SharedMediaItem itemAt(const QString &url, const QString &type = QStringLiteral("file"))
{
    return SharedMediaItem::fromJson(QJsonObject{{"type", type}, {"file", url}});
}

// Reading also clears the server's log, so each call returns just the requests since the one
// before. Keep the result if it is needed twice.
QJsonArray mediaRequests()
{
    return DevServer::control(QStringLiteral("media/requests"), QJsonObject{{"clear", true}})
        .value(QStringLiteral("requests"))
        .toArray();
}

QByteArray fetchBytes(const QString &path)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(DevServer::origin() + path)));
    // The inner wait is shorter than runTask's own limit, so a slow reply ends the wait on the
    // network first.
    runTask(qCoro(reply).waitForFinished(std::chrono::milliseconds(60000)), 70000);
    // The body is copied out before the function returns, because the reply is a child of the
    // local manager and is destroyed with it.
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

} // namespace

class SharedDownloadsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so without the server nothing here fails.
        if (!DevServer::installConfig())
            QSKIP("the devserver (CTest fixture) is not running");
    }

    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        // The result is dropped on purpose: the call empties the log, so the request counts below
        // cover the current test or row alone.
        mediaRequests();
    }

    void downloadArrivesWithoutApiHeaders()
    {
        QTemporaryDir dir;
        RecordingNotices notices;
        ScriptedChooser chooser;
        chooser.answer = dir.filePath(QStringLiteral("saved.pdf"));
        const SharedMediaItem item = SharedMediaItem::fromJson(
            QJsonObject{{"type", "file"}, {"file", DevServer::origin() + "/media/files/route.pdf"},
                {"file_meta", QJsonObject{{"original_name", "route.pdf"}}}});
        runTask(downloadSharedItem(&notices, &chooser, item, {}), 90000);

        QCOMPARE(chooser.title, QStringLiteral("Save attachment"));
        QCOMPARE(chooser.proposed, QStringLiteral("route.pdf"));
        QCOMPARE(notices.texts.first(), QStringLiteral("Downloading route.pdf..."));
        QCOMPARE(notices.texts.last(), QStringLiteral("Downloaded to %1").arg(chooser.answer));
        QFile saved(chooser.answer);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The expected bytes come from a second, plain fetch of the same file, which adds its own
        // entry to the request log.
        QCOMPARE(saved.readAll(), fetchBytes(QStringLiteral("/media/files/route.pdf")));

        const QJsonArray requests = mediaRequests();
        QCOMPARE(requests.size(), 2); // the download, then the test's own fetch
        const QJsonObject download = requests.first().toObject();
        QCOMPARE(download.value("path").toString(), QStringLiteral("/media/files/route.pdf"));
        // An empty list means the server saw none of the API headers on the download.
        QCOMPARE(download.value("api_headers").toArray(), QJsonArray());
    }

    void failuresLeaveNoFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("notice");
        // The %1 stands for the full address, which is known only once the server's origin is, so
        // the test fills it in.
        QTest::newRow("404") << "/media/videos/missing.mp4" << QJsonObject() << "out.mp4"
                             << "Unable to download: HttpException: HTTP 404, uri = %1";
        QTest::newRow("stall before the answer")
            << "/media/files/tides.csv" << QJsonObject{{"match", "tides"}, {"stall", true}} << "out.csv"
            << "Unable to download: The download stalled.";
        // Here 64 bytes have arrived before the stall, so this row covers giving up with part of
        // the content already received.
        QTest::newRow("stall after the first bytes")
            << "/media/files/route.pdf" << QJsonObject{{"match", "route"}, {"stall", true}, {"stallAfterBytes", 64}}
            << "out.pdf"
            << "Unable to download: The download stalled.";
        QTest::newRow("save dialog cancelled") << "/media/files/tides.csv" << QJsonObject() << ""
                                               << "Download canceled.";
    }
    void failuresLeaveNoFile()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, fault);
        QFETCH(QString, chosen);
        QFETCH(QString, notice);
        // The fault has to be set before the download starts. The rows without one skip the call
        // and get the server's normal answer.
        if (!fault.isEmpty())
            DevServer::control(QStringLiteral("media/next"), fault);
        QTemporaryDir dir;
        RecordingNotices notices;
        ScriptedChooser chooser;
        // An empty choice must stay empty: filePath() would turn it into the folder's own path,
        // and the row would no longer be a cancelled dialog.
        chooser.answer = chosen.isEmpty() ? QString() : dir.filePath(chosen);
        const QString url = DevServer::origin() + path;
        // Both limits lie below the 60000 given to runTask, so a stall ends in the download's own
        // notice and not in the test's timeout.
        runTask(downloadSharedItem(&notices, &chooser, itemAt(url), DownloadLimits{30000, 700}), 60000);
        // arg() is called just where there is a %1, since Qt prints a warning when the marker is
        // missing.
        QCOMPARE(notices.texts.last(), notice.contains("%1") ? notice.arg(url) : notice);
        // Hidden files are listed too, so a leftover temporary file with a leading dot would also
        // be caught.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        DevServer::control(QStringLiteral("reset"));
    }

    void nonWebAddressesAreRefusedBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("ftp") << "ftp://127.0.0.1/x.pdf";
        // The scheme is fine but the host is empty, so checking the scheme alone would let this
        // one through.
        QTest::newRow("no host") << "https:///x.pdf";
        QTest::newRow("blank") << "  ";
    }
    void nonWebAddressesAreRefusedBeforeAnyRequest()
    {
        QFETCH(QString, url);
        RecordingNotices notices;
        ScriptedChooser chooser;
        chooser.answer = QStringLiteral("/tmp/never");
        runTask(downloadSharedItem(&notices, &chooser, itemAt(url), {}));
        // The whole list is compared: one refusal and no earlier notice about a download starting.
        QCOMPARE(notices.texts, QStringList{QStringLiteral("Unable to download this item.")});
        QVERIFY(chooser.title.isEmpty()); // no save dialog either
        QCOMPARE(mediaRequests().size(), 0);

        // The fetcher must refuse the same addresses, but by throwing instead of showing a notice.
        // The check above emptied the log, so the last count covers the fetcher alone.
        MediaFetcher fetcher(MediaFetcher::Options{});
        QVERIFY_THROWS_EXCEPTION(AppException, runTask(fetcher.fetch(QUrl(url))));
        QCOMPARE(mediaRequests().size(), 0);
    }

    void fetcherReportsProgressAndEmptiesAtSignOut()
    {
        QTemporaryDir dir;
        MediaFetcher::Options options;
        options.directory = dir.filePath(QStringLiteral("media"));
        MediaFetcher fetcher(options);
        // The spy must be connected before the fetch, or the progress signals would be missed.
        QSignalSpy progress(&fetcher, &MediaFetcher::progress);
        const QUrl url(DevServer::origin() + QStringLiteral("/media/voice/note-105.m4a"));
        const QString path = runTask(fetcher.fetch(url), 90000);
        QVERIFY(QFile::exists(path));
        QVERIFY(!progress.isEmpty());
        const QList<QVariant> last = progress.last();
        QCOMPARE(last.at(0).toUrl(), url);
        // The last report must be the finished state, with the bytes received and the total both
        // equal to the size of the file on disk.
        QCOMPARE(last.at(1).toLongLong(), QFileInfo(path).size());
        QCOMPARE(last.at(2).toLongLong(), QFileInfo(path).size());

        fetcher.clear();
        QVERIFY(!QFile::exists(path));
        // The folder is checked as well as the one file, so nothing else the fetcher stored may
        // remain. This also passes if the folder itself is gone.
        QVERIFY(QDir(options.directory).isEmpty());
    }
};

PARLOHAUS_TEST(SharedDownloadsTest)
#include "SharedDownloadsTest.moc"
