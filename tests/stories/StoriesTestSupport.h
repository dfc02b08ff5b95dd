#pragma once

#include "chat/api/ChatApiClient.h"
#include "chat/realtime/RealtimeClient.h"
#include "chat/state/HomeShellState.h"
#include "core/ApiConfig.h"
#include "core/AppException.h"
#include "stories/CreateStoryState.h"
#include "stories/StoryDialogs.h"
#include "stories/StoryDocument.h"
#include "stories/WorkspaceStories.h"
#include "support/TestSupport.h"
#include "support/WorkspaceDoubles.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QCoroSignal>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

// Helpers shared by the stories tests.
namespace StoriesTest {

using TestDoubles::SilentSink;

// The colour the filter table gives for an opaque colour.
inline QRgb filtered(QRgb c, const StoryColorMatrix &m)
{
    const double in[4] = {double(qRed(c)), double(qGreen(c)), double(qBlue(c)), 255.0};
    int out[3];
    for (int row = 0; row < 3; ++row) {
        double v = m[row * 5 + 4];
        for (int col = 0; col < 4; ++col)
            v += m[row * 5 + col] * in[col];
        out[row] = int(std::lround(std::clamp(v, 0.0, 255.0)));
    }
    return qRgb(out[0], out[1], out[2]);
}

// Two colours whose channels differ by at most `within`.
inline bool sameColour(const QColor &a, const QColor &b, int within)
{
    return qAbs(a.red() - b.red()) <= within && qAbs(a.green() - b.green()) <= within
        && qAbs(a.blue() - b.blue()) <= within;
}

inline void installOrigin()
{
    ApiRuntimeConfig::install(
        ApiRuntimeConfig::fromJson(QJsonObject{{"origin", "https://site.test"}, {"credential", "cred"},
                                       {"signatureSeed", "seed"}, {"endpoints", QJsonObject()}},
            QStringLiteral("stories test")));
}

// Test JSON is written with single quotes and read with every ' as ".
inline QJsonObject parse(QByteArray json)
{
    json.replace('\'', '"');
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("bad test JSON: %s\n%s", qPrintable(error.errorString()), json.constData());
    return doc.object();
}

// Every key of `expected` equals the same key of `actual`.
inline bool matches(const QJsonObject &actual, const QJsonObject &expected, QString *why)
{
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (actual.value(it.key()) != it.value()) {
            const auto text = [](const QJsonValue &v) {
                return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
            };
            *why = QStringLiteral("field \"%1\": got %2, want %3")
                       .arg(it.key(), text(actual.value(it.key())), text(it.value()));
            return false;
        }
    }
    return true;
}

// The text a call fails with: an AppException's message, "network: " and
// a transport error's text, another error's own text; "<no failure>".
inline QString failureOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const AppException &error) {
        return error.message();
    } catch (const NetworkError &error) {
        return QStringLiteral("network: ") + error.text();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no failure>");
}

inline QString failureOf(QCoro::Task<void> task)
{
    auto shared = std::make_shared<QCoro::Task<void>>(std::move(task));
    return failureOf([shared] { runTask(std::move(*shared)); });
}

// ---- the devserver ------------------------------------------------------------------

inline QJsonObject success(const QJsonObject &data)
{
    return QJsonObject{{"status", "success"}, {"message", ""}, {"data", data}};
}

// The next request whose URL contains `match` gets this answer (late, when
// a delay is given).
inline void answerNext(const QString &match, int status, const QJsonObject &envelope, int delayMs = 0)
{
    DevServer::control(QStringLiteral("next"),
        QJsonObject{{"match", match}, {"status", status}, {"body", envelope}, {"delayMs", delayMs}});
}

inline void answerNextRaw(const QString &match, int status, const QString &raw)
{
    DevServer::control(QStringLiteral("next"), QJsonObject{{"match", match}, {"status", status}, {"raw", raw}});
}

// The next request whose URL contains `match` is answered as usual, late.
inline void delayNext(const QString &match, int delayMs)
{
    DevServer::control(QStringLiteral("next"), QJsonObject{{"match", match}, {"delayMs", delayMs}});
}

