#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// An ordered header list: the order of the signed headers is part of the protocol.
using ApiHeaders = QList<QPair<QByteArray, QByteArray>>;

// The program's one diagnostic log: a process-wide switch (off at start) and
// request, response, error and debug records printed to standard output, each
// as one write. Secrets are redacted before anything is printed.
class ApiLogger : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    static ApiLogger *instance();

    static bool enabled();
    static void setEnabled(bool on);

    static void logRequest(const ApiHeaders &headers, const QString &method, const QString &url,
        const QJsonValue &body = QJsonValue(QJsonValue::Null));
    static void logResponse(const QByteArray &body, const QString &method, int status, const QString &url);
    static void logError(const QString &error, const QString &method, const QString &stack, const QString &url);

    static ApiHeaders redactHeaders(const ApiHeaders &headers);
    static QJsonValue redactBody(const QJsonValue &value);
    static bool isSensitiveKey(const QString &key);
    static QString prettyPrint(const QJsonValue &value);
    static QString prettyPrint(const ApiHeaders &headers);

    // Where records go; tests capture them. Default: standard output.
    using Sink = void (*)(const QByteArray &record);
    static void setSink(Sink sink);
    static void write(const QString &record);

signals:
    void enabledChanged(bool enabled);

private:
    ApiLogger() = default;
};

void logAppDebug(const QString &label, const QJsonValue &data = QJsonValue(QJsonValue::Null));
