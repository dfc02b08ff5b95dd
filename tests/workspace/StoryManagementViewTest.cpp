// The story management page in the real window (Xvfb, OpenGL) against the
// devserver, opened from the conversation menu: the archive, a highlight
// made for an archived story through the chooser and the title prompt, the
// preview's pages (music only on the page shown), the sections chosen with
// the keyboard, a highlight deleted after the confirmation, the audience
// list paged, a member added and removed; a click outside closes it.
// Screenshots in light and Arabic.
#include "i18n/AppTranslations.h"
#include "stories/StoryManagementState.h"
#include "support/WindowHarness.h"

#include <QJsonArray>

class StoryManagementViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    WindowHarness m_window;

    QQuickItem *item(const QString &name) const { return m_window.item(name); }
    StoryManagementState *page() const
    {
        QObject *dialog = m_window.openPopup(QStringLiteral("storyManagementPage"));
        return dialog ? dialog->property("pageState").value<StoryManagementState *>() : nullptr;
    }
    int rowCount() const { return page() ? page()->rows()->rowCount() : -1; }
    bool idle() const { return page() && !page()->loading(); }
    static QJsonArray highlights()
    {
        return DevServer::control(QStringLiteral("stories/state")).value(QStringLiteral("highlights")).toArray();
    }

    void openPage()
    {
        QVERIFY(m_window.open(m_dir.filePath(QStringLiteral("prefs.conf")), 1272, 900));
        QVERIFY(m_window.signIn(QStringLiteral("ada")));
        QVERIFY(m_window.resizeTo(1240, 900));
        QVERIFY(m_window.openConversation(QStringLiteral("1")));
        QTRY_VERIFY(m_window.workspace()->storyManagerAvailable());
        QVERIFY(m_window.click(QStringLiteral("conversationMenuButton")));
        QTRY_VERIFY(m_window.shown(QStringLiteral("conversationMenu_6")));
        QVERIFY(m_window.click(QStringLiteral("conversationMenu_6")));
        QTRY_VERIFY(page());
        QTRY_VERIFY(idle());
    }

