#include "support/TestSupport.h"

#include "core/ApiConfig.h"
#include "core/ApiLogger.h"
#include "core/AppException.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>

#include <QCoroNetworkReply>

#include <map>

namespace {

std::vector<std::pair<std::string, TestRegistry::Factory>> &registry()
{
    static std::vector<std::pair<std::string, TestRegistry::Factory>> tests;
    return tests;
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
    registry().emplace_back(name, std::move(factory));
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
    for (auto &[name, factory] : registry()) {
        if (!only.isEmpty() && !only.contains(QString::fromStdString(name)))
            continue;
        std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), passThrough);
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
