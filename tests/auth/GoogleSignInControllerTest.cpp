/*
 * Drives a whole Google sign-in, from start to stored session, with the test acting as the
 * browser. init() resets the devserver, builds a signed-out controller, shortens the timings and
 * installs a launcher that records each URL and loads it in a detached coroutine. The page's
 * redirect then leads to the controller's loopback server, and the recorded URLs and status codes
 * show how far the browser got. The launcher and timings are global, so cleanup() must put them
 * back after each test.
 */
#include "AuthTestSupport.h"
#include "auth/GoogleSignIn.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"
#include "support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

#include <QCoroNetworkReply>

using namespace std::chrono_literals;

// Google sign-in through the session controller against the devserver. The
// test plays the browser: the injected launcher receives the authorization
// URL, opens the site's page and follows its redirect to the loopback page.
class GoogleSignInControllerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AuthFixture> m_fx;
    // Declared after m_fx, which creates it, so it is destroyed first if cleanup() hasn't already
    // released both in that order.
    std::unique_ptr<AuthController> m_controller;
    QList<QUrl> m_opened;
    // When false, the launcher still records the URL and reports success, but nobody opens the
    // page.
    bool m_browse = true;
    // Holds the redirect target of each page, even an invalid one. m_returnStatus gets an entry
    // only after the loopback page has been requested.
    QList<QUrl> m_returnedTo;
    QList<int> m_returnStatus;

    // The caller must release the reply with deleteLater(). The manager has to outlive the wait,
    // since it is passed as a plain pointer.
    static QCoro::Task<QNetworkReply *> get(QNetworkAccessManager *network, QUrl url)
    {
        QNetworkRequest request(url);
        // Redirects must not be followed automatically, because playBrowser() reads the Location
        // header to see where the site sends the browser.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = network->get(request);
        co_await reply;
        co_return reply;
    }

    // Opens the site's page, then the loopback page it redirects to. Static:
    // it may still run after the test object is gone.
    static QCoro::Task<void> playBrowser(QPointer<GoogleSignInControllerTest> self, QUrl url)
    {
        // Lives in the coroutine's own frame, so both requests stay valid even if the test ends
        // while one is in flight. For the same reason self is checked again after each wait.
        QNetworkAccessManager network;
        QNetworkReply *page = co_await get(&network, url);
        const QUrl location = page->header(QNetworkRequest::LocationHeader).toUrl();
        page->deleteLater();
        if (self)
            self->m_returnedTo.append(location);
        // A page that answers without a redirect ends the visit here, and the loopback page is
        // never requested.
        if (!location.isValid())
            co_return;
        QNetworkReply *back = co_await get(&network, location);
        if (self)
            self->m_returnStatus.append(back->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        back->deleteLater();
    }

    QJsonArray flows() { return DevServer::control("google/flows").value("flows").toArray(); }

    // Sums over all flows the server still lists, so a test can compare one total without knowing
    // the flow's id.
    int siteCancels()
    {
        int cancels = 0;
        for (const QJsonValue &flow : flows())
            cancels += flow.toObject().value("cancels").toInt();
        return cancels;
    }

    // Runs a Google sign-in; returns the controller's answer.
    bool signIn(bool remember = true) { return runTask(m_controller->signInWithGoogle(remember), 20000); }

private slots:
    void init()
    {
        if (!DevServer::installConfig())
            QSKIP("needs the devserver fixture (PARLOHAUS_CONFIG)");
        DevServer::control("reset");
        m_fx = std::make_unique<AuthFixture>();
        m_controller.reset(m_fx->newController(new AuthApi));
        // Brings the controller to a settled signed-out state first, so each test starts from a
        // known status.
        runTask(m_controller->restoreSession());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        m_opened.clear();
        m_returnedTo.clear();
        m_returnStatus.clear();
        m_browse = true;
        GoogleSignInTimings timings;
        timings.second = 20ms;
        timings.browserLimit = 2s;
        GoogleSignInTimings::setCurrent(timings);
        // Returns true at once, without waiting for the page, as a real browser launch would. It
        // captures this, so it must be replaced before the test object goes away.
        setBrowserLauncher([this](QUrl url) -> QCoro::Task<bool> {
            m_opened.append(url);
            if (m_browse)
                startDetached(playBrowser(this, url), "test:browser");
            co_return true;
        });
    }
    void cleanup()
    {
        // The controller goes before the fixture that made it, and only then are the global
        // launcher and timings restored.
        m_controller.reset();
        m_fx.reset();
        setBrowserLauncher({});
        GoogleSignInTimings::setCurrent(GoogleSignInTimings());
        if (DevServer::installConfig())
            DevServer::control("reset");
    }

    void signsInEndToEnd()
    {
        // Two pending answers first, so the poll loop waits its interval.
        DevServer::control("google", QJsonObject{{"pending_polls", 2}});
        QSignalSpy changes(m_controller.get(), &SessionController::changed);
        // A QCoro task starts running as soon as it is called, up to its first wait. That is why
        // the status and the flow can be checked on the next lines, before anything awaits the
        // task.
        auto task = m_controller->signInWithGoogle(true);
        QCOMPARE(m_controller->status(), AuthStatus::signingIn);
        QVERIFY(m_controller->googleRunning());
        QVERIFY(m_controller->googleFlow());
        QVERIFY(!runTask(m_controller->signInWithGoogle(true))); // refused while one runs
        QVERIFY(runTask(std::move(task), 20000));

        QCOMPARE(m_controller->status(), AuthStatus::authenticated);
        QVERIFY(!m_controller->googleRunning());
        QCOMPARE(m_controller->errorMessage(), std::nullopt);
        QCOMPARE(m_controller->session()->user.userId, QStringLiteral("1001"));
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().path(), QStringLiteral("/api-addon-parlohaus/web/google.php"));
        QCOMPARE(m_returnedTo.first().host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(m_returnedTo.first().path(), QStringLiteral("/tessaryn/google/callback"));
        // Retried because the sign-in can finish before the test's browser has processed the
        // loopback answer.
        QTRY_COMPARE(m_returnStatus, QList<int>{200});
        // The refused second call must not add a signal of its own.
        QCOMPARE(changes.size(), 2); // signing in, then signed in

        // Asks the server directly with the new token, proving that it is accepted there and not
        // just held locally.
        const AuthSession checked = runTask(m_controller->api()->fetchAuthState(m_controller->session()->token));
        QCOMPARE(checked.user.userName, QStringLiteral("ada"));
        QVERIFY(runTask(m_controller->store()->authSession()).has_value());
        QVERIFY(flows().isEmpty()); // the handoff is used up
    }

    void failures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("cancels");
        // The cancels column is the total the server should have counted afterwards. It is 0 in
        // the last two rows, where the start itself fails and leaves no flow to cancel.
        QTest::newRow("account not linked") << "not linked" << GoogleSignInError::notLinked << 1;
        QTest::newRow("cancelled on the page") << "page cancel" << GoogleSignInError::cancelled << 1;
        QTest::newRow("no return before the deadline") << "no return" << GoogleSignInError::timeout << 1;
        QTest::newRow("site refuses the start") << "start refused"
                                                << "Google sign-in is disabled." << 0;
        QTest::newRow("unusable start answer") << "start unreadable" << GoogleSignInError::invalidResponse << 0;
    }
    void failures()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, error);
        QFETCH(int, cancels);
        if (scenario == "not linked")
            DevServer::control("google", QJsonObject{{"account", "chiara@parlohaus.test"}});
        if (scenario == "page cancel") {
            // Replaces the launcher from init() with one that adds the cancel action to the page's
            // address. Appending with & relies on the URL already having a query.
            setBrowserLauncher([this](QUrl url) -> QCoro::Task<bool> {
                m_opened.append(url);
                startDetached(playBrowser(this, QUrl(url.toString() + "&action=cancel")), "test:browser");
                co_return true;
            });
        }
        if (scenario == "no return") {
            // With no browser, nothing reaches the loopback page, so only the deadline can end
            // this attempt.
            m_browse = false;
            DevServer::control("google", QJsonObject{{"expires_in", 3}});
        }
        // The text in the refused answer's body must reach the user unchanged, as the expected
        // error in this row shows.
        if (scenario == "start refused")
            DevServer::control("next",
                QJsonObject{{"match", "/auth/google/start"}, {"status", 403},
                    {"body", QJsonObject{{"status", "error"}, {"message", "Google sign-in is disabled."}}}});
        // The answer claims success with status 200, but its data is text, so it has to be
        // rejected by its shape.
        if (scenario == "start unreadable")
            DevServer::control("next",
                QJsonObject{{"match", "/auth/google/start"}, {"status", 200},
                    {"body", QJsonObject{{"status", "success"}, {"data", "soon"}}}});

        QVERIFY(!signIn());
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QCOMPARE(m_controller->errorMessage(), std::optional<QString>(error));
        QVERIFY(!m_controller->googleRunning());
        QVERIFY(!m_controller->session());
        // The controller may answer before its cancel request has been counted by the server, so
        // the count is retried.
        QTRY_COMPARE(siteCancels(), cancels);
    }

    void cancelWhileWaitingForTheBrowser()
    {
        m_browse = false;
        bool answered = false;
        // Starts as true, the opposite of the expected result, so a coroutine that never writes it
        // can't pass the check.
        bool outcome = true;
        // Captures nothing and takes pointers as parameters, which are copied into the coroutine
        // frame. The two flags must outlive the running task.
        auto observe = [](AuthController *controller, bool *answered, bool *outcome) -> QCoro::Task<void> {
            *outcome = co_await controller->signInWithGoogle(true);
            *answered = true;
        };
        auto running = observe(m_controller.get(), &answered, &outcome);
        // The recorded URL shows that the attempt has reached the browser step, so its return
        // server can be inspected.
        QTRY_COMPARE(m_opened.size(), 1);
        GoogleReturnServer *server = m_controller->googleFlow()->returnServer();
        QVERIFY(server && !server->isClosed());

        // Created after the start, so the signal for signing in isn't counted and the single one
        // seen belongs to the cancel.
        QSignalSpy changes(m_controller.get(), &SessionController::changed);
        m_controller->cancelGoogleSignIn();
        // Cancelling takes effect at once: the signal and the signed-out status are there before
        // the suspended task has finished.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QCOMPARE(m_controller->errorMessage(), std::nullopt);
        QVERIFY(!m_controller->googleRunning());
        runTask(std::move(running), 5000);
        QVERIFY(answered);
        QVERIFY(!outcome);
        QCOMPARE(changes.size(), 1); // the ended attempt changes nothing more
        QTRY_COMPARE(siteCancels(), 1);

        // The browser arriving late finds the page refused.
        QNetworkAccessManager network;
        QNetworkReply *late = runTask(get(&network, m_opened.first()));
        QCOMPARE(late->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
        late->deleteLater();
    }

    void aLateResultAfterCancelIsIgnored()
    {
        // The poll that follows the return is slow; the user cancels meanwhile.
        DevServer::control("next", QJsonObject{{"match", "/auth/google/poll"}, {"delayMs", 400}});
        auto task = m_controller->signInWithGoogle(true);
        QTRY_COMPARE(m_returnStatus, QList<int>{200});
        // The browser has returned by now. The short pause lets the delayed poll go out, so the
        // cancel lands within its 400 ms.
        QTest::qWait(50);
        m_controller->cancelGoogleSignIn();
        QVERIFY(!runTask(std::move(task), 5000));
        // Leaves extra time for a stray result to show up before the state is checked.
        QTest::qWait(100);
        QCOMPARE(m_controller->status(), AuthStatus::signedOut);
        QVERIFY(!m_controller->session());
        QCOMPARE(m_controller->errorMessage(), std::nullopt);
        // The attempt asked to be remembered, so a session let through late would also show up in
        // the store.
        QVERIFY(!runTask(m_controller->store()->authSession()).has_value());
    }

    void refusedWhileAnotherSignInRuns()
    {
        // The 200 ms delay keeps the password sign-in running while the Google one is tried.
        DevServer::control("next", QJsonObject{{"match", "/auth/signin"}, {"delayMs", 200}});
        auto password = m_controller->signIn("ada", "parlohaus-demo", true);
        QVERIFY(!runTask(m_controller->signInWithGoogle(true)));
        // The refusal comes before the launcher is called, so no page opens, and the password
        // sign-in still completes.
        QVERIFY(m_opened.isEmpty());
        QVERIFY(runTask(std::move(password)));
    }
};

PARLOHAUS_TEST(GoogleSignInControllerTest)
#include "GoogleSignInControllerTest.moc"