private slots:
    void initTestCase()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void init() { DevServer::control(QStringLiteral("reset")); }

    void cleanup()
    {
        m_window.close();
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void manageStories()
    {
        openPage();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(page()->tab(), QStringLiteral("archive"));
        QTRY_COMPARE(rowCount(), 4);
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyLoadMore")));
        QVERIFY(item(QStringLiteral("storySectionSelector"))->hasActiveFocus());
        QVERIFY(m_window.saveShot(QStringLiteral("story-management-archive")));

        // A new highlight for story 24: the chooser's last option, then the title.
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyRowAction_2")));
        QVERIFY(m_window.click(QStringLiteral("storyRowAction_2")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("highlightChooserDialog")));
        QVERIFY(m_window.click(QStringLiteral("storyChoice-1")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("highlightTitleDialog")));
        QCOMPARE(m_window.openPopup(QStringLiteral("highlightTitleDialog"))->property("title").toString(),
            QStringLiteral("Highlights"));
        QTRY_VERIFY(item(QStringLiteral("highlightTitleField"))->hasActiveFocus());
        m_window.typeText(QStringLiteral("Markets"));
        QVERIFY(m_window.click(QStringLiteral("highlightTitleSave")));
        QTRY_COMPARE(highlights().size(), 3);
        QCOMPARE(highlights().last().toObject().value("title").toString(), QStringLiteral("Markets"));
        QCOMPARE(highlights().last().toObject().value("story_ids").toArray(), QJsonArray{24});
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("highlightTitleDialog")));
        QVERIFY(page());

        // The preview of story 31: two pages; only the one shown plays music.
        QTRY_VERIFY(idle());
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyManagementRow_0")));
        QVERIFY(m_window.click(QStringLiteral("storyManagementRow_0")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("storyPreviewDialog")));
        QTRY_COMPARE(item(QStringLiteral("storyPreviewPages"))->property("count").toInt(), 2);
        QVERIFY(item(QStringLiteral("storyPreviewPage_0"))->property("playMusic").toBool());
        QTest::keyClick(m_window.view.get(), Qt::Key_Right);
        QTRY_COMPARE(item(QStringLiteral("storyPreviewPages"))->property("currentIndex").toInt(), 1);
        QTRY_VERIFY(!item(QStringLiteral("storyPreviewPage_0"))->property("playMusic").toBool());
        QVERIFY(item(QStringLiteral("storyPreviewPage_1"))->property("playMusic").toBool());
        QVERIFY(m_window.saveShot(QStringLiteral("story-management-preview")));
        // The page on screen fills the preview.
        QCOMPARE(item(QStringLiteral("storyPreviewPage_1"))->size(), QSizeF(380, 560));
        QVERIFY(m_window.click(QStringLiteral("storyPreviewClose")));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("storyPreviewDialog")));

        // The sections by keyboard: Down on the focused selector.
        item(QStringLiteral("storySectionSelector"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window.view.get(), Qt::Key_Down);
        QTRY_COMPARE(page()->tab(), QStringLiteral("highlights"));
        QTRY_VERIFY(idle());
        QTRY_COMPARE(rowCount(), 2);
        QCOMPARE(m_window.openPopup(QStringLiteral("storyManagementPage"))->property("title").toString(),
            QStringLiteral("Highlights"));

        // Deleting "Markets" asks first.
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyRowAction_1")));
        QVERIFY(m_window.click(QStringLiteral("storyRowAction_1")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("storyConfirmDialog")));
        QVERIFY(m_window.click(QStringLiteral("storyConfirmDelete")));
        QTRY_COMPARE(rowCount(), 1);
        QCOMPARE(highlights().size(), 2);

        // The audience: close friends in two pages.
        item(QStringLiteral("storySectionSelector"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window.view.get(), Qt::Key_Down);
        QTRY_COMPARE(page()->tab(), QStringLiteral("audience"));
        QTRY_VERIFY(idle());
        QTRY_COMPARE(rowCount(), 4);
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyLoadMore")));
        QVERIFY(m_window.click(QStringLiteral("storyLoadMore")));
        QTRY_COMPARE(rowCount(), 5);
        QTRY_VERIFY(!m_window.shown(QStringLiteral("storyLoadMore")));

        // The hidden list: Chiara added from the contacts, then the first row removed.
        item(QStringLiteral("storyAudienceSelector"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window.view.get(), Qt::Key_Down);
        QTRY_COMPARE(page()->audienceType(), QStringLiteral("hidden"));
        QTRY_VERIFY(idle());
        QTRY_COMPARE(rowCount(), 1);
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyAudienceAdd")));
        QVERIFY(m_window.click(QStringLiteral("storyAudienceAdd")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("storyChoiceDialog")));
        QVERIFY(m_window.click(QStringLiteral("storyChoice-1")));
        QTRY_COMPARE(rowCount(), 2);
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyRowAction_0")));
        QVERIFY(m_window.click(QStringLiteral("storyRowAction_0")));
        QTRY_COMPARE(rowCount(), 1);
        // The row is rebuilt when the list reloads: read it only while it is there.
        const auto firstRowTitle = [this] {
            const QQuickItem *row = item(QStringLiteral("storyManagementRow_0"));
            return row ? row->property("title").toString() : QString();
        };
        QTRY_COMPARE(firstRowTitle(), QStringLiteral("Chiara Ferri"));

        switchUiLocale(AppLocale{QStringLiteral("ar"), QString()});
        QVERIFY(m_window.saveShot(QStringLiteral("story-management-arabic")));
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});

        // A click outside closes the page.
        QTest::mouseClick(m_window.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("storyManagementPage")));
    }
};

PARLOHAUS_TEST_ALONE(StoryManagementViewTest)
#include "StoryManagementViewTest.moc"
