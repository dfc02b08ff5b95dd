#pragma once

#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ImageCache;
class QQmlEngine;
class QJSEngine;

// Serves "image://netcache/<shape>/<url as base64url>" from the image cache;
// shape "plain" keeps the picture, "circle" crops it to a covering circle.
class NetworkImageProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr auto providerId = "netcache";

    explicit NetworkImageProvider(ImageCache *cache);

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // Installs the provider on an engine once.
    static void install(QQmlEngine *engine);

    // The image source of a picture's address: one without a host is the
    // site's; empty unless it is an http or https URL then.
    static QString sourceFor(const QString &url, bool circle);

private:
    ImageCache *m_cache;
};

// QML entry (singleton NetworkImages): the image source of a network URL
// (one without a host is the site's), empty for anything that is not an http
// or https URL.
class NetworkImages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static NetworkImages *create(QQmlEngine *engine, QJSEngine *);

    Q_INVOKABLE QString source(const QString &url) const;
    Q_INVOKABLE QString circleSource(const QString &url) const;

private:
    // Made through create(), which installs the provider on the engine (the
    // engine prefers a default constructor over create()).
    NetworkImages() = default;
};
