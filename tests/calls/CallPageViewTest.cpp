// The call page and the screen-source picker in a real window, over a real
// controller with a scripted engine and the devserver's calls: the status
// line per phase, the error line, the button sets, Escape by phase, one close
// after the end, the muted tile's letters and the picker's states.
#include "CallTestSupport.h"
#include "FakeRtcEngine.h"

#include "calls/CallSignalling.h"
#include "calls/ChatCallController.h"
#include "calls/RtcEngineProvider.h"
#include "calls/ScreenSourcePickerState.h"
#include "i18n/AppTranslations.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Parlohaus_CallsPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

using namespace CallTest;

namespace {

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

bool shown(QQuickItem *item)
{
    return item && item->isVisible();
}

} // namespace

class CallPageViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Member> ada;
    std::unique_ptr<Member> bruno;
    std::unique_ptr<RtcEngineProvider> engines;
    QPointer<FakeRtcEngine> engine;
    std::unique_ptr<QQuickView> view;
    QPointer<ChatCallController> controller;

    void open(const ChatCallSession &session, Member &member)
    {
        engines = std::make_unique<RtcEngineProvider>([this] { return engine = new FakeRtcEngine; });
        ChatCallControllerOptions options;
        options.apiClient = &member.client;
        options.sessionToken = member.token;
        options.ownUserId = member.userId;
        options.engines = engines.get();
        options.durations.statePollMs = 200;
        options.durations.pageCloseMs = 300;
        controller = new ChatCallController(session, options);
        QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
        view = std::make_unique<QQuickView>();
        view->resize(1100, 760);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(controller.data())}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Calls/CallSessionPage.qml")));
        QVERIFY2(view->status() == QQuickView::Ready,
            qPrintable(view->errors().isEmpty() ? QString() : view->errors().first().toString()));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
    }
    QQuickItem *item(const QString &name) const { return findItem(view->rootObject(), name); }
    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    void screenshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("PARLOHAUS_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        view->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
    QStringList visibleButtons() const
    {
        QStringList names;
        for (const char *name :
            {"callDecline", "callAnswer", "callMute", "callVideo", "callShare", "callSwitch", "callEnd"}) {
            if (shown(item(QString::fromLatin1(name))))
                names.append(QString::fromLatin1(name).mid(4));
        }
        return names;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PARLOHAUS_VIEW_TESTS"))
            QSKIP("The call views need a display (tst_calls_views runs them under Xvfb)");
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
        switchUiLocale(AppTranslations::fallbackLocale());
    }
    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        callSettings();
        ada = std::make_unique<Member>(QStringLiteral("1001"));
        bruno = std::make_unique<Member>(QStringLiteral("1002"));
    }
    void cleanup()
    {
        view.reset();
        if (controller) {
            controller->dispose();
            delete controller;
        }
        engines.reset();
    }

    void outgoingCallThroughItsPhases()
    {
        const ChatCallSession session = placeCall(*ada, QStringLiteral("1002"), true);
        open(session, *ada);
        QSignalSpy finished(view->rootObject(), SIGNAL(finished(QVariant)));
        QTRY_VERIFY(controller->joinedChannel());
        QCOMPARE(text("callStatus"), QStringLiteral("Waiting for answer…"));
        QCOMPARE(visibleButtons(), (QStringList{"Mute", "Video", "Share", "Switch", "End"}));
        QVERIFY(shown(item("callVideoStage")));
        screenshot(QStringLiteral("call-outgoing-ringing"));

        // The other side joins: connecting media, then active with the duration.
        engine->emitEvent([](RtcEventHandler &h) { h.onUserJoined(77, 5); });
        QTRY_VERIFY(controller->phase() == ChatCallPhase::active || text("callStatus") == "Connecting media…");
        QTRY_VERIFY(text("callStatus").startsWith(QStringLiteral("Live now • 00:")));

        // Muted video: the tile shows the other party's first letters.
        QTest::keyClick(view.get(), Qt::Key_V);
        QTRY_VERIFY(controller->videoMuted());
        QTRY_COMPARE(text("callLocalLabel"), QStringLiteral("BR"));
        QTest::keyClick(view.get(), Qt::Key_M);
        QTRY_VERIFY(controller->audioMuted());

        // Escape ends the call; the page closes once, after the delay.
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_COMPARE(text("callStatus"), QStringLiteral("Call ended"));
        QCOMPARE(finished.size(), 0);
        QTRY_COMPARE(finished.size(), 1);
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTest::qWait(500);
        QCOMPARE(finished.size(), 1);
        QTRY_COMPARE(serverStatus(session.callId()), QStringLiteral("ended"));
    }

    void escapeCancelsARingingCall()
    {
        const ChatCallSession session = placeCall(*ada, QStringLiteral("1002"));
        open(session, *ada);
        QTRY_VERIFY(!text("callStatus").isEmpty());
        QVERIFY(shown(item("callAudioStage"))); // an audio call
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_VERIFY(controller->phase() == ChatCallPhase::ended);
        QTRY_VERIFY(QStringList({"canceled", "ended"}).contains(serverStatus(session.callId())));
    }

    void incomingCallAnswersWithEnterAndDeclinesWithEscape_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("decline") << false;
        QTest::newRow("answer") << true;
    }
    void incomingCallAnswersWithEnterAndDeclinesWithEscape()
    {
        QFETCH(bool, answer);
        placeCall(*bruno, QStringLiteral("1001"));
        const std::optional<ChatCallSession> incoming
            = runTask(CallSignalling(&ada->client).fetchIncomingCall(ada->token));
        QVERIFY(incoming);
        open(*incoming, *ada);
        QTRY_COMPARE(text("callStatus"), QStringLiteral("Incoming audio call"));
        QCOMPARE(visibleButtons(), (QStringList{"Decline", "Answer"}));
        if (!answer) {
            screenshot(QStringLiteral("call-incoming-ringing"));
            QTest::keyClick(view.get(), Qt::Key_Escape);
            QTRY_COMPARE(serverStatus(incoming->callId()), QStringLiteral("declined"));
            QTRY_COMPARE(text("callStatus"), QStringLiteral("Call ended"));
            return;
        }
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTRY_COMPARE(serverStatus(incoming->callId()), QStringLiteral("answered"));
        QTRY_COMPARE(visibleButtons(), (QStringList{"Mute", "End"}));
        engine->emitEvent([](RtcEventHandler &h) { h.onUserJoined(55, 1); });
        QTRY_VERIFY(text("callStatus").startsWith(QStringLiteral("In call • ")));
        QVERIFY(shown(item("callStageDuration")));
        screenshot(QStringLiteral("call-audio-active"));
    }

    void anErrorReplacesTheStatusLine()
    {
        const ChatCallSession session = placeCall(*ada, QStringLiteral("1002"), true);
        engines = std::make_unique<RtcEngineProvider>([this] {
            engine = new FakeRtcEngine;
            engine->failStep(
                QStringLiteral("joinChannel"), RtcErrorCode::channelFull, QStringLiteral("The channel is full"));
            return engine;
        });
        open(session, *ada);
        QTRY_COMPARE(text("callStatus"), controller->errorText());
        QVERIFY(!controller->errorText().trimmed().isEmpty());
        QTRY_COMPARE(controller->phase(), ChatCallPhase::failed);
    }

    void thePickerListsSourcesAndFallsBack()
    {
        const ChatCallSession session = placeCall(*ada, QStringLiteral("1002"), true);
        open(session, *ada);
        QTRY_VERIFY(controller->joinedChannel());
        RtcScreenSource window;
        window.type = RtcScreenSourceType::window;
        window.sourceId = 4242;
        window.sourceName = QStringLiteral("Editor");
        window.sourceTitle = QStringLiteral("notes.txt");
        window.thumbnail.width = 32;
        window.thumbnail.height = 20;
        window.thumbnail.rgba = QByteArray(32 * 20 * 4, char(0));
        for (int i = 0; i < 32 * 20; ++i)
            window.thumbnail.rgba[i * 4] = char(220), window.thumbnail.rgba[i * 4 + 3] = char(255);
        RtcScreenSource screen;
        screen.type = RtcScreenSourceType::screen;
        screen.sourceId = 1;
        screen.primaryMonitor = true;
        engine->screenSources = {window, screen};
        QQuickItem *share = item(QStringLiteral("callShareButton"));
        QVERIFY(share);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, share->mapToScene(QPointF(33, 33)).toPoint());
        QObject *picker = view->rootObject()->findChild<QObject *>(QStringLiteral("screenSourcePicker"));
        QVERIFY(picker);
        QTRY_VERIFY(picker->property("opened").toBool());
        auto *sources = picker->property("sources").value<ScreenSourcePickerState *>();
        QTRY_COMPARE(sources->rowCount(), 2);
        const QString key = sources->data(sources->index(0), ScreenSourcePickerState::ThumbnailRole).toString();
        QVERIFY(key.startsWith(QStringLiteral("image://screensources/")));
        QCOMPARE(sources->data(sources->index(1), ScreenSourcePickerState::ThumbnailRole).toString(), QString());
        QCOMPARE(sources->data(sources->index(0), ScreenSourcePickerState::SubtitleRole).toString(),
            QStringLiteral("Editor"));
        QCOMPARE(sources->data(sources->index(1), ScreenSourcePickerState::SubtitleRole).toString(),
            QStringLiteral("Primary display"));
        QTest::qWait(300);
        screenshot(QStringLiteral("call-screen-picker"));
        const QString storeKey = key.mid(QStringLiteral("image://screensources/").size());
        QVERIFY(ScreenSourceImageProvider::contains(storeKey));
        QTest::keyClick(view.get(), Qt::Key_Escape); // closes the dialog, not the call
        QTRY_VERIFY(!picker->property("visible").toBool());
        QVERIFY(!ScreenSourceImageProvider::contains(storeKey));
        QVERIFY(controller->phase() != ChatCallPhase::ended);
    }
};

PARLOHAUS_TEST(CallPageViewTest)
#include "CallPageViewTest.moc"
