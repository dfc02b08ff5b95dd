// The layered composer's publish step against the devserver: the drawing
// uploaded as a PNG equal to a reference drawn with bare QPainter calls, the
// publish body, refusals, the drawing file's life (deleted on success, on
// failure and after the dialog has gone), the private folder, and one request
// for two presses.
#include "StoriesTestSupport.h"
#include "core/PrivateFolder.h"
#include "i18n/AppTranslations.h"
#include "stories/StoryComposerState.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>

#include <cmath>
#include <sys/stat.h>

using namespace StoriesTest;

namespace {

AppCapabilities publishing(bool canAdd = true, bool text = true)
{
    return AppCapabilities(QJsonObject{{"story_text", text}, {"can_add_stories", canAdd}, {"story_music", true}});
}

// The publish requests the devserver saw since the last call.
QList<QJsonObject> publishBodies()
{
    QList<QJsonObject> out;
    for (const QJsonValue &request : takeStoryRequests()) {
        if (request.toObject().value("url").toString().endsWith(QLatin1String("/stories/native/publish")))
            out.append(request.toObject().value("body").toObject());
    }
    return out;
}

// The drawing files left in the private folder.
QStringList drawingFiles()
{
    return QDir(StoryComposerState::drawingFolder())
        .entryList({QStringLiteral("tessaryn-story-*.png")}, QDir::Files | QDir::Hidden);
}

// An uploaded file as the devserver stored it (its data directory holds the
// client configuration).
QImage uploadedPicture(const QString &source)
{
    const QDir data = QFileInfo(qEnvironmentVariable("PARLOHAUS_CONFIG")).dir();
    return QImage(data.filePath(source));
}

struct Publisher
{
    ScriptedPickers pickers;
    std::unique_ptr<ChatApiClient> api = std::make_unique<ChatApiClient>();
    std::unique_ptr<StoryComposerState> state;

    explicit Publisher(const AppCapabilities &caps = publishing(), QSizeF canvas = QSizeF(180.25, 320.5))
    {
        state = std::make_unique<StoryComposerState>(
            api.get(), DevServer::sessionFor(QStringLiteral("1001")), caps, &pickers);
        state->setCanvasSize(canvas);
    }
    StoryComposerState *operator->() const { return state.get(); }

    // Two strokes in canvas pixels.
    void draw()
    {
        state->startStroke(20, 30);
        state->extendStroke(150, 30);
        state->extendStroke(150, 280);
        state->startStroke(40, 200);
        state->extendStroke(90, 250);
    }
};

} // namespace

class StoryPublishTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        takeStoryRequests();
        takeRequests();
        for (const QString &file : drawingFiles())
            QFile::remove(QDir(StoryComposerState::drawingFolder()).filePath(file));
    }

    // A text frame with only a drawing: the body has no layers and the
    // drawing's source; the uploaded PNG is 2W x 2H (rounded up), transparent
    // where nothing is drawn and equal to the same strokes drawn by hand.
    void drawingOnlyTextFrame()
    {
        Publisher p;
        p.draw();
        QSignalSpy finished(p.state.get(), &StoryComposerState::finished);
        runTask(p->publishStory());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(takeRequests(QStringLiteral("/chat/upload/photo")).size(), 1);
        const QList<QJsonObject> bodies = publishBodies();
        QCOMPARE(bodies.size(), 1);
        const QJsonObject story = bodies.first().value("story").toObject();
        QCOMPARE(story.value("type").toString(), QStringLiteral("text"));
        QCOMPARE(story.value("layers").toArray(), QJsonArray());
        QCOMPARE(story.value("privacy").toString(), QStringLiteral("public"));
        QVERIFY(!story.contains("music"));
        const QString drawing = story.value("drawing").toString();
        QVERIFY2(drawing.startsWith(QLatin1String("uploads/")), qPrintable(drawing));

        QImage uploaded = uploadedPicture(drawing);
        QVERIFY(!uploaded.isNull());
        QCOMPARE(uploaded.size(), QSize(361, 641));

        QImage reference(361, 641, QImage::Format_ARGB32_Premultiplied);
        reference.fill(Qt::transparent);
        {
            const double w = 180.25;
            const double h = 320.5;
            QPainter painter(&reference);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(2, 2);
            painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath first(QPointF(20 / w * w, 30 / h * h));
            first.lineTo(150 / w * w, 30 / h * h);
            first.lineTo(150 / w * w, 280 / h * h);
            QPainterPath second(QPointF(40 / w * w, 200 / h * h));
            second.lineTo(90 / w * w, 250 / h * h);
            painter.drawPath(first);
            painter.drawPath(second);
        }
        uploaded = uploaded.convertToFormat(QImage::Format_ARGB32);
        reference = reference.convertToFormat(QImage::Format_ARGB32);
        for (const QPoint corner : {QPoint(0, 0), QPoint(360, 0), QPoint(0, 640), QPoint(360, 640)})
            QCOMPARE(qAlpha(uploaded.pixel(corner)), 0);
        QCOMPARE(uploaded.pixel(170, 60), qRgba(255, 255, 255, 255)); // on the first segment
        QCOMPARE(uploaded.pixel(300, 300), qRgba(255, 255, 255, 255)); // on the second
        QCOMPARE(uploaded, reference);
        QVERIFY(drawingFiles().isEmpty());
        QVERIFY(p->drawingFile().isEmpty());
    }

    // Without strokes no file is written and nothing is uploaded; the track
    // goes as exactly {"provider", "id"}; the strip then shows the frame.
    void withoutStrokes()
    {
        Publisher p;
        p->addLayer(QJsonObject{{"type", "text"}, {"text", "Hello"}});
        p->setPrivacy(QStringLiteral("friends"));
        p.pickers.libraryAnswers = {parse("{'provider': 'library', 'id': 'track-1', 'title': 'Harbour Lights', "
                                          "'preview_url': 'https://x.test/a.ogg'}")};
        runTask(p->pickMusic());
        takeStoryRequests();
        runTask(p->publishStory());
        QVERIFY(takeRequests(QStringLiteral("/chat/upload")).isEmpty());
        const QList<QJsonObject> bodies = publishBodies();
        QCOMPARE(bodies.size(), 1);
        const QJsonObject story = bodies.first().value("story").toObject();
        QVERIFY(!story.contains("drawing"));
        QCOMPARE(story.value("music").toObject(), (QJsonObject{{"provider", "library"}, {"id", "track-1"}}));
        QCOMPARE(story.value("privacy").toString(), QStringLiteral("friends"));
        QCOMPARE(story.value("layers").toArray().size(), 2); // the text and the music label
        QCOMPARE(story.value("layers").toArray().at(0).toObject().value("text").toString(), QStringLiteral("Hello"));
        QVERIFY(drawingFiles().isEmpty());

        Shell shell;
        QVERIFY(shell.waitLoaded());
        const Story own = shell.stories->stories().first();
        QVERIFY(own.items().last().hasNativeStory());
        QCOMPARE(own.items().last().nativeStory()->value("layers").toArray().size(), 2);
    }

    // Refused before anything is sent: a photo frame without a photo (its
    // layers and strokes do not count), an empty text frame, and no right to
    // add stories (silently).
    void refusedBeforeSending_data()
    {
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<bool>("textMode");
        QTest::addColumn<bool>("withLayer");
        QTest::addColumn<QString>("error");
        const QString empty = QStringLiteral("Add media, text or a drawing to your story.");
        QTest::newRow("photo frame without a photo") << true << false << true << empty;
        QTest::newRow("empty text frame") << true << true << false << empty;
        QTest::newRow("can_add_stories false") << false << true << true << QString();
    }
    void refusedBeforeSending()
    {
        QFETCH(bool, canAdd);
        QFETCH(bool, textMode);
        QFETCH(bool, withLayer);
        Publisher p(publishing(canAdd, textMode));
        QCOMPARE(p->textMode(), textMode);
        if (withLayer) {
            p->addLayer(QJsonObject{{"type", "emoji"}});
            p.draw();
        }
        QSignalSpy busy(p.state.get(), &StoryComposerState::publishingChanged);
        runTask(p->publishStory());
        QTEST(p->errorText(), "error");
        QCOMPARE(busy.count(), 0);
        QVERIFY(publishBodies().isEmpty());
        QVERIFY(takeRequests(QStringLiteral("/chat/upload")).isEmpty());
        QVERIFY(drawingFiles().isEmpty());
    }

    // A refused publish keeps the dialog and the frame, re-enables the
    // controls and deletes the drawing; the next attempt writes a new file.
    void refusedPublish()
    {
        Publisher p;
        p.draw();
        p->addLayer(QJsonObject{{"type", "emoji"}});
        answerNext(QStringLiteral("/stories/native/publish"), 429,
            QJsonObject{{"status", "error"}, {"message", "Slow down."}, {"data", QJsonValue()}});
        QSignalSpy finished(p.state.get(), &StoryComposerState::finished);
        runTask(p->publishStory());
        QCOMPARE(p->errorText(), QStringLiteral("Slow down."));
        QVERIFY(!p->publishing());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(p->strokeCount(), 2);
        QCOMPARE(p->layers()->rowCount(), 1);
        QVERIFY(drawingFiles().isEmpty());
        const QStringList first = takeRequests();
        QCOMPARE(first.filter(QStringLiteral("/chat/upload/photo")).size(), 1);
        QCOMPARE(first.filter(QStringLiteral("/stories/native/publish")).size(), 1);

        // A failed drawing upload fails the same way.
        answerNext(QStringLiteral("/chat/upload/photo"), 500,
            QJsonObject{{"status", "error"}, {"message", "Disk full."}, {"data", QJsonValue()}});
        runTask(p->publishStory());
        QCOMPARE(p->errorText(), QStringLiteral("Disk full."));
        QVERIFY(drawingFiles().isEmpty());
        // The upload failed: no publish request this time.
        QVERIFY(takeRequests(QStringLiteral("/stories/native/publish")).isEmpty());

        runTask(p->publishStory());
        QVERIFY(!p->hasError());
        QCOMPARE(finished.count(), 1);
    }

    // The file lives while the upload runs and is gone afterwards, also when
    // the dialog went away meanwhile.
    void fileLife()
    {
        {
            Publisher p;
            p.draw();
            QSignalSpy finished(p.state.get(), &StoryComposerState::finished);
            delayNext(QStringLiteral("/chat/upload/photo"), 1500);
            p->publish();
            QTRY_COMPARE(drawingFiles().size(), 1);
            const QString file = p->drawingFile();
            QVERIFY(QFileInfo(file).fileName().startsWith(QLatin1String("tessaryn-story-")));
            struct stat info
            { };
            QCOMPARE(::lstat(QFile::encodeName(file).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, mode_t(0600));
            QVERIFY(p->publishing());
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, waitLimitMs(10000));
            QVERIFY(drawingFiles().isEmpty());
        }
        takeRequests();
        takeStoryRequests();
        {
            auto p = std::make_unique<Publisher>();
            p->draw();
            delayNext(QStringLiteral("/stories/native/publish"), 1500);
            (*p)->publish();
            QStringList seen;
            QTRY_VERIFY_WITH_TIMEOUT(
                (seen += takeRequests(), seen.filter(QStringLiteral("/chat/upload/photo")).size() == 1),
                waitLimitMs(10000));
            QCOMPARE(drawingFiles().size(), 1);
            p->state.reset(); // the dialog goes while the publish request runs
            QVERIFY(drawingFiles().isEmpty());
            // The request still reaches the server.
            QList<QJsonObject> bodies;
            QTRY_VERIFY_WITH_TIMEOUT((bodies += publishBodies(), bodies.size() == 1), waitLimitMs(10000));
        }
    }

    // The folder is made owner-only; a link planted in its place is refused
    // and nothing is written through it.
    void privateFolder()
    {
        QTemporaryDir base;
        QTemporaryDir elsewhere;
        PrivateFolder::setBaseDirectoryForTesting(base.path());
        const auto restore = qScopeGuard([] { PrivateFolder::setBaseDirectoryForTesting(QString()); });
        const QString folder = StoryComposerState::drawingFolder();
        struct stat info
        { };
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), folder));

        Publisher p;
        p.draw();
        runTask(p->publishStory());
        QVERIFY2(p->errorText().contains(QLatin1String("not private")), qPrintable(p->errorText()));
        QVERIFY(!p->publishing());
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QVERIFY(takeRequests(QStringLiteral("/chat/upload")).isEmpty());
        QVERIFY(publishBodies().isEmpty());
    }

    // Two quick presses send one upload and one publish.
    void twoPresses()
    {
        Publisher p;
        p.draw();
        QSignalSpy finished(p.state.get(), &StoryComposerState::finished);
        p->publish();
        p->publish();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, waitLimitMs(10000));
        QVERIFY(drawingFiles().isEmpty());
        QCOMPARE(publishBodies().size(), 1);
        QCOMPARE(takeRequests(QStringLiteral("/chat/upload/photo")).size(), 1);
    }
};

PARLOHAUS_TEST(StoryPublishTest)
#include "StoryPublishTest.moc"