inline void stallNext(const QString &match)
{
    DevServer::control(QStringLiteral("next"), QJsonObject{{"match", match}, {"stall", true}});
}

// How many of the rules above still wait for their request.
inline int pendingFaults()
{
    return DevServer::control(QStringLiteral("faults")).value(QStringLiteral("pending")).toInt(-1);
}

// The requests of the activity log since it was last cleared: "METHOD path"
// of each API request (the path under the API base).
inline QStringList requestsSoFar(const QString &pathPart = QString(), bool clear = false)
{
    const QJsonArray entries = DevServer::control(QStringLiteral("activity"), QJsonObject{{"clear", clear}})
                                   .value(QStringLiteral("entries"))
                                   .toArray();
    QStringList out;
    for (const QJsonValue &value : entries) {
        const QJsonObject e = value.toObject();
        const QString path = e.value("path").toString();
        if (e.value("kind") == QLatin1String("request") && (pathPart.isEmpty() || path.contains(pathPart)))
            out.append(e.value("method").toString() + QLatin1Char(' ') + path);
    }
    return out;
}

// The same, and clears the log.
inline QStringList takeRequests(const QString &pathPart = QString())
{
    return requestsSoFar(pathPart, true);
}

// The stories requests the devserver saw since the last call (which clears
// them): {"method", "url", "body"} each.
inline QJsonArray takeStoryRequests()
{
    return DevServer::control(QStringLiteral("stories/requests"), QJsonObject{{"clear", true}})
        .value(QStringLiteral("requests"))
        .toArray();
}

// "METHOD url" of each request.
inline QStringList urlsOf(const QJsonArray &requests)
{
    QStringList urls;
    for (const QJsonValue &request : requests)
        urls.append(request.toObject().value("method").toString() + QLatin1Char(' ')
            + request.toObject().value("url").toString());
    return urls;
}

// ---- local files ----------------------------------------------------------------------

// A PNG of two colour blocks (top and bottom halves).
inline QString writePicture(const QTemporaryDir &dir, const QString &name, QColor top, QColor bottom)
{
    QImage image(240, 160, QImage::Format_RGB32);
    image.fill(top);
    for (int y = 80; y < 160; ++y)
        for (int x = 0; x < 240; ++x)
            image.setPixelColor(x, y, bottom);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// A file of `size` bytes standing for a video.
inline QString writeBytes(const QTemporaryDir &dir, const QString &name, int size)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, 'v'));
    return file.fileName();
}

// ---- scripted neighbours ------------------------------------------------------------------

class TestSession : public WorkspaceSession
{
public:
    QString token;
    QString userId;
    QString userName;
    QString userPicture;
    QString sessionToken() const override { return token; }
    QString currentUserId() const override { return userId; }
    QString currentUserName() const override { return userName; }
    QString currentUserPicture() const override { return userPicture; }
};

class RecordingNotices : public NoticePresenter
{
public:
    QStringList shown;
    void showNotice(const QString &text, int, std::optional<NoticeAction>) override { shown.append(text); }
};

// File pickers that answer from a script (an empty answer is a cancel).
class ScriptedPickers : public HomeShellDialogs
{
public:
    QStringList answers;
    QList<ChatFileType> asked;
    QCoro::Task<bool> confirm(ConfirmationRequest) override { co_return false; }
    QCoro::Task<QString> pickFile(ChatFileType type) override
    {
        asked.append(type);
        co_return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QCoro::Task<QStringList> pickFiles(ChatFileType) override { co_return QStringList(); }
    // Library picks answer from their own script (none when it runs out).
    QList<std::optional<QJsonObject>> libraryAnswers;
    QList<MediaLibraryRequest> libraryAsked;
    QCoro::Task<std::optional<QJsonObject>> pickFromMediaLibrary(MediaLibraryRequest request) override
    {
        libraryAsked.append(request);
        co_return libraryAnswers.isEmpty() ? std::nullopt : libraryAnswers.takeFirst();
    }
    QCoro::Task<void> showStoryManager(QString) override { co_return; }
    QCoro::Task<void> showPagesInbox(QString) override { co_return; }
    QCoro::Task<void> showGroupMembers(QString, ConversationThread) override { co_return; }
    void clearFocus() override { }
    void focusComposerAtEnd() override { }
};

// Story dialogs that record what was asked and close as the test says.
class ScriptedStoryDialogs : public QObject, public StoryDialogs
{
    Q_OBJECT

public:
    bool layeredComposer = true;
    bool composerPublishes = false;
    QList<StoryViewerRequest> viewers;
    QList<QString> composerTokens;
    int createDialogs = 0;
    // Runs the create dialog (the default closes it at once, cancelled).
    std::function<QCoro::Task<bool>(CreateStoryState *)> createDialog;
    // While set, the viewer stays open until closeViewer().
    bool holdViewer = false;

