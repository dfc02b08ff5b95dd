#pragma once
// Precompiled headers: the Qt and QCoro headers nearly every file includes.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <QVariantMap>

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QCoroTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
