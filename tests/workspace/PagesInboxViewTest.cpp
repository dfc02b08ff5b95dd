// The pages inbox in a real window (Xvfb) over the real workspace against
// the devserver, opened from the conversation menu: the two layouts on
// either side of 650 px of content width, the controls a running send
// disables and those it leaves usable, the delete button in both modes,
// Escape, and screenshots in English and Arabic.
#include "chat/state/MessageListModel.h"
#include "i18n/AppTranslations.h"
#include "support/WindowHarness.h"
#include "workspace/PagesInboxState.h"

#include <QQuickItem>

// Drives the pages inbox through real clicks and keys where input matters and through
// PagesInboxState calls where only the resulting view does. A test first runs openInbox, then
// openConversation, and only then measures items, which are looked up by object name in the window
// that m_window holds. Both helpers use QVERIFY, which on failure returns from the helper alone,
// so callers check currentTestFailed() before going on. init resets the server's data and cleanup
// closes the window, so what one test sends does not reach the next.
class PagesInboxViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Stays as one member for all tests; each test opens it through openInbox and cleanup closes
    // it.
    WindowHarness m_window;

    QQuickItem *item(const QString &name) const { return m_window.item(name); }
    bool enabled(const QString &name) const
    {
        // A missing item counts as disabled, so a "not enabled" check proves something only after
        // the same name was seen enabled.
        QQuickItem *found = item(name);
        return found && found->isEnabled();
    }
    PagesInboxState *inbox() const
    {
        // Null until the dialog is open. The tests dereference the result unchecked, which relies
        // on openInbox having waited for it.
        QObject *dialog = m_window.openPopup(QStringLiteral("pagesInboxDialog"));
        return dialog ? qobject_cast<PagesInboxState *>(dialog->property("inbox").value<QObject *>()) : nullptr;
    }
    QRectF sceneRect(const QString &name) const
    {
        // Scene coordinates make items with different parents comparable. A missing item gives an
        // empty rectangle at the origin, not a failure.
        QQuickItem *found = item(name);
        return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
    }
    // The message cards the list has made, by message id: whether each
    // shows its delete button.
    QMap<QString, bool> deleteButtons() const
    {
        QMap<QString, bool> out;
        QQuickItem *list = item(QStringLiteral("pagesMessageList"));
        if (!list)
            return out;
        QList<QQuickItem *> cards;
        // A std::function, because the lambda calls itself. It does not descend into a card once
        // found, so the list holds outermost cards only.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
            for (QQuickItem *child : at->childItems()) {
                if (child->objectName() == QLatin1String("pagesInboxCard"))
                    cards.append(child);
                else
                    collect(child);
            }
        };
        collect(list);
        for (QQuickItem *card : std::as_const(cards)) {
            const ChatMessage message = card->property("message").value<ChatMessage>();
            QQuickItem *button = findItem(card, QStringLiteral("cardDelete"));
            // A card without the button and a card with a hidden one both give false. A message
            // whose card the list has not made has no entry at all, so look with contains() before
            // trusting a false from value().
            out.insert(message.messageId(), button && button->isVisible());
        }
        return out;
    }

    // Ada's window of that width with conversation 1 open, then the inbox
    // from the conversation menu.
    void openInbox(int windowWidth, int windowHeight = 860)
    {
        // Opens at 1400 px whatever width was asked for, so that the way through the conversation
        // menu is the same in each test; the requested width is applied once the inbox is up.
        QVERIFY(m_window.open(m_dir.filePath(QStringLiteral("prefs.conf")), 1400, windowHeight));
        QVERIFY(m_window.signIn(QStringLiteral("ada")));
        QVERIFY(m_window.openConversation(QStringLiteral("1")));
        QVERIFY(m_window.click(QStringLiteral("conversationMenuButton")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("conversationMenu")));
        QVERIFY(m_window.click(QStringLiteral("conversationMenu_5")));
        QTRY_VERIFY(inbox());
        // Both conditions are needed: not loading alone would also hold for an inbox with no pages
        // to choose.
        QTRY_VERIFY(!inbox()->loading() && !inbox()->pages().isEmpty());
        m_window.view->resize(windowWidth, windowHeight);
        // The box follows the resize only after events have run, hence the retrying comparison.
        // The expected width comes from the state's own boxWidth.
        QTRY_COMPARE(item(QStringLiteral("pagesInboxBox"))->width(), inbox()->boxWidth(windowWidth));
        // Grabbing renders a frame, so item positions read afterwards are those of the new layout.
        m_window.view->grabWindow();
    }
    void openConversation(const QString &pageId, const QString &conversationId, int count)
    {
        inbox()->choosePage(pageId);
        // In managed mode a page leads to a list of conversations, and one must be opened from it
        // once the list has arrived. In directory mode choosing the page is enough to get
        // conversationId.
        if (inbox()->managedMode()) {
            QTRY_VERIFY(!inbox()->conversationObjects().isEmpty());
            inbox()->openInboxConversation(conversationId);
        }
        // Compared as an optional, so having no open conversation is a mismatch and keeps the wait
        // going.
        QTRY_COMPARE(inbox()->conversationId(), std::optional<QString>(conversationId));
        QTRY_COMPARE(inbox()->messages().size(), count);
        QTRY_VERIFY(!inbox()->threadLoading() && !inbox()->loading());
        m_window.view->grabWindow();
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so no test tries to open a window.
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // Without the reset, the message sent by busyDisablesTheSendControls would make 8606 hold
    // three messages, where deleteButtonInBothModes expects two.
    void init() { DevServer::control(QStringLiteral("reset")); }

    void cleanup()
    {
        m_window.close();
        // Runs after failed tests too, so Arabic from arabicMirrors cannot leak into a later test.
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // 649 px of content stacks the columns with a 150 px picker strip; 650
    // puts them side by side. Focus starts on the mode switch; Escape closes.
    void layoutsOnEitherSideOf650()
    {
        // The box is 80 px narrower than the window here: 729 gives 649, and 730 further down
        // gives 650, one pixel either side of the switch.
        openInbox(729);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(item(QStringLiteral("pagesInboxBox"))->width(), 649.0);
        QTRY_VERIFY(item(QStringLiteral("pagesModeSwitch"))->hasActiveFocus());
        openConversation(QStringLiteral("501"), QStringLiteral("8602"), 2);
        if (QTest::currentTestFailed())
            return;
        QRectF left = sceneRect(QStringLiteral("pagesInboxLeft"));
        QRectF right = sceneRect(QStringLiteral("pagesInboxRight"));
        QCOMPARE(left.height(), 150.0);
        QCOMPARE(left.width(), 649.0);
        QVERIFY(right.top() > left.bottom());
        // Stacked, the divider is a horizontal line, so its height is the 1 px; side by side it is
        // its width.
        QCOMPARE(sceneRect(QStringLiteral("pagesInboxDivider")).height(), 1.0);
        QVERIFY(m_window.saveShot(QStringLiteral("pages-inbox-649-en")));

        m_window.view->resize(730, 860);
        QTRY_COMPARE(item(QStringLiteral("pagesInboxBox"))->width(), 650.0);
        m_window.view->grabWindow();
        left = sceneRect(QStringLiteral("pagesInboxLeft"));
        right = sceneRect(QStringLiteral("pagesInboxRight"));
        QCOMPARE(left.width(), 240.0);
        QVERIFY(right.left() > left.right());
        QCOMPARE(right.top(), left.top());
        QCOMPARE(sceneRect(QStringLiteral("pagesInboxDivider")).width(), 1.0);
        // The inbox is still in managed mode here; the search field shows in directory mode.
        QVERIFY(!item(QStringLiteral("pagesSearchField"))->isVisible());

        m_window.view->resize(1400, 860);
        // Asks the state about a width below the limit and about the real one, so the rule must
        // depend on the width passed in.
        QTRY_VERIFY(!inbox()->sideBySide(600) && inbox()->sideBySide(item("pagesInboxBox")->width()));
        QVERIFY(m_window.saveShot(QStringLiteral("pages-inbox-wide-en")));

        QTest::keyClick(m_window.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("pagesInboxDialog")));
    }

    // A running send disables the switch, the search field, the picker, the
    // attachment buttons, the composer and the send button; reaction, pin,
    // copy and delete stay usable.
    void busyDisablesTheSendControls()
    {
        openInbox(1400);
        if (QTest::currentTestFailed())
            return;
        // Directory mode, since the search field checked below is hidden in managed mode.
        inbox()->switchMode(false);
        QTRY_VERIFY(!inbox()->loading() && !inbox()->pages().isEmpty());
        openConversation(QStringLiteral("503"), QStringLiteral("8606"), 2);
        if (QTest::currentTestFailed())
            return;
        const QStringList sendControls = {"pagesModeSwitch", "pagesSearchField", "pagesPicker", "pagesAttachPhotos",
            "pagesAttachVideos", "pagesAttachFiles", "pagesAttachGif", "pagesComposer", "pagesSend"};
        const QStringList cardControls = {"cardReply", "cardPin", "cardReact", "cardCopy", "cardDelete"};
        // The starting point for the checks during the send: a misspelt or absent name fails here
        // instead of passing later as disabled.
        for (const QString &name : sendControls + cardControls)
            QVERIFY2(enabled(name), qPrintable(name));

        // Delays the acknowledgement by 1500 ms so that the send is still running while the
        // controls are checked and the screenshot is taken. It has to be set before Return is
        // pressed.
        DevServer::control(
            QStringLiteral("realtime"), QJsonObject{{"ack", QJsonObject{{"mode", "normal"}, {"delay_ms", 1500}}}});
        QQuickItem *composer = item(QStringLiteral("pagesComposer"));
        composer->forceActiveFocus();
        for (const char c : QByteArrayLiteral("Saturday works"))
            QTest::keyClick(m_window.view.get(), c);
        // Waits for the typed text to reach the state before Return sends it.
        QTRY_COMPARE(inbox()->composerText(), QStringLiteral("Saturday works"));
        QTest::keyClick(m_window.view.get(), Qt::Key_Return);
        QTRY_VERIFY(inbox()->busy());
        m_window.view->grabWindow();
        for (const QString &name : sendControls)
            QVERIFY2(!enabled(name), qPrintable(name));
        for (const QString &name : cardControls)
            QVERIFY2(enabled(name), qPrintable(name));
        QVERIFY(m_window.saveShot(QStringLiteral("pages-inbox-busy-en")));
        QTRY_VERIFY_WITH_TIMEOUT(!inbox()->busy(), waitLimitMs(10000));
        // The two messages the conversation opened with plus the one just sent.
        QTRY_COMPARE(inbox()->messages().size(), 3);
        QCOMPARE(inbox()->messages().last().text(), QStringLiteral("Saturday works"));
        QVERIFY(inbox()->composerText().isEmpty());
    }

    // Managed: only messages sent as the page; directory: only the member's own.
    void deleteButtonInBothModes()
    {
        openInbox(1400);
        if (QTest::currentTestFailed())
            return;
        // A conversation with older messages shows its newest cards, under
        // "Load more".
        openConversation(QStringLiteral("501"), QStringLiteral("8601"), 20);
        if (QTest::currentTestFailed())
            return;
        // 7003 must be present as well, or the next line's false could simply mean that its card
        // was not made yet.
        QTRY_VERIFY(deleteButtons().value(QStringLiteral("7002")) && deleteButtons().contains(QStringLiteral("7003")));
        QVERIFY(!deleteButtons().value(QStringLiteral("7003")));
        QVERIFY(item(QStringLiteral("olderLoadMore"))->isVisible());
        inbox()->openInboxConversation(QStringLiteral("8602"));
        QTRY_COMPARE(inbox()->messages().size(), 2);
        // Compares the whole map, so cards left over from 8601 would fail it as much as a wrong
        // button.
        QTRY_COMPARE(deleteButtons(), (QMap<QString, bool>{{"7011", false}, {"7012", true}}));
        inbox()->switchMode(false);
        QTRY_VERIFY(!inbox()->loading() && !inbox()->pages().isEmpty());
        openConversation(QStringLiteral("503"), QStringLiteral("8606"), 2);
        if (QTest::currentTestFailed())
            return;
        // Waits again, because the cards are made some time after the messages are in the state.
        QTRY_COMPARE(deleteButtons(), (QMap<QString, bool>{{"7051", true}, {"7052", false}}));
        QVERIFY(item(QStringLiteral("pagesSearchField"))->isVisible());
    }

    // Right to left, both layouts mirror: the left column stands at the right.
    void arabicMirrors()
    {
        openInbox(1400);
        if (QTest::currentTestFailed())
            return;
        openConversation(QStringLiteral("501"), QStringLiteral("8602"), 2);
        if (QTest::currentTestFailed())
            return;
        // Changes the language with the inbox open, so the existing layout has to mirror in place.
        m_window.root->changeLanguage(QStringLiteral("ar"));
        m_window.view->grabWindow();
        QTRY_VERIFY(
            sceneRect(QStringLiteral("pagesInboxLeft")).left() > sceneRect(QStringLiteral("pagesInboxRight")).left());
        QVERIFY(m_window.saveShot(QStringLiteral("pages-inbox-wide-ar")));
        // The same 649 px box as in the English test, now for the stacked layout in Arabic.
        m_window.view->resize(729, 860);
        QTRY_COMPARE(item(QStringLiteral("pagesInboxBox"))->width(), 649.0);
        m_window.view->grabWindow();
        QVERIFY(m_window.saveShot(QStringLiteral("pages-inbox-649-ar")));
        m_window.root->changeThemeMode(QStringLiteral("dark"));
        QVERIFY(m_window.saveShot(QStringLiteral("pages-inbox-649-ar-dark")));
    }
};

PARLOHAUS_TEST_ALONE(PagesInboxViewTest)
#include "PagesInboxViewTest.moc"
