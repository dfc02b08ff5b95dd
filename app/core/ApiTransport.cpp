/*
 * Sends signed API requests over Qt's network classes and turns the answers into JSON objects or
 * exceptions. The request methods and uploadFile build headers, log the request and await
 * exchange, which runs one network operation under a time limit. The raw answer then goes to
 * decodeResponse, where the client profile decides what counts as success and which text an error
 * carries. Failures without a usable HTTP answer surface as NetworkError, refused or malformed
 * answers as AppException. The methods are coroutines and take their arguments by value, so these
 * stay alive while a request is pending.
 */
#include "core/ApiTransport.h"

#include "core/ApiConfig.h"
#include "core/AppException.h"
#include "core/JsonText.h"
#include "core/ReplyFinished.h"
#include "i18n/AppLanguage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkReply>
#include <QSslError>
#include <QStringDecoder>
#include <QTimer>

namespace {

// Holds the clock in milliseconds and returns it by reference, which lets setApiClockForTests
// replace it in place.
std::function<qint64()> &apiClock()
{
    static std::function<qint64()> now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    return now;
}

// Decodes the body with the charset named in the content type. With none named, a JSON type is
// read as UTF-8 and anything else as Latin-1; a name that Qt doesn't know falls back to UTF-8.
QString bodyText(const ApiHttpAnswer &answer)
{
    const QByteArray type = answer.contentType.toLower();
    QByteArray charset;
    const qsizetype at = type.indexOf("charset=");
    if (at >= 0) {
        // The position was found in the lowercased copy but also fits the original, as lowercasing
        // keeps the length. The 8 skips "charset=". From charset="UTF-8"; v=1 the steps leave
        // "UTF-8"; v=1, then "UTF-8" in quotes, then the bare name.
        charset = answer.contentType.mid(at + 8).trimmed();
        const qsizetype end = charset.indexOf(';');
        if (end >= 0)
            charset = charset.left(end).trimmed();
        if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
            charset = charset.mid(1, charset.size() - 2);
    }
    if (charset.isEmpty())
        charset = type.contains("json") ? QByteArrayLiteral("utf-8") : QByteArrayLiteral("latin1");
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(answer.body);
}

// Returns a string as it stands, surrounding spaces included, and empty text for any other type.
// Callers therefore test for blank text themselves.
QString trimmedText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// "null" for a missing value, as the envelope's text form; otherwise the JSON text form.
QString valueText(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined() ? QStringLiteral("null") : jsonValueText(value);
}

// Setting a raw header replaces an earlier one of the same name, so the last entry wins if a name
// occurs twice in the list.
QNetworkRequest makeRequest(const QUrl &url, const ApiHeaders &headers)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // The signed headers and the session token go with every hop of a
    // redirect, so a request follows one only on its own origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

} // namespace

// Integer division drops the milliseconds: 1700000000999 gives 1700000000.
qint64 apiTimestampSeconds()
{
    return apiClock()() / 1000;
}

// An empty function restores the system clock, so a test can undo its change.
void setApiClockForTests(std::function<qint64()> nowMs)
{
    apiClock() = nowMs ? std::move(nowMs) : [] { return QDateTime::currentMSecsSinceEpoch(); };
}

// Computes HMAC-SHA256 with the timestamp text as the message and the secret as the key, written
// as 64 lowercase hex digits. Qt's hash takes the message first and the key second; swapping them
// would give a different signature.
QString apiSignature(const QString &timestamp, const QString &secret)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(timestamp.toUtf8(), secret.toUtf8(), QCryptographicHash::Sha256).toHex());
}