    QCoro::Task<void> showStoryViewer(StoryViewerRequest request) override
    {
        viewers.append(request);
        if (holdViewer)
            co_await qCoro(this, &ScriptedStoryDialogs::viewerClosed);
    }
    bool hasLayeredComposer() const override { return layeredComposer; }
    QCoro::Task<bool> showStoryComposer(QString token, AppCapabilities) override
    {
        composerTokens.append(token);
        co_return composerPublishes;
    }
    QCoro::Task<bool> showCreateStory(CreateStoryState *state) override
    {
        ++createDialogs;
        if (!createDialog)
            co_return false;
        co_return co_await createDialog(state);
    }
    void closeViewer() { emit viewerClosed(); }

signals:
    void viewerClosed();
};

// A signed-in workspace state with its stories, for a fixture member.
struct Shell
{
    TestSession session;
    SilentSink sink;
    RecordingNotices notices;
    ScriptedPickers pickers;
    ScriptedStoryDialogs dialogs;
    std::unique_ptr<HomeShellState> state;
    WorkspaceStories *stories = nullptr;

    // The dialogs are the scripted ones unless others are given.
    explicit Shell(const QString &userId = QStringLiteral("1001"), bool start = true, StoryDialogs *shown = nullptr)
    {
        session.userId = userId;
        session.userName = userId == QLatin1String("1001") ? QStringLiteral("ada") : QStringLiteral("member");
        session.token = DevServer::sessionFor(userId);
        state = std::make_unique<HomeShellState>(&session);
        state->setNotificationSink(&sink);
        state->setNoticePresenter(&notices);
        state->setDialogs(&pickers);
        AppSettings settings;
        settings.chatPollingEnabled = false;
        state->setAppSettings(settings);
        stories = new WorkspaceStories(state.get(), shown ? shown : &dialogs, &pickers, state.get());
        state->setStoryStrip(stories);
        if (start)
            state->initialize();
    }
    ~Shell() { state.reset(); }

    // The realtime connection is up and no list load or refresh runs (so a
    // fault the test injects meets the request it is meant for).
    bool settle(int ms = 10000)
    {
        const auto idle
            = [this] { return !state->loadingConversations() && !state->refreshing() && !state->refreshPending(); };
        // The welcome arms a refresh at once, so idle after it means settled.
        return QTest::qWaitFor([this] { return state->realtime()->readyToEmit(); }, ms) && QTest::qWaitFor(idle, ms);
    }

    // The first strip load has come back.
    bool waitLoaded(int ms = 10000)
    {
        return QTest::qWaitFor([this] { return !stories->loading() && !stories->stories().isEmpty(); }, ms);
    }
    QStringList storyIds() const
    {
        QStringList ids;
        for (const Story &story : stories->stories())
            ids.append(story.id());
        return ids;
    }
    // The item with the media id, as the strip holds it now.
    StoryItem item(qint64 storyMediaId) const
    {
        for (const Story &story : stories->stories())
            for (const StoryItem &item : story.items())
                if (item.storyMediaId() == storyMediaId)
                    return item;
        return StoryItem();
    }
};

} // namespace StoriesTest

#define STORIES_COMPARE_FIELDS(actual, expected)                                                                       \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        QVERIFY2(StoriesTest::matches((actual), (expected), &why_), qPrintable(why_));                                 \
    } while (false)
