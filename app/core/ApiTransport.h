#pragma once

#include "core/ApiLogger.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

// Builds the standard signed headers, in protocol order.
ApiHeaders buildApiHeaders(const std::optional<QString> &token = std::nullopt, bool json = false);
// Unix seconds as used for "x-timestamp"; tests may pin the clock.
qint64 apiTimestampSeconds();
void setApiClockForTests(std::function<qint64()> nowMs);
// Lower-case hex HMAC-SHA256 of the timestamp text, keyed with the secret.
QString apiSignature(const QString &timestamp, const QString &secret);

// How one service client reads answers and which texts it fails with.
struct ApiClientProfile
{
    enum class Acceptance { StatusSuccess, Any2xx };
    enum class MessageRule {
        MessageIfNotEmpty, // "message" when present and not empty
        MessageWhenPresent, // "message" as text whenever present, even empty
        MessageThenError, // "message" if not blank, else "error" if not blank
    };

    QString name;
    QString invalidAnswerText;
    QString fallbackText;
    Acceptance acceptance = Acceptance::StatusSuccess;
    MessageRule messageRule = MessageRule::MessageIfNotEmpty;
    int timeoutMs = 30'000; // total limit of one JSON exchange
    int uploadTimeoutMs = 300'000; // total limit of one upload
    bool jsonContentTypeOnGet = false;
    bool logRejections = true; // log rejected answers as error records

    static ApiClientProfile chat();
    static ApiClientProfile auth();
    static ApiClientProfile appSettings();
    static ApiClientProfile stories();
    static ApiClientProfile support();
};

// A decoded HTTP answer before the envelope check.
struct ApiHttpAnswer
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// The one request pipeline every service client follows: signed headers, a
// log record before and after, one answer check, a total time limit.
class ApiTransport : public QObject
{
    Q_OBJECT

public:
    explicit ApiTransport(ApiClientProfile profile, QObject *parent = nullptr);
    // Aborts the replies still running: each waiting step resumes with
    // "The request was cancelled." and unwinds.
    ~ApiTransport() override;

    const ApiClientProfile &profile() const { return m_profile; }
    QNetworkAccessManager *network() const { return m_network; }

    // A path under the API base; GET without body, JSON POST with one.
    QCoro::Task<QJsonObject> request(QString path, std::optional<QString> token,
        std::optional<QJsonObject> body = std::nullopt,
        std::optional<QList<QPair<QString, QString>>> query = std::nullopt);
    QCoro::Task<QJsonObject> getJson(QUrl url, std::optional<QString> token);
    QCoro::Task<QJsonObject> postJson(QUrl url, QJsonObject body, std::optional<QString> token);
    QCoro::Task<QJsonObject> deleteJson(QUrl url, std::optional<QString> token);
    // Bytes sent so far and the total (0 while unknown), as the upload goes.
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;
    // Multipart POST with one file in "file"; returns the answer's "data"
    // (empty when absent). The progress callback, when given, hears the
    // reply's upload progress.
    QCoro::Task<QJsonObject> uploadFile(
        QUrl url, QString localPath, std::optional<QString> token, UploadProgress progress = {});

    // The direct-path rule; throws AppException("Invalid API path.").
    static void checkDirectPath(const QString &path);
    // The URL of a direct path with an optional query ("+" sent as %2B).
    static QUrl directUrl(const QString &path, const std::optional<QList<QPair<QString, QString>>> &query);

    QJsonObject decodeResponse(const ApiHttpAnswer &answer) const;
    QString errorMessage(const QJsonObject &envelope) const;

    // Receives every decoded JSON POST answer with its token (realtime receipts).
    using ReceiptRelay = std::function<void(const QJsonObject &envelope, const QString &token)>;
    void setReceiptRelay(ReceiptRelay relay) { m_relay = std::move(relay); }

private:
    QCoro::Task<ApiHttpAnswer> exchange(QString method, QNetworkRequest request, QByteArray body,
        QHttpMultiPart *multipart, int timeoutMs, UploadProgress progress = {});
    QCoro::Task<QJsonObject> send(
        QString method, QUrl url, std::optional<QString> token, std::optional<QJsonObject> body);

    ApiClientProfile m_profile;
    QNetworkAccessManager *m_network;
    ReceiptRelay m_relay;
};