ApiHeaders buildApiHeaders(const std::optional<QString> &token, bool json)
{
    // Read once and used for both x-timestamp and x-signature. A second reading could fall into
    // the next second, and the signature would no longer match the timestamp sent with it.
    const QString timestamp = QString::number(apiTimestampSeconds());
    ApiHeaders headers{
        {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("x-lang"), apiLanguageTag().toUtf8()},
        {QByteArrayLiteral("x-api-key"), apiCredential().toUtf8()},
        {QByteArrayLiteral("x-timestamp"), timestamp.toUtf8()},
        {QByteArrayLiteral("x-signature"), apiSignature(timestamp, apiSigningSecret()).toUtf8()},
    };
    if (json)
        headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    // A missing or blank token leaves the header out altogether, which is how requests without a
    // session are made.
    if (token && !token->trimmed().isEmpty())
        headers.append({QByteArrayLiteral("x-auth-token"), token->trimmed().toUtf8()});
    return headers;
}

ApiClientProfile ApiClientProfile::chat()
{
    ApiClientProfile p;
    p.name = QStringLiteral("chat");
    p.invalidAnswerText = QStringLiteral("The server returned an invalid chat response.");
    p.fallbackText = QStringLiteral("Chat request failed.");
    return p;
}

// Sets its own limit of 25 seconds and sends the JSON content type on GET requests too, although
// they have no body.
ApiClientProfile ApiClientProfile::auth()
{
    ApiClientProfile p;
    p.name = QStringLiteral("auth");
    p.invalidAnswerText = QStringLiteral("The server returned an invalid response.");
    p.fallbackText = QStringLiteral("Authentication request failed.");
    p.timeoutMs = 25'000;
    p.jsonContentTypeOnGet = true;
    return p;
}

// Any 2xx status with a JSON object is accepted here, whatever the envelope's "status" says.
// Refused answers still throw but are not written to the log as errors.
ApiClientProfile ApiClientProfile::appSettings()
{
    ApiClientProfile p;
    p.name = QStringLiteral("appSettings");
    p.invalidAnswerText = QStringLiteral("The server returned an invalid app settings response.");
    p.fallbackText = QStringLiteral("Unable to load app settings.");
    p.acceptance = Acceptance::Any2xx;
    p.messageRule = MessageRule::MessageWhenPresent;
    p.logRejections = false;
    return p;
}

// Tries the envelope's "message", then its "error", and only then the fallback text.
ApiClientProfile ApiClientProfile::stories()
{
    ApiClientProfile p;
    p.name = QStringLiteral("stories");
    p.invalidAnswerText = QStringLiteral("The server returned an invalid stories response.");
    p.fallbackText = QStringLiteral("Unable to complete the stories request.");
    p.messageRule = MessageRule::MessageThenError;
    return p;
}

ApiClientProfile ApiClientProfile::support()
{
    ApiClientProfile p;
    p.name = QStringLiteral("support");
    p.invalidAnswerText = QStringLiteral("The server returned an invalid support response.");
    p.fallbackText = QStringLiteral("Support request failed.");
    p.messageRule = MessageRule::MessageThenError;
    return p;
}

// The manager is a child of the transport and the replies are children of the manager, so
// destroying the transport ends the requests still running.
ApiTransport::ApiTransport(ApiClientProfile profile, QObject *parent)
    : QObject(parent), m_profile(std::move(profile)), m_network(new QNetworkAccessManager(this))
{
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

ApiTransport::~ApiTransport()
{
    // The replies belong to the network manager and go with it; ended first,
    // each step waiting on one resumes with the cancelled error.
    const auto replies = m_network->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply *reply : replies)
        reply->abort();
}

// The path is appended to the base URL as plain text, so it must begin with exactly one slash and
// must not climb with "..". A "?" or "#" would start a query or fragment inside the path; queries
// are passed separately. The ".." test is a plain text search, so "/a..b" is refused as well.
void ApiTransport::checkDirectPath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")) || path.contains(QLatin1String(".."))
        || path.contains(QLatin1Char('?')) || path.contains(QLatin1Char('#')))
        throw AppException(QStringLiteral("Invalid API path."));
}

