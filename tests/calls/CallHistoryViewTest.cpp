// The calls section's history pane in a real window over a member's
// workspace state against the devserver: the spinner while the list loads,
// the error and empty states, the rows with their labels, and the two
// call-back buttons placing an audio or a video call to that row's other
// party (without a conversation).
#include "CallsWorkspaceFixture.h"

#include "i18n/AppTranslations.h"
#include "support/ViewHarness.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>

using namespace CallTest;

class CallHistoryViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<QQuickView> m_view;

    // The pane over the workspace of `userId`, shown while its first lists
    // may still load.
    void open(const QString &userId)
    {
        m_workspace = std::make_unique<Workspace>(userId, false);
        m_view = std::make_unique<QQuickView>();
        m_view->resize(760, 640);
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setInitialProperties({{QStringLiteral("shellState"), QVariant::fromValue(m_workspace->state.get())}});
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Calls/CallHistoryPanel.qml")));
        QVERIFY2(m_view->status() == QQuickView::Ready,
            qPrintable(m_view->errors().isEmpty() ? QString() : m_view->errors().first().toString()));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    bool loaded() const
    {
        const HomeShellState *state = m_workspace->state.get();
        return !state->loadingConversations() && !state->refreshing();
    }
    QQuickItem *item(const QString &name) const { return findItem(m_view->rootObject(), name); }
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    // Which of the pane's states shows, by the names of its parts.
    QStringList shownStates() const
    {
        QStringList names;
        for (const char *name : {"callHistoryLoading", "callHistoryError", "callHistoryEmpty", "callHistoryList"}) {
            if (shown(QString::fromLatin1(name)))
                names.append(QString::fromLatin1(name));
        }
        return names;
    }
    QString rowText(int row, const QString &name) const
    {
        QQuickItem *found = findItem(item(QStringLiteral("callHistoryRow-%1").arg(row)), name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    void screenshot(const QString &name) { QVERIFY(saveForReview(m_view->grabWindow(), name)); }

private slots:
    void initTestCase()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        switchUiLocale(AppTranslations::fallbackLocale());
    }
    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        callSettings();
        takeRequestLog();
    }
    void cleanup()
    {
        // The pane goes before the state it shows.
        m_view.reset();
        m_workspace.reset();
    }

    // A slow history keeps the spinner up alone; then the rows show, in the
    // server's order, with their kind, time and status.
    void loadingThenRows()
    {
        DevServer::control(QStringLiteral("next"), QJsonObject{{"match", "/chat/calls/history"}, {"delayMs", 1500}});
        open(QStringLiteral("1001"));
        QTRY_COMPARE(shownStates(), QStringList{QStringLiteral("callHistoryLoading")});
        QVERIFY(item(QStringLiteral("callHistoryLoading"))->property("running").toBool());
        screenshot(QStringLiteral("call-history-loading"));

        QTRY_VERIFY_WITH_TIMEOUT(loaded(), waitLimitMs(10000));
        QTRY_COMPARE(shownStates(), QStringList{QStringLiteral("callHistoryList")});
        QCOMPARE(item(QStringLiteral("callHistoryList"))->property("count").toInt(), 4);
        QCOMPARE(findItem(m_view->rootObject(), QStringLiteral("callHistoryTitle"))->property("text").toString(),
            QStringLiteral("Calls"));
        QCOMPARE(rowText(0, QStringLiteral("callHistoryName")), QStringLiteral("Bruno Okafor"));
        QCOMPARE(rowText(0, QStringLiteral("callHistoryKind")), QStringLiteral("Outgoing video call"));
        QCOMPARE(rowText(0, QStringLiteral("callHistoryTime")), QStringLiteral("2 hours ago"));
        QCOMPARE(rowText(0, QStringLiteral("callHistoryStatus")), QStringLiteral("Answered"));
        // Without a relative time the row shows the time itself.
        QCOMPARE(rowText(1, QStringLiteral("callHistoryKind")), QStringLiteral("Incoming audio call"));
        QCOMPARE(rowText(1, QStringLiteral("callHistoryTime")), QStringLiteral("2024-05-03 19:44"));
        QCOMPARE(rowText(1, QStringLiteral("callHistoryStatus")), QStringLiteral("Missed"));
        screenshot(QStringLiteral("call-history-rows"));
    }

    // A failed load with nothing loaded before shows the error with the
    // failure's text; a member without calls sees the empty state.
    void errorAndEmpty_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("titleKey");
        QTest::newRow("error") << "1001" << true << "callHistoryError"
                               << "unable_to_load_calls";
        QTest::newRow("empty") << "1002" << false << "callHistoryEmpty"
                               << "no_calls_yet";
    }
    void errorAndEmpty()
    {
        QFETCH(QString, member);
        QFETCH(bool, fails);
        QFETCH(QString, state);
        QFETCH(QString, titleKey);
        if (fails) {
            answerNext(QStringLiteral("/chat/calls/history"),
                QJsonObject{{"status", "error"}, {"message", "The call log is resting."}}, 500);
        }
        open(member);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), waitLimitMs(10000));
        QTRY_COMPARE(shownStates(), QStringList{state});
        QQuickItem *message = item(state);
        QCOMPARE(message->property("title").toString(), translate(titleKey));
        const QString subtitle = message->property("subtitle").toString();
        if (fails) {
            QCOMPARE(subtitle, m_workspace->state->listErrorValue());
            QVERIFY(subtitle.contains(QStringLiteral("The call log is resting.")));
        } else {
            QCOMPARE(subtitle, translate(QStringLiteral("call_history_empty")));
        }
        screenshot(QStringLiteral("call-history-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    // Each row's phone button places an audio call and its camera button a
    // video call to the row's other party; a history call-back names no
    // conversation. The buttons' tooltips say what they do (the row's kind
    // line says what the call was).
    void callBackButtons_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("callee");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("tooltipKey");
        QTest::newRow("audio to Chiara") << 1 << "callHistoryAudio"
                                         << "1003" << false << "audio_call";
        QTest::newRow("video to Bruno") << 0 << "callHistoryVideo"
                                        << "1002" << true << "video_call";
    }
    void callBackButtons()
    {
        QFETCH(int, row);
        QFETCH(QString, button);
        QFETCH(QString, callee);
        QFETCH(bool, video);
        QFETCH(QString, tooltipKey);
        open(QStringLiteral("1001"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), waitLimitMs(10000));
        QTRY_VERIFY(shown(QStringLiteral("callHistoryList")));
        takeRequestLog();
        QQuickItem *target = findItem(item(QStringLiteral("callHistoryRow-%1").arg(row)), button);
        QVERIFY(target && target->isVisible());
        QCOMPARE(QQmlProperty::read(target, QStringLiteral("ToolTip.text"), qmlContext(target)).toString(),
            translate(tooltipKey));
        QTRY_VERIFY(target->isEnabled());
        m_view->grabWindow();
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {},
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());

        QTRY_COMPARE_WITH_TIMEOUT(m_workspace->pages.shown.size(), 1, waitLimitMs(10000));
        const QList<SeenRequest> starts = m_workspace->starts();
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0].body.value("to_user_id").toVariant().toString(), callee);
        QCOMPARE(starts[0].body.value("is_video_call").toBool(), video);
        QVERIFY(!starts[0].body.contains("conversation_id"));
        QVERIFY(m_workspace->pages.shown[0]);
        QCOMPARE(m_workspace->pages.shown[0]->isVideo(), video);
    }
};

PARLOHAUS_TEST_ALONE(CallHistoryViewTest)
#include "CallHistoryViewTest.moc"
