// Opens a ticket with 500 replies of mixed HTML in the support centre page
// and reports: the sanitising of the thread (the detail's view values), the
// first render of the ticket (from the answer applied to the first frame
// that shows it), and frame times while the thread scrolls end to end in
// fixed wheel steps. The site is a small plain-HTTP server on the loopback
// address in this process. Figures and targets are printed; nothing is
// asserted.
#include "core/ApiConfig.h"
#include "core/AppTheme.h"
#include "i18n/AppTranslations.h"
#include "support/SupportCenterState.h"
#include "support/SupportTicketView.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

// Runs server, client and page on one event loop, so nothing moves unless main spins it with
// QTest::qWaitFor. One generated answer feeds both halves: it is parsed directly for the
// sanitising rounds, and served over HTTP for the page to open. Render timing is a relay between
// three signal handlers sharing renderClock, waitingForFrame and firstRenderMs: the finished reply
// starts the clock, the detail change arms the wait, and the next swapped frame records the time.
// Scrolling comes last because it needs the thread left on screen by the final opening.
Q_IMPORT_QML_PLUGIN(Parlohaus_SupportPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

namespace {

// Prefixes both the server's routes and the endpoints given to the client, so the two must change
// together.
const QString kBase = QStringLiteral("/api-addon-parlohaus");
constexpr int kReplies = 500;
constexpr double kFirstRenderTargetMs = 150;

// The body depends only on i, so every run measures the same thread. With 500 replies, kinds 0 and
// 1 occur 84 times and the others 83, since 500 = 6 * 83 + 2.
QString replyText(int i)
{
    switch (i % 6) {
    case 0:
        return QStringLiteral("<p>Thanks, we are looking into it (%1). <b>Please</b> keep the app open.</p>").arg(i);
    case 1:
        return QStringLiteral("Plain reply number %1 with an emoji 😀 and a longer sentence that wraps over the "
                              "width of the bubble at least once in a normal window.")
            .arg(i);
    case 2:
        // One arg() call fills both places: reply 8 links to a/8 and shows shot-8.png.
        return QStringLiteral("<p>See <a href=\"https://help.parlohaus.test/a/%1\">the article</a> and "
                              "<img src=\"https://cdn.parlohaus.test/shot-%1.png\" alt=\"screenshot\"></p>")
            .arg(i);
    case 3:
        // This kind and the next carry a script element, inline handlers and a javascript: link,
        // so the sanitiser meets active content as well as plain formatting.
        return QStringLiteral("<ul><li>first step</li><li>second step</li></ul><script>alert(%1)</script>").arg(i);
    case 4:
        return QStringLiteral("<blockquote>quoted &amp; answered</blockquote><p onclick=\"x()\" style=\"color:red\">"
                              "<a href=\"javascript:alert(1)\">not a link</a> <code>code %1</code></p>")
            .arg(i);
    default:
        return QStringLiteral("<div><span>Agent note %1:</span> <em>escalated</em> &lt;internal&gt;</div>").arg(i);
    }
}

// Wraps the ticket and its replies in the status/data envelope that both the HTTP route and
// SupportTicketDetail::fromJson receive.
QJsonObject ticketAnswer()
{
    QJsonArray replies;
    for (int i = 0; i < kReplies; ++i) {
        // Even replies come from the agent (user 2000) and odd ones from the member (user 2001),
        // so the author changes at every reply.
        replies.append(QJsonObject{{"id", 10'000 + i}, {"parsed_text", replyText(i)}, {"time_ago", "1 hour ago"},
            {"is_agent", i % 2 == 0},
            {"author", QJsonObject{{"user_id", 2000 + i % 2}, {"fullname", i % 2 ? "Ada Member" : "Chiara Agent"}}}});
    }
    const QJsonObject ticket{{"id", 1}, {"subject", "A long thread"}, {"status", "in_progress"},
        {"parsed_text", "<p>The original message.</p>"}, {"can_reply", true}, {"can_update", true}};
    return QJsonObject{{"status", "success"}, {"data", QJsonObject{{"ticket", ticket}, {"replies", replies}}}};
}

// Takes the nearest rank without interpolating. For 20 values, p = 0.5 gives index int(9.5 + 0.5)
// = 10, and p = 1.0 gives index 19, the maximum. The list is passed by value, so sorting leaves
// the caller's order alone.
double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype at = std::min<qsizetype>(values.size() - 1, qsizetype(p * (values.size() - 1) + 0.5));
    return values.at(at);
}

// Searches depth first through the visual tree and returns the first match. It follows
// childItems() rather than QObject children, because items made by a view's delegates need not be
// QObject descendants of the root. A null root gives null, so callers can poll.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    // Frames are timed on the thread that renders them: the one event loop.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QTextStream out(stdout);

    // The ticket route captures this by reference; declared before the server, it outlives it.
    const QJsonObject detail = ticketAnswer();
    QHttpServer server;
    server.route(kBase + QStringLiteral("/support/tickets"), [](const QHttpServerRequest &) {
        const QJsonObject ticket{{"id", 1}, {"subject", "A long thread"}, {"status", "in_progress"}};
        return QHttpServerResponse(
            QJsonObject{{"status", "success"}, {"data", QJsonObject{{"items", QJsonArray{ticket}}}}});
    });
    server.route(kBase + QStringLiteral("/support/tickets/<arg>"),
        [&detail](int, const QHttpServerRequest &) { return QHttpServerResponse(detail); });
    // Port 0 asks the system for a free port, which is why the client's configuration can only be
    // built after this call.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    if (port == 0) {
        out << "cannot listen on the loopback address\n";
        return 1;
    }
    ApiRuntimeConfig::install(ApiRuntimeConfig::fromJson(
        QJsonObject{{"origin", QStringLiteral("http://127.0.0.1:%1").arg(port)}, {"credential", "bench"},
            {"signatureSeed", "bench-seed"},
            {"endpoints",
                QJsonObject{{"messengerApiPrefix", kBase}, {"supportTickets", kBase + "/support/tickets"},
                    {"supportTicketCreate", kBase + "/support/tickets/create"},
                    {"supportTicketReply", kBase + "/support/tickets/reply"},
                    {"supportTicketUpdate", kBase + "/support/tickets/update"}}}},
        QStringLiteral("bench")));
    switchUiLocale(AppLocale{QStringLiteral("en"), QString()});

    // Sanitising: the detail's view values (every body through the sanitiser).
    const SupportTicketDetail parsed = SupportTicketDetail::fromJson(detail);
    QList<double> sanitiseMs;
    for (int round = 0; round < 20; ++round) {
        QElapsedTimer clock;
        clock.start();
        // The named value lives until the end of the round, so its destruction falls after the
        // clock has been read.
        const SupportTicketView view = SupportTicketView::from(parsed);
        sanitiseMs.append(clock.nsecsElapsed() / 1e6);
        Q_UNUSED(view);
    }

    ThemeProvider::instance()->setTheme(buildAppTheme(false, AppColors::defaults()));
    QQuickView window;
    window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    // Initial properties only take effect if set before setSource creates the root object.
    window.setInitialProperties({{"dark", false}, {"token", "bench-token"}});
    window.resize(1280, 800);

    // The first render: from the ticket's answer received (all its bytes in)
    // to the first frame swapped after the page shows it: reading,
    // sanitising, the views, layout and drawing.
    QElapsedTimer renderClock;
    // Negative means not measured yet; both the arming handler and the wait loop test for it.
    double firstRenderMs = -1;
    bool waitingForFrame = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        if (waitingForFrame) {
            firstRenderMs = renderClock.nsecsElapsed() / 1e6;
            waitingForFrame = false;
        }
    });
    window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Support/SupportCenterPage.qml")));
    if (window.status() != QQuickView::Ready) {
        out << "the page did not load\n";
        return 1;
    }
    auto *state = window.rootObject()->property("pageState").value<SupportCenterState *>();
    // Connected before the event loop first runs, so the page's own first request cannot finish
    // unnoticed. The path test leaves out the ticket list, whose path has no trailing id.
    QObject::connect(
        state->service()->transport()->network(), &QNetworkAccessManager::finished, [&](QNetworkReply *reply) {
            if (reply->url().path().endsWith(QLatin1String("/support/tickets/1")))
                renderClock.start();
        });
    QObject::connect(state, &SupportCenterState::detailChanged, [&] {
        // Once a time is recorded, further detail changes do not arm the wait again until the next
        // round resets firstRenderMs.
        if (state->detailView() == SupportCenterState::DetailView::Ticket && firstRenderMs < 0)
            waitingForFrame = true;
    });
    window.show();
    // The first opening (cold), then the ticket opened again a few times.
    QList<double> renderMs;
    // Round 0 only waits, as the page opens the ticket by itself; rounds 1 to 5 reset the figure
    // first and then ask for it.
    for (int round = 0; round < 6; ++round) {
        if (round > 0) {
            firstRenderMs = -1;
            state->openTicket(1);
        }
        if (!QTest::qWaitFor([&] { return firstRenderMs >= 0; }, 30'000)) {
            out << "the ticket did not show\n";
            return 1;
        }
        renderMs.append(firstRenderMs);
        // The cross-fade ends.
        QTest::qWaitFor([&] {
            // Waits for the new slot to be opaque and the old one gone, so that one round's fade
            // does not run into the next opening.
            const QQuickItem *current = findItem(window.rootObject(), QStringLiteral("detailSlotCurrent"));
            return current && current->opacity() == 1.0
                && !findItem(window.rootObject(), QStringLiteral("detailSlotLeaving"));
        });
    }
    // Removing the cold figure leaves five reopenings for the median.
    const double coldMs = renderMs.takeFirst();

    // Scrolling the thread end to end with wheel steps, one step per frame.
    QQuickItem *thread = findItem(window.rootObject(), QStringLiteral("ticketThread"));
    if (!thread) {
        out << "no thread\n";
        return 1;
    }
    QList<double> frameMs;
    QElapsedTimer frameClock;
    frameClock.start();
    // Records the interval between successive swaps. With the basic render loop the signal arrives
    // on this thread, so the list needs no lock.
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        frameMs.append(frameClock.nsecsElapsed() / 1e6);
        frameClock.restart();
    });
    const QPointF centre = thread->mapToScene(QPointF(thread->width() / 2, thread->height() / 2));
    int steps = 0;
    QElapsedTimer timestamps;
    timestamps.start();
    const auto atEnd = [&] { return thread->property("atYEnd").toBool(); };
    // The step cap ends the loop even if the list never reports its end.
    while (!atEnd() && steps < 20'000) {
        // An angle delta of -120 is one notch downwards; the pixel delta stays null, as with a
        // plain mouse wheel.
        QWheelEvent wheel(centre, window.mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        wheel.setTimestamp(quint64(timestamps.elapsed())); // the list ignores events without time
        QGuiApplication::sendEvent(&window, &wheel);
        ++steps;
        const qsizetype frames = frameMs.size();
        // Holds the next step until a frame is swapped, but for 200 ms at most, so a step that
        // changes nothing on screen cannot stall the run.
        QTest::qWaitFor([&] { return frameMs.size() > frames; }, 200);
    }
    frameMs.removeFirst(); // the wait before the first step

    out << "support thread of " << kReplies << " replies of mixed HTML\n";
    out << QStringLiteral("  sanitise (view values): median %1 ms, max %2 ms\n")
               .arg(percentile(sanitiseMs, 0.5), 0, 'f', 2)
               .arg(percentile(sanitiseMs, 1.0), 0, 'f', 2);
    out << QStringLiteral("  first render: %1 ms the first time, median %2 ms when opened again "
                          "(target under %3 ms on the CI machine)\n")
               .arg(coldMs, 0, 'f', 1)
               .arg(percentile(renderMs, 0.5), 0, 'f', 1)
               .arg(kFirstRenderTargetMs);
    out << QStringLiteral("  scroll: %1 wheel steps to the end, %2 frames: median %3 ms, p95 %4 ms, max %5 ms\n")
               .arg(steps)
               .arg(frameMs.size())
               .arg(percentile(frameMs, 0.5), 0, 'f', 2)
               .arg(percentile(frameMs, 0.95), 0, 'f', 2)
               .arg(percentile(frameMs, 1.0), 0, 'f', 2);
    return 0;
}
