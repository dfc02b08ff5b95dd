#pragma once

#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the server enables for this client: the "data" map of the
// capabilities answer. Empty until loaded.
class AppCapabilities
{
    Q_GADGET
    QML_VALUE_TYPE(appCapabilities)
    Q_PROPERTY(int maxMediaPerMessage READ maxMediaPerMessage CONSTANT)

public:
    AppCapabilities() = default;
    explicit AppCapabilities(QJsonObject data) : m_data(std::move(data)) { }

    // The whole answer; "data" when it is an object, else empty.
    static AppCapabilities fromAnswer(const QJsonObject &answer);

    const QJsonObject &data() const { return m_data; }

    // On only when the map holds the JSON boolean true ("true" and 1 are off).
    Q_INVOKABLE bool isEnabled(const QString &key) const;
    // The server's trimmed label of "labels", else the translation of the
    // fallback key.
    Q_INVOKABLE QString label(const QString &key, const QString &fallbackKey) const;
    // "chat_max_media" as an integer (1 when absent or not a number), within
    // 1 to 100.
    int maxMediaPerMessage() const;

    bool operator==(const AppCapabilities &) const = default;

private:
    QJsonObject m_data;
};
