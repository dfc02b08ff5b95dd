#include "support/TestSupport.h"

#include "core/ApiConfig.h"
#include "core/ApiLogger.h"
#include "core/AppException.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOpenGLContext>
#include <QProcessEnvironment>
#include <QQuickStyle>
#include <QTimer>

#include <QCoroNetworkReply>

#include <cstdio>
#include <map>

// QtTest keeps the skip of an initTestCase in a process-wide flag that the
// next qExec reads as "skip everything", and counts skips per run; both live
// in exported classes without public headers (stable since Qt 5).
class QTestResult
{
public:
    static void setSkipCurrentTest(bool value);
};
class QTestLog
{
public:
    static int skipCount();
};

namespace {

struct Registered
{
    std::string name;
    TestRegistry::Factory factory;
    bool alone = false;
};

std::vector<Registered> &registry()
{
    static std::vector<Registered> tests;
    return tests;
}

bool ciRun()
{
    const QString ci = qEnvironmentVariable("CI").trimmed().toLower();
    return ci == QLatin1String("true") || ci == QLatin1String("1");
}

QStringList &captured()
{
    static QStringList records;
    return records;
}

void captureSink(const QByteArray &record)
{
    captured().append(QString::fromUtf8(record));
}

} // namespace

int TestRegistry::add(const char *name, Factory factory)
{
    registry().push_back({name, std::move(factory), false});
    return static_cast<int>(registry().size());
}

int TestRegistry::addAlone(const char *name, Factory factory)
{
    registry().push_back({name, std::move(factory), true});
    return static_cast<int>(registry().size());
}

int TestRegistry::runAll(int argc, char **argv)
{
    QStringList only;
    QStringList passThrough;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("-only") && i + 1 < argc) {
            only = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','));
            continue;
        }
        passThrough.append(arg);
    }
    int failures = 0;
    QStringList skipped;
    for (const Registered &entry : registry()) {
        const QString name = QString::fromStdString(entry.name);
        if (only.isEmpty() ? entry.alone : !only.contains(name))
            continue;
        std::unique_ptr<QObject> test = entry.factory();
        failures += QTest::qExec(test.get(), passThrough);
        if (const int skips = QTestLog::skipCount(); skips > 0)
            skipped.append(QStringLiteral("%1 (%2)").arg(name).arg(skips));
        QTestResult::setSkipCurrentTest(false);
    }
    // Steps resumed through queued calls (a request failed as its client
    // went away) finish before the process ends, as they would in the app's
    // running event loop; a step that never resumes still shows as a leak.
    // A running loop also deletes objects whose deletion was asked for
    // inside a test's own waits, and takes the window system's last events.
    for (int round = 0; round < 10; ++round) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A GL context still current on this thread (a window grab, a video
    // sink's) is released now: at exit, Qt's thread clean-up would release it
    // from a thread-storage destructor that records it in storage already gone.
    if (QOpenGLContext *context = QOpenGLContext::currentContext())
        context->doneCurrent();
    if (!skipped.isEmpty() && ciRun()) {
        std::fprintf(stderr, "CI=true: skipped tests mean a missing piece of this machine: %s\n",
            qPrintable(skipped.join(QStringLiteral(", "))));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

bool DevServer::installConfig()
{
    const QString path = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PARLOHAUS_CONFIG"));
    if (path.isEmpty())
        return false;
    const ApiRuntimeConfig config = ApiRuntimeConfig::loadFromFile(path);
    config.trustExtraCa();
    ApiRuntimeConfig::install(config);
    return true;
}

ScopedSiteOrigin::ScopedSiteOrigin(const QString &origin)
{
    if (ApiRuntimeConfig::isInstalled())
        m_before = ApiRuntimeConfig::current();
    ApiRuntimeConfig::install(ApiRuntimeConfig::fromJson(
        QJsonObject{{QStringLiteral("origin"), origin}, {QStringLiteral("credential"), QStringLiteral("test")},
            {QStringLiteral("signatureSeed"), QStringLiteral("test")}, {QStringLiteral("endpoints"), QJsonObject()}},
        QStringLiteral("test")));
}

ScopedSiteOrigin::~ScopedSiteOrigin()
{
    if (m_before)
        ApiRuntimeConfig::install(*m_before);
    else
        ApiRuntimeConfig::clear();
}

QString DevServer::origin()
{
    return siteOrigin();
}

namespace {
QCoro::Task<QJsonObject> postControl(QString name, QJsonObject body)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(DevServer::origin() + QStringLiteral("/__test/") + name));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    co_await reply;
    reply->deleteLater();
    const QByteArray bytes = reply->readAll();
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error(
            ("test control failed: " + reply->errorString() + " " + QString::fromUtf8(bytes)).toStdString());
    co_return QJsonDocument::fromJson(bytes).object();
}
} // namespace

QJsonObject DevServer::control(const QString &name, const QJsonObject &body)
{
    return runTask(postControl(name, body));
}

QString DevServer::sessionFor(const QString &userId)
{
    return control(QStringLiteral("session"), QJsonObject{{QStringLiteral("user_id"), userId}})
        .value(QStringLiteral("token"))
        .toString();
}

LogCapture::LogCapture()
{
    captured().clear();
    ApiLogger::setSink(captureSink);
}

LogCapture::~LogCapture()
{
    ApiLogger::setSink(nullptr);
}

QStringList LogCapture::records() const
{
    return captured();
}

QString LogCapture::all() const
{
    return captured().join(QString());
}

QString viewTestMissing()
{
    if (QProcessEnvironment::systemEnvironment().value(QStringLiteral("PARLOHAUS_VIEW_TESTS")).isEmpty())
        return QStringLiteral("needs a display: run by its *_views CTest entry under Xvfb");
    if (!DevServer::installConfig())
        return QStringLiteral("needs the devserver fixture (PARLOHAUS_CONFIG)");
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    return {};
}

int waitLimitMs(int ms)
{
    return ms * PARLOHAUS_TIMEOUT_SCALE;
}

void flushEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
