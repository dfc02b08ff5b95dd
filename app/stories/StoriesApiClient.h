#pragma once

#include "core/ApiTransport.h"
#include "stories/StoriesFeed.h"
#include "stories/StoryActivity.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

// The client of the stories endpoints (the endpoint table's "stories..."
// keys), over its own request pipeline: signed headers, logging, the stories
// answer check and the profile's total time limit. It keeps no state between
// calls, so calls may overlap; every call takes the session token.
//
// Failures reach the caller as thrown errors: an AppException with the
// server's "message", else its "error", else "Unable to complete the stories
// request."; "The server returned an invalid stories response." for a body
// that is not a JSON object, a "data" that is not an object, or a payload
// the readers cannot read; the transport's NetworkError otherwise.
class StoriesApiClient : public QObject
{
    Q_OBJECT

public:
    explicit StoriesApiClient(QObject *parent = nullptr);
    StoriesApiClient(ApiClientProfile profile, QObject *parent);

    ApiTransport *transport() const { return m_transport; }

    QCoro::Task<StoriesFeed> fetchFeed(QString token);
    // The first page of an item's reactions or viewers.
    QCoro::Task<StoryReactionsPage> fetchReactions(qint64 storyId, qint64 storyMediaId, QString token);
    QCoro::Task<StoryViewersPage> fetchViewers(qint64 storyId, qint64 storyMediaId, QString token);
    // The answers' payloads ("data"), which callers may read.
    QCoro::Task<QJsonObject> reply(QString text, qint64 storyId, qint64 storyMediaId, QString token);
    QCoro::Task<QJsonObject> react(QString reactionKey, qint64 storyId, qint64 storyMediaId, QString token);
    QCoro::Task<QJsonObject> markViewed(qint64 storyId, qint64 storyMediaId, QString token);
    // Publishes a story of uploaded sources (each trimmed, blank ones
    // dropped); with none left it fails with "Choose a photo or video before
    // publishing." and sends nothing. The answer is the new feed.
    QCoro::Task<StoriesFeed> publishMedia(QString caption, QStringList photos, QStringList videos, QString token);

    // The activity URL of an item: "story_id", "story_media_id" and "offset"
    // 0, replacing any query of the configured path.
    static QUrl activityUrl(const QString &endpointKey, qint64 storyId, qint64 storyMediaId);
    // The publish body: the trimmed caption and one {"source"} object per
    // remaining source, in the given order.
    static QJsonObject publishBody(const QString &caption, const QStringList &photos, const QStringList &videos);
    // The answer's "data": an empty object when absent or null; an
    // AppException when it is anything but an object.
    QJsonObject payloadOf(const QJsonObject &answer) const;

private:
    // Reads a payload; a reading error becomes the invalid-answer failure.
    template<typename T, typename Reader>
    T read(const QJsonObject &answer, Reader reader) const;

    ApiTransport *m_transport;
};
