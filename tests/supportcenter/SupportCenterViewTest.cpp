/*
 * Loads the support page's QML into a window and checks what a user would see and reach. Before a
 * test, init() puts the language, the devserver and the link opener into a known state; the test
 * then calls open(), which builds the page and takes its SupportCenterState out of it. From there
 * a test acts by mouse, by keys or directly on that state, and reads the outcome from items found
 * by object name, from the state and from the devserver's request log. Loading and fading take
 * time, so waitForTicket() has to come before the detail pane is read. cleanup() destroys the view
 * before it restores the shared settings.
 */
#include "SupportTestSupport.h"
#include "core/AppTheme.h"
#include "core/ExternalUrl.h"
#include "i18n/AppTranslations.h"
#include "support/SupportCenterState.h"
#include "support/SupportRules.h"
#include "support/ViewHarness.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSet>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin is registered only if something refers to it. These macros make
// that reference, so that the page's module imports resolve inside the test program.
Q_IMPORT_QML_PLUGIN(Parlohaus_SupportPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

namespace {

// The texts of every item with that name below `root`.
void collectTexts(QQuickItem *root, const QString &name, QStringList &out)
{
    // A lookup that found nothing may be passed in as it is: the list then stays unchanged and the
    // caller's comparison fails.
    if (!root)
        return;
    // An item is added before its children, so the texts come out in the order of the item tree.
    // The check of the reply authors depends on that order.
    if (root->objectName() == name)
        out.append(root->property("text").toString());
    for (QQuickItem *child : root->childItems())
        collectTexts(child, name, out);
}

// Null counts as not shown, so a lookup can be polled until its item exists. isVisible() takes the
// parents into account but opacity() is the item's own value, so an item inside a fading parent
// still counts as shown.
bool shown(QQuickItem *item)
{
    return item && item->isVisible() && item->opacity() > 0;
}

} // namespace

// The support centre page in a real window (Xvfb) against the devserver,
// loaded on its own with the dark flag and the token as the section router
// gives them: both layouts, the four detail views, the rights that hide the
// dropdown and the reply box, keys, the new-ticket form, links in ticket
// bodies, and screenshots in English and Arabic, light and dark.
class SupportCenterViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickView> m_view;
    // Read from the page by open() and not owned here; it is of no use once the view is gone.
    SupportCenterState *m_state = nullptr;
    QString ada;
    // The addresses handed to the replaced opener, in the order they came, so a test can tell that
    // a click opened nothing.
    QStringList m_opened;
    ExternalUrlOpener m_previousOpener;

    QQuickItem *item(const QString &name) const { return findItemOrOwned(m_view->rootObject(), name); }
    // An item inside the detail view shown now (not one fading out).
    QQuickItem *detailItem(const QString &name) const { return findItemOrOwned(item("detailSlotCurrent"), name); }

    // Builds the page anew for the test and leaves m_view and m_state ready for the other helpers,
    // which all need it to have run. A failed check in here returns from this helper, not from the
    // test that called it.
    void open(bool dark, const QString &token, QSize size = QSize(1280, 800))
    {
        // The theme is set before the page exists, so that its first bindings already see the
        // right colours.
        ThemeProvider::instance()->setTheme(buildAppTheme(dark, AppColors::defaults()));
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The page follows the window's size, which is how bothLayouts() moves it from one layout
        // to the other with a plain resize.
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        // Initial properties are applied while setSource() creates the page, so they must be set
        // before it. The page then never exists without its token.
        m_view->setInitialProperties({{"dark", dark}, {"token", token}});
        m_view->resize(size);
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Support/SupportCenterPage.qml")));
        QVERIFY2(m_view->status() == QQuickView::Ready,
            qPrintable(m_view->errors().isEmpty() ? QString() : m_view->errors().first().toString()));
        m_view->show();
        // Rendering, grabbing and clicking need a window that is really on screen, and show() only
        // asks for one.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // The cast gives null if the property is missing or holds another type, so the check after
        // it stops a broken page here rather than at the first use.
        m_state = m_view->rootObject()->property("pageState").value<SupportCenterState *>();
        QVERIFY(m_state);
    }

    void waitForTicket(int id)
    {
        // All three conditions are needed: the state can already name the new ticket while it is
        // still loading, and the state can be ready before the page has put the ticket view into
        // its current slot.
        QTRY_VERIFY_WITH_TIMEOUT(m_state->detailView() == SupportCenterState::DetailView::Ticket
                && m_state->selectedTicketId() == id && detailItem(QStringLiteral("supportTicketView")),
            waitLimitMs(10000));
        // The slot fades in. Waiting for full opacity keeps later clicks and screenshots from
        // meeting a half-finished change.
        QTRY_COMPARE(item(QStringLiteral("detailSlotCurrent"))->opacity(), 1.0);
    }

    // Clicks at a point in the target's own coordinates, or at its centre when none is given: an
    // item 100 by 40 is hit at (50, 20). Only a negative x marks the default, so a real point must
    // have x at 0 or more.
    void click(QQuickItem *target, QPointF at = QPointF(-1, -1))
    {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        if (at.x() < 0)
            at = QPointF(target->width() / 2, target->height() / 2);
        // mouseClick() wants window coordinates. The view's scene has the same origin as the
        // window, so mapToScene() gives them, in mirrored layouts too.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, target->mapToScene(at).toPoint());
    }

    void saveShot(const QString &name)
    {
        QTRY_COMPARE(item(QStringLiteral("detailSlotCurrent"))->opacity(), 1.0);
        // The window is grabbed before the folder is looked up, so a run that saves no pictures
        // still checks that the page renders to an image.
        const QImage image = m_view->grabWindow();
        QVERIFY(!image.isNull());
        const QString dir = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PARLOHAUS_SCREENSHOT_DIR"));
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(image.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }

    // Searches the tree of QObjects, not that of items; the tests only read the dialog's "opened"
    // and "visible" properties, so a plain QObject is enough.
    QObject *dialog() const { return m_view->rootObject()->findChild<QObject *>(QStringLiteral("newTicketDialog")); }

    static QObject *popupOf(QQuickItem *comboBox) { return comboBox->property("popup").value<QObject *>(); }

    // Types into the focused item, key by key (ASCII).
    void typeText(const QString &text)
    {
        for (const QChar ch : text)
            QTest::keyClick(m_view.get(), ch.toLatin1());
    }

    // A missing item gives a text of its own instead of an empty one, so that a comparison with an
    // empty string fails too, and with a readable message.
    QString textOf(QQuickItem *found) const
    {
        return found ? found->property("text").toString() : QStringLiteral("<missing>");
    }

private slots:
    // Checked per test: a skip in initTestCase would leak into the classes run after it.
    void init()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        // The tests compare English texts, so the language is fixed before a page is built.
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
        // The reset comes before the session is requested, so the token is issued by the devserver
        // in its fresh state and ticket numbers such as 603 for the first new one can be relied
        // on.
        DevServer::control(QStringLiteral("reset"));
        ada = DevServer::sessionFor(QStringLiteral("1001"));
        m_opened.clear();
        // Links are recorded instead of opening a browser, and true reports them as opened. The
        // function holds a pointer to this object, so cleanup() has to put the previous one back.
        m_previousOpener = setExternalUrlOpener([this](const QUrl &url) {
            m_opened.append(url.toString());
            return true;
        });
    }

    void cleanup()
    {
        // The page goes first, while the recording opener is still in place; the pointer to its
        // state is cleared right after.
        m_view.reset();
        m_state = nullptr;
        setExternalUrlOpener(m_previousOpener);
        // screenshots() may have left Arabic switched on, and the language is shared by the whole
        // program.
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void bothLayouts()
    {
        // 860 wide for the body (the page has a 20 pixel margin): side by side.
        open(false, ada, QSize(900, 760));
        waitForTicket(501);
        QQuickItem *body = item(QStringLiteral("supportBody"));
        // 900 less two margins of 20 is 860, the narrowest body that still puts the panes side by
        // side; one pixel less stacks them further down.
        QCOMPARE(body->width(), 860.0);
        QQuickItem *list = item(QStringLiteral("supportListPane"));
        QQuickItem *detail = item(QStringLiteral("supportDetailPane"));
        QCOMPARE(list->width(), 346.0);
        QCOMPARE(list->height(), body->height());
        // The panes are 18 apart: the detail pane starts at 364 and takes the remaining 496 of the
        // 860 pixels.
        QCOMPARE(detail->x(), 346.0 + 18.0);
        QCOMPARE(detail->width(), 860.0 - 346.0 - 18.0);

        // 859: stacked, the list 0.42 of the body's height within 250 to 360.
        m_view->resize(899, 760);
        // The resize reaches the page through the event loop, and the panes are laid out again
        // after that, so both widths are waited for before the heights are read.
        QTRY_COMPARE(body->width(), 859.0);
        QTRY_COMPARE(list->width(), 859.0);
        // The expected height comes from the rule function itself, so this checks that the page
        // applies it to the body's real height. At 0.42, a body 700 high would give a list of 294.
        QCOMPARE(list->height(), supportStackedListHeight(body->height()));
        QVERIFY(qAbs(detail->y() - (list->height() + 16.0)) <= 1.0); // the layout rounds to pixels
        QCOMPARE(detail->width(), 859.0);
        QVERIFY(qAbs(detail->height() - (body->height() - list->height() - 16.0)) <= 1.0);
        saveShot(QStringLiteral("support-stacked-en-light"));
    }

    void theFourDetailViews()
    {
        open(false, ada);
        // The spinner while a ticket loads, then the ticket.
        waitForTicket(501);
        // The answer is held back for 1.5 seconds so that the spinner stays long enough to be
        // seen.
        SupportSite::delayNext(QStringLiteral("/support/tickets/502"), 1500);
        click(item(QStringLiteral("ticketRow-502")));
        QTRY_VERIFY(shown(detailItem(QStringLiteral("detailSpinner"))));
        QCOMPARE(textOf(findItemOrOwned(item(QStringLiteral("ticketRow-502")), QStringLiteral("ticketRowSubject"))),
            QStringLiteral("Notifications arrive late"));
        waitForTicket(502);
        QCOMPARE(textOf(detailItem(QStringLiteral("ticketSubject"))), QStringLiteral("Notifications arrive late"));
        QCOMPARE(textOf(detailItem(QStringLiteral("ticketNumber"))), QStringLiteral("#502"));

        // The error panel, with "retry" for the selected ticket.
        m_state->openTicket(601);
        QTRY_VERIFY(shown(detailItem(QStringLiteral("detailErrorPanel"))));
        QCOMPARE(textOf(detailItem(QStringLiteral("statePanelTitle"))), QStringLiteral("Ticket unavailable"));
        QCOMPARE(textOf(detailItem(QStringLiteral("statePanelMessage"))),
            QStringLiteral("You do not have access to this ticket."));
        QVERIFY(shown(detailItem(QStringLiteral("detailRetry"))));
        saveShot(QStringLiteral("support-detail-error-en-light"));

        // A search (Enter in the field) that finds nothing: the open ticket
        // stays listed, first, and is loaded again.
        click(item(QStringLiteral("supportSearchField")));
        typeText(QStringLiteral("zzz"));
        QTRY_VERIFY(shown(item(QStringLiteral("supportSearchClear"))));
        // Emptied after the typing and before Enter, so that the first logged request below is the
        // one Enter caused.
        SupportSite::takeRequests();
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        // The refused ticket 601 was the selected one, yet the last ticket that did open, 502, is
        // kept and selected again.
        waitForTicket(502);
        // The search matches nothing, so the single row is the open ticket itself.
        QTRY_COMPARE(m_state->tickets()->count(), 1);
        QCOMPARE(SupportSite::urlsOf(SupportSite::takeRequests()).first(),
            QStringLiteral("GET /api-addon-parlohaus/support/tickets?page=1&results=20&query=zzz"));
        // Clearing the search lists everything again.
        click(item(QStringLiteral("supportSearchClear")));
        QTRY_COMPARE(m_state->tickets()->count(), 20);
        QCOMPARE(m_state->searchText(), QString());
        QCOMPARE(item(QStringLiteral("supportSearchField"))->property("text").toString(), QString());

        // A member with no tickets sees the empty panels.
        DevServer::control(QStringLiteral("reset"));
        const QString chiaraWithoutTickets = DevServer::sessionFor(QStringLiteral("1003"));
        // The empty list must be lined up before the token changes, because the new token makes
        // the page load at once.
        SupportSite::answerNext(
            QStringLiteral("/support/tickets?page=1"), 200, SupportSite::success(QJsonObject{{"items", QJsonArray()}}));
        m_view->rootObject()->setProperty("token", chiaraWithoutTickets);
        QTRY_VERIFY(shown(item(QStringLiteral("supportNoTickets"))));
        QTRY_VERIFY(shown(detailItem(QStringLiteral("detailEmptyPanel"))));
        QCOMPARE(textOf(detailItem(QStringLiteral("statePanelTitle"))), QStringLiteral("Select a ticket"));
        QCOMPARE(textOf(item(QStringLiteral("supportTicketBadge"))), QStringLiteral("0"));
        saveShot(QStringLiteral("support-empty-en-light"));
    }

    void rightsHideTheDropdownAndTheReplyBox()
    {
        open(false, ada);
        waitForTicket(501);
        QVERIFY(shown(detailItem(QStringLiteral("ticketStatusDropdown"))));
        QVERIFY(shown(detailItem(QStringLiteral("replyBox"))));
        click(item(QStringLiteral("ticketRow-502")));
        waitForTicket(502);
        // Asked directly and not through shown(), which would take a missing dropdown for a hidden
        // one.
        QVERIFY(!detailItem(QStringLiteral("ticketStatusDropdown"))->isVisible());
        QVERIFY(shown(detailItem(QStringLiteral("replyBox"))));
        m_state->openTicket(505); // closed
        waitForTicket(505);
        QVERIFY(!detailItem(QStringLiteral("replyBox"))->isVisible());
        QCOMPARE(textOf(detailItem(QStringLiteral("replyCount"))), QStringLiteral("1"));
        QVERIFY(!detailItem(QStringLiteral("noRepliesNote"))->isVisible());
        // A blank text and no replies.
        m_state->openTicket(507);
        waitForTicket(507);
        QCOMPARE(textOf(detailItem(QStringLiteral("originalMessageText"))), QStringLiteral("No message yet."));
        QVERIFY(shown(detailItem(QStringLiteral("noRepliesNote"))));
        QCOMPARE(textOf(detailItem(QStringLiteral("replyCount"))), QStringLiteral("0"));
        // Authors: names, and "Support agent" for an agent's reply without one.
        m_state->openTicket(501);
        waitForTicket(501);
        QStringList authors;
        collectTexts(item(QStringLiteral("detailSlotCurrent")), QStringLiteral("replyAuthor"), authors);
        // Ticket 501 starts with four replies; the first three cover the cases: a named agent, the
        // requester and an agent without a name.
        QCOMPARE(authors.mid(0, 3),
            (QStringList{
                QStringLiteral("Chiara Ferri"), QStringLiteral("Ada Lindqvist"), QStringLiteral("Support agent")}));
        QCOMPARE(textOf(detailItem(QStringLiteral("originalRequester"))), QStringLiteral("Ada Lindqvist"));
        // A ticket shown without its requester.
        m_state->openTicket(502);
        waitForTicket(502);
        QCOMPARE(textOf(detailItem(QStringLiteral("originalRequester"))), QStringLiteral("Requester"));
    }

    void statusDropdown()
    {
        open(false, ada);
        waitForTicket(501);
        QQuickItem *dropdown = detailItem(QStringLiteral("ticketStatusDropdown"));
        QCOMPARE(dropdown->property("currentIndex").toInt(), 0);
        QCOMPARE(dropdown->property("displayText").toString(), QStringLiteral("Opened"));
        // Refused by the devserver: back to the ticket's status with the server's message.
        click(dropdown);
        QTRY_VERIFY(shown(item(QStringLiteral("statusChoice-pending"))));
        click(item(QStringLiteral("statusChoice-pending")));
        // The message is waited for first: index 0 alone was already true before the choice was
        // made and would prove nothing.
        QTRY_COMPARE(textOf(item(QStringLiteral("supportSnackText"))),
            QStringLiteral("Only support agents can set this status."));
        QTRY_COMPARE(detailItem(QStringLiteral("ticketStatusDropdown"))->property("currentIndex").toInt(), 0);
        // Accepted: the ticket reloads with its new status.
        QTRY_VERIFY(!popupOf(detailItem(QStringLiteral("ticketStatusDropdown")))->property("visible").toBool());
        // The popup of the first choice has closed by now, so this click opens the list again
        // instead of meeting the old one.
        click(detailItem(QStringLiteral("ticketStatusDropdown")));
        QTRY_VERIFY(shown(item(QStringLiteral("statusChoice-solved"))));
        click(item(QStringLiteral("statusChoice-solved")));
        QTRY_COMPARE(textOf(item(QStringLiteral("supportSnackText"))), QStringLiteral("Ticket updated."));
        waitForTicket(501);
        // Looked up again instead of using the pointer from the start of the test, because the
        // ticket view may have been replaced by the reload.
        QCOMPARE(detailItem(QStringLiteral("ticketStatusDropdown"))->property("displayText").toString(),
            QStringLiteral("Solved"));
        QCOMPARE(textOf(findItemOrOwned(
                     detailItem(QStringLiteral("ticketHeaderStatus")), QStringLiteral("ticketStatusText"))),
            QStringLiteral("Solved"));
    }

    void replyWithKeys()
    {
        open(false, ada);
        waitForTicket(501);
        SupportSite::takeRequests();
        click(detailItem(QStringLiteral("replyField")));
        QTRY_VERIFY(detailItem(QStringLiteral("replyField"))->hasActiveFocus());
        typeText(QStringLiteral("Hello"));
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        typeText(QStringLiteral("there"));
        // Enter broke the line and sent nothing.
        QCOMPARE(m_state->replyText(), QStringLiteral("Hello\nthere"));
        QVERIFY(SupportSite::takeRequests().isEmpty());
        // Ctrl+Enter sends; the box empties and the thread shows the reply.
        QTest::keyClick(m_view.get(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(textOf(item(QStringLiteral("supportSnackText"))), QStringLiteral("Reply sent."));
        waitForTicket(501);
        QCOMPARE(textOf(detailItem(QStringLiteral("replyField"))), QString());
        // The four replies of the fresh data and the one just sent.
        QCOMPARE(textOf(detailItem(QStringLiteral("replyCount"))), QStringLiteral("5"));
        // The send button with one character: refused, the text stays.
        click(detailItem(QStringLiteral("replyField")));
        typeText(QStringLiteral("k"));
        click(detailItem(QStringLiteral("sendReplyButton")));
        QTRY_COMPARE(textOf(item(QStringLiteral("supportSnackText"))), QStringLiteral("Reply is too short."));
        QCOMPARE(textOf(detailItem(QStringLiteral("replyField"))), QStringLiteral("k"));
        // Tab reaches the send button from the box.
        click(detailItem(QStringLiteral("replyField")));
        // Tab must move the focus on and not be typed into the multi-line box, or keyboard users
        // could not leave it.
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        QTRY_VERIFY(detailItem(QStringLiteral("sendReplyButton"))->hasActiveFocus());
    }

    void everyControlIsReachableWithTab()
    {
        open(false, ada);
        waitForTicket(501);
        click(item(QStringLiteral("supportSearchField")));
        QStringList reached;
        // Eighty steps leave room for the twenty rows and the controls around them. The search
        // field has the focus at the start, so it is recorded only if a later Tab comes back to
        // it.
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(m_view.get(), Qt::Key_Tab);
            QQuickItem *focused = m_view->activeFocusItem();
            // The focus often sits on an unnamed inner part, so the nearest named parent is
            // recorded. With no focused item the loop does nothing.
            for (QQuickItem *at = focused; at; at = at->parentItem()) {
                if (!at->objectName().isEmpty()) {
                    reached.append(at->objectName());
                    break;
                }
            }
        }
        for (const char *name : {"supportSearchField", "supportSearchButton", "supportFilterChip-all",
                 "supportFilterChip-pending", "ticketRow-501", "ticketRow-502", "ticketStatusDropdown", "replyField",
                 "sendReplyButton", "supportRefresh", "supportNewTicket"}) {
            QVERIFY2(reached.contains(QString::fromLatin1(name)), name);
        }
        // Enter on a focused row opens its ticket.
        item(QStringLiteral("ticketRow-502"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        waitForTicket(502);
    }

    void newTicketForm()
    {
        open(false, ada);
        waitForTicket(501);
        SupportSite::takeRequests();
        click(item(QStringLiteral("supportNewTicket")));
        QTRY_VERIFY(dialog()->property("opened").toBool());
        QTRY_VERIFY(item(QStringLiteral("newTicketSubject"))->hasActiveFocus());
        // Nothing is checked before "create".
        typeText(QStringLiteral(" ab "));
        QVERIFY(!item(QStringLiteral("newTicketSubjectError"))->isVisible());
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        QTRY_VERIFY(item(QStringLiteral("newTicketMessage"))->hasActiveFocus());
        // Eleven characters, but nine without the trailing blanks; the subject above likewise
        // shrinks from four to two.
        typeText(QStringLiteral("123456789  "));
        click(item(QStringLiteral("newTicketCreate")));
        QTRY_VERIFY(shown(item(QStringLiteral("newTicketSubjectError"))));
        QCOMPARE(textOf(item(QStringLiteral("newTicketSubjectError"))), QStringLiteral("Subject is too short."));
        QCOMPARE(textOf(item(QStringLiteral("newTicketMessageError"))), QStringLiteral("Message is too short."));
        QVERIFY(dialog()->property("opened").toBool());
        saveShot(QStringLiteral("support-new-ticket-errors-en-light"));
        // Escape closes with no result.
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog()->property("visible").toBool());
        // The log was emptied before the form opened, so this covers both the refused "create" and
        // the Escape.
        QVERIFY(SupportSite::takeRequests().isEmpty());

        // Opened again: empty fields, no errors; a valid draft creates and opens the ticket.
        click(item(QStringLiteral("supportNewTicket")));
        // The keys go to whatever has the focus, so typing has to wait until the subject field has
        // it.
        QTRY_VERIFY(item(QStringLiteral("newTicketSubject"))->hasActiveFocus());
        QCOMPARE(textOf(item(QStringLiteral("newTicketSubject"))), QString());
        QVERIFY(!item(QStringLiteral("newTicketSubjectError"))->isVisible());
        typeText(QStringLiteral("Printer"));
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        typeText(QStringLiteral("It prints nothing at all."));
        click(item(QStringLiteral("newTicketCreate")));
        QTRY_VERIFY(!dialog()->property("visible").toBool());
        waitForTicket(603);
        QCOMPARE(textOf(detailItem(QStringLiteral("ticketSubject"))), QStringLiteral("Printer"));
        QCOMPARE(textOf(item(QStringLiteral("supportSnackText"))), QStringLiteral("Ticket created."));
    }

    void bodyLinksOpenOnlyWhenSafe()
    {
        open(false, ada);
        waitForTicket(501);
        QQuickItem *body = detailItem(QStringLiteral("originalMessageText"));
        QVERIFY(body);
        QVERIFY(!textOf(body).contains(QStringLiteral("script")));
        QVERIFY(!textOf(body).contains(QStringLiteral("javascript")));
        QVERIFY(!textOf(body).contains(QStringLiteral("file:")));
        QVERIFY(!textOf(body).contains(QStringLiteral("<img")));

        // Every point of the body: which link is under it.
        QHash<QString, QPointF> links;
        QList<QPointF> plain;
        // Samples the text on a grid, 6 pixels across and 4 down, which is finer than a line of
        // text or a linked word. Only the first point of a link is kept, so each is clicked once
        // later.
        for (qreal y = 2; y < body->height(); y += 4) {
            for (qreal x = 2; x < body->width(); x += 6) {
                QString link;
                // linkAt() belongs to the QML text item and has no C++ declaration here, so it is
                // called by name, and the argument types must match its signature exactly.
                QMetaObject::invokeMethod(
                    body, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
                if (link.isEmpty())
                    plain.append(QPointF(x, y));
                else if (!links.contains(link))
                    links.insert(link, QPointF(x, y));
            }
        }
        QCOMPARE(QSet<QString>(links.keyBegin(), links.keyEnd()),
            (QSet<QString>{"https://help.parlohaus.test/voice-notes", "https://example.org/screenshot.png",
                "mailto:help@parlohaus.test"}));
        // Clicks on the rest of the text (the sanitised "javascript:" link
        // among it) open nothing.
        for (qsizetype i = 0; i < plain.size(); i += std::max<qsizetype>(1, plain.size() / 25))
            click(body, plain.at(i));
        // The loop clicks an even sample instead of every point: 1000 plain points give a step of
        // 40 and 25 clicks, while fewer than 50 give a step of 1 and are all clicked.
        QCOMPARE(m_opened, QStringList());
        for (auto it = links.constBegin(); it != links.constEnd(); ++it)
            click(body, it.value());
        QTRY_COMPARE(m_opened.size(), 3);
        // The hash has no fixed order, so the addresses are compared as sets. The count of three
        // before it rules out a link that opened twice.
        QCOMPARE(QSet<QString>(m_opened.cbegin(), m_opened.cend()), QSet<QString>(links.keyBegin(), links.keyEnd()));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("en light") << "en" << false;
        QTest::newRow("en dark") << "en" << true;
        QTest::newRow("ar light") << "ar" << false;
        QTest::newRow("ar dark") << "ar" << true;
    }

    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        open(dark, ada);
        // Switched while the page is already open, so the texts and the mirroring must follow a
        // live change of language.
        switchUiLocale(AppLocale{language, QString()});
        waitForTicket(501);
        QQuickItem *list = item(QStringLiteral("supportListPane"));
        QQuickItem *detail = item(QStringLiteral("supportDetailPane"));
        // Arabic mirrors the panes: the list on the right.
        if (language == QLatin1String("ar"))
            QVERIFY(list->mapToScene(QPointF()).x() > detail->mapToScene(QPointF()).x());
        else
            QVERIFY(list->mapToScene(QPointF()).x() < detail->mapToScene(QPointF()).x());
        // Agent replies at the start side, the requester's at the end.
        QQuickItem *agent = detailItem(QStringLiteral("replyCardAgent"));
        QQuickItem *requester = detailItem(QStringLiteral("replyCardRequester"));
        // Checked before the positions are read, since both pointers are used right after. Ticket
        // 501 has replies of both kinds.
        QVERIFY(agent && requester);
        const qreal agentX = agent->mapToScene(QPointF()).x();
        const qreal requesterX = requester->mapToScene(QPointF()).x();
        // The left edges are compared: in English the agent's card starts further left, in Arabic
        // further right.
        QVERIFY(language == QLatin1String("ar") ? agentX > requesterX : agentX < requesterX);
        saveShot(
            QStringLiteral("support-%1-%2").arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
};

PARLOHAUS_TEST_ALONE(SupportCenterViewTest)
#include "SupportCenterViewTest.moc"