QUrl ApiTransport::directUrl(const QString &path, const std::optional<QList<QPair<QString, QString>>> &query)
{
    QUrl url(apiBaseUrl() + path);
    if (query) {
        QByteArray encoded;
        for (const auto &[key, value] : *query) {
            if (!encoded.isEmpty())
                encoded += '&';
            // Key and value are encoded separately, so separators inside them stay data: key q
            // with value a&b=c becomes q=a%26b%3Dc. Working from a list keeps the order and any
            // repeated keys.
            encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        // StrictMode takes the text as already encoded, which it is by now.
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return url;
}

QCoro::Task<QJsonObject> ApiTransport::request(QString path, std::optional<QString> token,
    std::optional<QJsonObject> body, std::optional<QList<QPair<QString, QString>>> query)
{
    checkDirectPath(path);
    const QUrl url = directUrl(path, query);
    // The presence of a body selects the method, not its content: an empty object is still sent as
    // a POST.
    if (body)
        co_return co_await postJson(url, *body, token);
    co_return co_await getJson(url, token);
}

QCoro::Task<QJsonObject> ApiTransport::getJson(QUrl url, std::optional<QString> token)
{
    co_return co_await send(QStringLiteral("GET"), url, token, std::nullopt);
}

QCoro::Task<QJsonObject> ApiTransport::deleteJson(QUrl url, std::optional<QString> token)
{
    co_return co_await send(QStringLiteral("DELETE"), url, token, std::nullopt);
}

QCoro::Task<QJsonObject> ApiTransport::postJson(QUrl url, QJsonObject body, std::optional<QString> token)
{
    QJsonObject envelope = co_await send(QStringLiteral("POST"), url, token, body);
    // Reached only for an accepted envelope, since send throws on the others. The relay gets empty
    // text when there was no token.
    if (m_relay)
        m_relay(envelope, token.value_or(QString()));
    co_return envelope;
}

// Common path of GET, DELETE and POST: headers, request log, exchange, response log, decoding.
// Network failures and refused answers are logged and then rethrown unchanged, so the caller still
// has to handle them.
QCoro::Task<QJsonObject> ApiTransport::send(
    QString method, QUrl url, std::optional<QString> token, std::optional<QJsonObject> body)
{
    const bool json = body.has_value() || (m_profile.jsonContentTypeOnGet && method == QLatin1String("GET"));
    const ApiHeaders headers = buildApiHeaders(token, json);
    QByteArray bodyBytes;
    if (body) {
        bodyBytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        ApiLogger::logRequest(headers, method, url.toString(), QJsonValue(QString::fromUtf8(bodyBytes)));
    } else {
        ApiLogger::logRequest(headers, method, url.toString());
    }
    const QString urlText = url.toString();
    ApiHttpAnswer answer;
    try {
        answer = co_await exchange(method, makeRequest(url, headers), bodyBytes, nullptr, m_profile.timeoutMs);
    } catch (const NetworkError &error) {
        ApiLogger::logError(error.text(), method, QString(), urlText);
        throw;
    }
    // Logged before decoding, so an answer that is about to be refused leaves its status and body
    // in the log.
    ApiLogger::logResponse(answer.body, method, answer.status, urlText);
    try {
        co_return decodeResponse(answer);
    } catch (const AppException &error) {
        if (m_profile.logRejections)
            ApiLogger::logError(error.message(), method, QString(), urlText);
        throw;
    }
}

QCoro::Task<QJsonObject> ApiTransport::uploadFile(
    QUrl url, QString localPath, std::optional<QString> token, UploadProgress progress)
{
    const QString method = QStringLiteral("POST");
    const QString urlText = url.toString();
    const QString baseName = QFileInfo(localPath).fileName();
    // Passes false for JSON because Qt sets the multipart content type itself, with the boundary
    // that separates the parts.
    const ApiHeaders headers = buildApiHeaders(token, false);
    ApiLogger::logRequest(headers, method, urlText, QJsonValue(QStringLiteral("multipart file=") + baseName));

    auto *file = new QFile(localPath);
    if (!file->open(QIODevice::ReadOnly)) {
        const QString text = QStringLiteral("Unable to read %1: %2").arg(baseName, file->errorString());
        // Nothing owns the file yet at this point, so it has to be deleted by hand before
        // throwing.
        delete file;
        ApiLogger::logError(text, method, QString(), urlText);
        throw AppException(text);
    }
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    QString escapedName = baseName;
    // A quote in the name would end the filename parameter early, so a"b.png is sent as a%22b.png.
    escapedName.replace(QLatin1Char('"'), QStringLiteral("%22"));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
        QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(escapedName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    part.setBodyDevice(file);
    // The part only points to the device, and Qt reads it while sending, so the file must live as
    // long as the multipart. exchange in turn gives the multipart to the reply, and deleting the
    // reply then frees all three.
    file->setParent(multipart);
    multipart->append(part);

    ApiHttpAnswer answer;
    try {
        answer = co_await exchange(
            method, makeRequest(url, headers), {}, multipart, m_profile.uploadTimeoutMs, std::move(progress));
    } catch (const NetworkError &error) {
        ApiLogger::logError(error.text(), method, QString(), urlText);
        throw;
    }
    ApiLogger::logResponse(answer.body, method, answer.status, urlText);
    try {
        const QJsonObject envelope = decodeResponse(answer);
        const QJsonValue data = envelope.value(QStringLiteral("data"));
        // A missing or null "data" counts as success and gives an empty object; another
        // non-object, such as an array, is refused. That exception is thrown inside the try, so it
        // is logged like a refusal from decodeResponse.
        if (data.isUndefined() || data.isNull())
            co_return QJsonObject();
        if (!data.isObject())
            throw AppException(m_profile.invalidAnswerText);
        co_return data.toObject();
    } catch (const AppException &error) {
        if (m_profile.logRejections)
            ApiLogger::logError(error.message(), method, QString(), urlText);
        throw;
    }
}

// Runs one network operation to its end and returns status, content type and body. The checks
// after the wait go from the most specific cause to the most general, because one failed reply can
// match several of them.
QCoro::Task<ApiHttpAnswer> ApiTransport::exchange(QString method, QNetworkRequest request, QByteArray body,
    QHttpMultiPart *multipart, int timeoutMs, UploadProgress progress)
{
    QNetworkReply *reply = nullptr;
    if (multipart) {
        reply = m_network->post(request, multipart);
        multipart->setParent(reply);
        if (progress) {
            // Qt reports a total of -1 when the size is unknown; the callback gets 0 instead.
            QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                [progress](qint64 sent, qint64 total) { progress(sent, std::max<qint64>(total, 0)); });
        }
    } else if (method == QLatin1String("GET")) {
        reply = m_network->get(request);
    } else if (method == QLatin1String("DELETE")) {
        reply = m_network->deleteResource(request);
    } else {
        reply = m_network->sendCustomRequest(request, method.toLatin1(), body);
    }
    // Both objects can be destroyed during the wait, for instance when the transport goes away.
    // The guards turn null in that case and are tested before the reply is read.
    QPointer<QNetworkReply> guard(reply);
    QPointer<ApiTransport> self(this);
    // Needed because abort gives the same cancelled error whoever calls it; the flag tells a
    // timeout from another cancellation.
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    // The limit covers the whole exchange and is not restarted by progress, so a slow but active
    // upload is also cut off when it runs out.
    limit.start(timeoutMs);
    QStringList certificateErrors;
    // Only collects the texts for the message below. As ignoreSslErrors is not called, Qt goes on
    // to fail the connection.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&certificateErrors](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            certificateErrors.append(error.errorString());
    });

    co_await ReplyFinished(reply);
    limit.stop();
    // Deletion waits for the event loop, so the reply can still be read below. Another co_await
    // before the last read would let the event loop delete it first.
    if (guard)
        reply->deleteLater();
    if (!guard || !self)
        throw NetworkError(NetworkError::Kind::Transport, QStringLiteral("The request was cancelled."));
    // Tested ahead of the status, because a failed handshake yields no HTTP status and would
    // otherwise be reported as a general transport error.
    if (!certificateErrors.isEmpty() || reply->error() == QNetworkReply::SslHandshakeFailedError)
        throw NetworkError(NetworkError::Kind::Tls,
            QStringLiteral("The site's certificate was refused: %1")
                .arg(
                    certificateErrors.isEmpty() ? reply->errorString() : certificateErrors.join(QStringLiteral("; "))));
    if (timedOut)
        throw NetworkError(NetworkError::Kind::Timeout,
            QStringLiteral("The request timed out after %1 seconds.").arg(timeoutMs / 1000.0));
    // Qt reports this error when the same-origin policy stops a redirect. It is handled before the
    // status check, since the reply may carry the redirect's own status and would then pass as an
    // ordinary answer.
    if (reply->error() == QNetworkReply::InsecureRedirectError) {
        // Location may be relative, so it is resolved against the reply's URL. The message keeps
        // only scheme, host and port, leaving out paths, queries and user details.
        const QUrl target = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        const QString where = target.isValid() && !target.host().isEmpty()
            ? target.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                  .toString()
            : QStringLiteral("another address");
        throw NetworkError(NetworkError::Kind::Transport,
            QStringLiteral("The server redirected the request to %1; a request is never sent on to another site.")
                .arg(where));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Only a reply without any HTTP status is a transport failure. Answers such as 404 or 500 are
    // returned normally even though Qt marks them as errors, so that decodeResponse can use the
    // server's own message.
    if (!status.isValid())
        throw NetworkError(NetworkError::Kind::Transport, reply->errorString());
    ApiHttpAnswer answer;
    answer.status = status.toInt();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (answer.contentType.isEmpty())
        answer.contentType = reply->rawHeader("Content-Type");
    answer.body = reply->readAll();
    co_return answer;
}

// Requires a JSON object at the top level, whatever the status: an HTML page sent with a 502 gives
// the profile's invalid-answer text, while a JSON object with a 500 gives the text picked by
// errorMessage.
QJsonObject ApiTransport::decodeResponse(const ApiHttpAnswer &answer) const
{
    const QString text = bodyText(answer);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw AppException(m_profile.invalidAnswerText);
    const QJsonObject envelope = doc.object();
    const bool ok2xx = answer.status >= 200 && answer.status <= 299;
    // Outside Any2xx, a 2xx status alone is not enough: a 200 whose envelope says "error" is
    // refused, and "Success" passes because case is ignored.
    const bool accepted = m_profile.acceptance == ApiClientProfile::Acceptance::Any2xx
        ? ok2xx
        : ok2xx && valueText(envelope.value(QStringLiteral("status"))).toLower() == QLatin1String("success");
    if (accepted)
        return envelope;
    throw AppException(errorMessage(envelope));
}

QString ApiTransport::errorMessage(const QJsonObject &envelope) const
{
    const QJsonValue message = envelope.value(QStringLiteral("message"));
    switch (m_profile.messageRule) {
    case ApiClientProfile::MessageRule::MessageIfNotEmpty:
        if (!message.isUndefined() && !message.isNull() && !valueText(message).isEmpty())
            return valueText(message);
        break;
    // Differs from the rule above in that an empty message is returned as it is, without turning
    // to the fallback.
    case ApiClientProfile::MessageRule::MessageWhenPresent:
        if (!message.isUndefined() && !message.isNull())
            return valueText(message);
        break;
    // Accepts strings only, so a number or object in "message" is passed over. Blank text is
    // skipped too, but a text that is used keeps its surrounding spaces.
    case ApiClientProfile::MessageRule::MessageThenError: {
        const QString m = trimmedText(message);
        if (!m.trimmed().isEmpty())
            return m;
        const QString e = trimmedText(envelope.value(QStringLiteral("error")));
        if (!e.trimmed().isEmpty())
            return e;
        break;
    }
    }
    return m_profile.fallbackText;
}
