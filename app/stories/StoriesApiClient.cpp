/*
 * Sends the stories requests and turns each answer into a typed result or a thrown error. A call
 * builds its URL and, for posts, its JSON body, then waits on the shared transport. The feed,
 * reactions, viewers and publish answers go through read, which unwraps "data" and hands it to a
 * reader, while reply, react and markViewed return the unwrapped "data" as it is. Request state
 * lives in each coroutine, so no call has to come before another.
 */
#include "stories/StoriesApiClient.h"

#include "chat/api/ChatApiClient.h"
#include "chat/model/JsonRead.h"
#include "core/ApiConfig.h"
#include "core/AppException.h"

#include <QJsonArray>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStoriesApi, "parlohaus.stories.api")

namespace {

const QString kNoSourceText = QStringLiteral("Choose a photo or video before publishing.");

QJsonObject itemIds(qint64 storyId, qint64 storyMediaId)
{
    return QJsonObject{{QStringLiteral("story_id"), storyId}, {QStringLiteral("story_media_id"), storyMediaId}};
}

// Blank entries are dropped rather than sent as empty sources, so the result can be shorter than
// the input: {" a.jpg ", "  "} gives one object whose source is "a.jpg".
QJsonArray sourceObjects(const QStringList &sources)
{
    QJsonArray out;
    for (const QString &source : sources) {
        const QString trimmed = source.trimmed();
        if (!trimmed.isEmpty())
            out.append(QJsonObject{{QStringLiteral("source"), trimmed}});
    }
    return out;
}

QUrl endpoint(const QString &key)
{
    return QUrl(endpointUrl(key));
}

} // namespace

StoriesApiClient::StoriesApiClient(QObject *parent) : StoriesApiClient(ApiClientProfile::stories(), parent)
{ }

// The transport takes this client as its parent, which ties its lifetime to the client; nothing
// here deletes it by hand.
StoriesApiClient::StoriesApiClient(ApiClientProfile profile, QObject *parent)
    : QObject(parent), m_transport(new ApiTransport(std::move(profile), this))
{ }

QUrl StoriesApiClient::activityUrl(const QString &endpointKey, qint64 storyId, qint64 storyMediaId)
{
    return ChatApiClient::endpointQueryUrl(endpointKey,
        {{QStringLiteral("story_id"), QString::number(storyId)},
            {QStringLiteral("story_media_id"), QString::number(storyMediaId)},
            {QStringLiteral("offset"), QStringLiteral("0")}});
}

QJsonObject StoriesApiClient::publishBody(const QString &caption, const QStringList &photos, const QStringList &videos)
{
    return QJsonObject{{QStringLiteral("message"), caption.trimmed()},
        {QStringLiteral("photos"), sourceObjects(photos)}, {QStringLiteral("videos"), sourceObjects(videos)}};
}

QJsonObject StoriesApiClient::payloadOf(const QJsonObject &answer) const
{
    const QJsonValue data = answer.value(u"data");
    // A missing payload is not an error: callers get an empty object, and the readers then work
    // from absent keys.
    if (!JsonRead::isPresent(data))
        return QJsonObject();
    if (!data.isObject())
        throw AppException(m_transport->profile().invalidAnswerText);
    return data.toObject();
}

template<typename T, typename Reader>
T StoriesApiClient::read(const QJsonObject &answer, Reader reader) const
{
    // Stays outside the try because payloadOf already throws the AppException that callers expect.
    const QJsonObject payload = payloadOf(answer);
    try {
        // Only JsonTypeError is translated here; other exceptions pass through unchanged. The
        // reader's detail goes to the log, and the caller sees just the profile's general text.
        return reader(payload);
    } catch (const JsonTypeError &error) {
        qCWarning(lcStoriesApi).noquote() << "unreadable stories answer:" << error.what();
        throw AppException(m_transport->profile().invalidAnswerText);
    }
}

// The token comes by value because the coroutine may suspend at co_await, after which a reference
// to the caller's string could dangle. The other calls take their strings and lists by value for
// the same reason.
QCoro::Task<StoriesFeed> StoriesApiClient::fetchFeed(QString token)
{
    const QJsonObject answer = co_await m_transport->getJson(endpoint(QStringLiteral("storiesList")), token);
    co_return read<StoriesFeed>(answer, &StoriesFeed::fromJson);
}

QCoro::Task<StoryReactionsPage> StoriesApiClient::fetchReactions(qint64 storyId, qint64 storyMediaId, QString token)
{
    const QJsonObject answer
        = co_await m_transport->getJson(activityUrl(QStringLiteral("storiesReactions"), storyId, storyMediaId), token);
    co_return read<StoryReactionsPage>(answer, &StoryReactionsPage::fromJson);
}

QCoro::Task<StoryViewersPage> StoriesApiClient::fetchViewers(qint64 storyId, qint64 storyMediaId, QString token)
{
    const QJsonObject answer
        = co_await m_transport->getJson(activityUrl(QStringLiteral("storiesViewers"), storyId, storyMediaId), token);
    co_return read<StoryViewersPage>(answer, &StoryViewersPage::fromJson);
}

QCoro::Task<QJsonObject> StoriesApiClient::reply(QString text, qint64 storyId, qint64 storyMediaId, QString token)
{
    QJsonObject body = itemIds(storyId, storyMediaId);
    body.insert(QStringLiteral("message"), text.trimmed());
    const QJsonObject answer = co_await m_transport->postJson(endpoint(QStringLiteral("storiesReply")), body, token);
    co_return payloadOf(answer);
}

QCoro::Task<QJsonObject> StoriesApiClient::react(
    QString reactionKey, qint64 storyId, qint64 storyMediaId, QString token)
{
    QJsonObject body = itemIds(storyId, storyMediaId);
    body.insert(QStringLiteral("reaction"), reactionKey.trimmed());
    const QJsonObject answer = co_await m_transport->postJson(endpoint(QStringLiteral("storiesReact")), body, token);
    co_return payloadOf(answer);
}

QCoro::Task<QJsonObject> StoriesApiClient::markViewed(qint64 storyId, qint64 storyMediaId, QString token)
{
    const QJsonObject answer = co_await m_transport->postJson(
        endpoint(QStringLiteral("storiesView")), itemIds(storyId, storyMediaId), token);
    co_return payloadOf(answer);
}

QCoro::Task<StoriesFeed> StoriesApiClient::publishMedia(
    QString caption, QStringList photos, QStringList videos, QString token)
{
    const QJsonObject body = publishBody(caption, photos, videos);
    // Tests the built body, not the raw lists, so lists holding only blank strings count as empty
    // too. Being inside a coroutine, the throw reaches the caller when the task is awaited.
    if (body.value(u"photos").toArray().isEmpty() && body.value(u"videos").toArray().isEmpty())
        throw AppException(kNoSourceText);
    const QJsonObject answer = co_await m_transport->postJson(endpoint(QStringLiteral("storiesPublish")), body, token);
    co_return read<StoriesFeed>(answer, &StoriesFeed::fromJson);
}
