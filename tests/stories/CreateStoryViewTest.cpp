// The create-story dialog in a real window (Xvfb, OpenGL) over the real
// stories state against the devserver, with scripted file picks: focus and
// Escape, the missing-media line, the picked picture and the video
// placeholder, a refused upload, "Publishing..." during a delayed upload, the
// published story, and screenshots in light, dark and Arabic.
#include "StoriesTestSupport.h"
#include "core/AppTheme.h"
#include "i18n/AppTranslations.h"
#include "support/ViewHarness.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

// Drives the dialog with simulated mouse and key events and reads the result back from its QML
// items by object name. open() builds the window, hands it to m_dialogs and then creates the
// Shell; openDialog() asks the stories state for a composer, which ends in showCreateStory(). That
// coroutine puts the dialog into the window, sleeps until its finished signal and adds the answer
// to results, the list the tests wait on. m_dialogs and the picked files are shared by the whole
// class, while the window and Shell are built again for each test.
Q_IMPORT_QML_PLUGIN(Parlohaus_StoriesPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

using namespace StoriesTest;

// What a dialog's finished(var) signal is turned into.
class DialogWaiter : public QObject
{
    Q_OBJECT

public slots:
    // The signal is declared in QML and carries a QVariant, so it has no C++ member pointer to
    // await. This slot turns it into the typed done signal; an invalid value counts as false, the
    // same as a cancel.
    void finish(const QVariant &result) { emit done(result.toBool()); }

signals:
    void done(bool result);
};

// Story dialogs that show the real create-story dialog in the test's window.
class WindowStoryDialogs : public QObject, public StoryDialogs
{
    Q_OBJECT

public:
    // Borrowed from the test's m_view. open() sets it before it creates the Shell, because
    // showCreateStory() uses it without a check.
    QQuickView *view = nullptr;
    // Becomes null by itself once the dialog has been deleted, so the lookups below report no
    // dialog instead of following an old pointer.
    QPointer<QObject> dialog;
    // One entry per closed dialog, in closing order. A dialog that could not be created adds
    // nothing.
    QList<bool> results;

    QCoro::Task<void> showStoryViewer(StoryViewerRequest) override { co_return; }
    // The tests need the state to end up in showCreateStory(), the only override here that shows
    // something; the viewer and the other composer answer at once.
    bool hasLayeredComposer() const override { return false; }
    QCoro::Task<bool> showStoryComposer(QString, AppCapabilities) override { co_return false; }
    // Runs up to the co_await with the dialog created, then gives control back to the event loop
    // so the test can click and type. It resumes when the dialog reports finished, and only then
    // does the caller get its answer.
    QCoro::Task<bool> showCreateStory(CreateStoryState *state) override
    {
        QQmlComponent component(
            view->engine(), QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Stories/CreateStoryDialog.qml")));
        // A qrc component is loaded by now or has failed. On failure dialog is not set, so
        // openDialog() runs into its time limit and the warning in the log tells why.
        if (!component.isReady()) {
            qWarning().noquote() << component.errorString();
            co_return false;
        }
        // Both values are set while the object is being created, so the dialog has its state and a
        // parent item in the test's window before any binding can miss them.
        QObject *shown = component.createWithInitialProperties({{"dialogState", QVariant::fromValue<QObject *>(state)},
            {"parent", QVariant::fromValue<QObject *>(view->rootObject())}});
        if (!shown) {
            qWarning().noquote() << component.errorString();
            co_return false;
        }
        auto *waiter = new DialogWaiter;
        // Connected by name because finished exists only in QML. It has to be in place before the
        // coroutine waits, or an early answer would be lost.
        connect(shown, SIGNAL(finished(QVariant)), waiter, SLOT(finish(QVariant)));
        dialog = shown;
        const auto closed = qCoro(waiter, &DialogWaiter::done);
        const bool result = co_await std::move(closed);
        delete waiter;
        // The coroutine may be resumed from inside the dialog's own finished signal, so the sender
        // must live until the event loop turns again.
        shown->deleteLater();
        results.append(result);
        co_return result;
    }
};

class CreateStoryViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickView> m_view;
    // Shell is given a pointer to this object. It is declared before m_shell so that it is also
    // destroyed after it.
    WindowStoryDialogs m_dialogs;
    std::unique_ptr<Shell> m_shell;
    QTemporaryDir m_files;

    QQuickItem *item(const QString &name) const { return findItem(m_dialogs.dialog ? dialogContent() : nullptr, name); }
    // Lookups start at the dialog's contentItem, not at the window's root item: a popup's content
    // is placed in the window's overlay and is no child of the root.
    QQuickItem *dialogContent() const
    {
        return m_dialogs.dialog ? m_dialogs.dialog->property("contentItem").value<QQuickItem *>() : nullptr;
    }
    // For a Qt Quick popup, opened turns true only when the enter transition has ended, so waiting
    // for this also waits for the dialog to stop moving.
    bool dialogShown() const { return m_dialogs.dialog && m_dialogs.dialog->property("opened").toBool(); }
    CreateStoryState *state() const
    {
        return m_dialogs.dialog ? m_dialogs.dialog->property("dialogState").value<CreateStoryState *>() : nullptr;
    }

    // The order matters: the theme is set before any item is created, the window is exposed before
    // anything is clicked or grabbed, and m_dialogs knows the window before the Shell can ask for
    // a dialog.
    void open(bool dark)
    {
        ThemeProvider::instance()->setTheme(buildAppTheme(dark, AppColors::defaults()));
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->setColor(dark ? QColor(0x11, 0x14, 0x1a) : QColor(0xf3, 0xf4, 0xf6));
        QQmlComponent root(m_view->engine());
        root.setData("import QtQuick\nItem { width: 960; height: 720 }", QUrl());
        m_view->setContent(QUrl(), &root, root.create());
        m_view->resize(960, 720);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_dialogs.view = m_view.get();
        m_shell = std::make_unique<Shell>(QStringLiteral("1001"), true, &m_dialogs);
        QVERIFY(m_shell->waitLoaded());
        // Waits for the capabilities as well as the stories, so openStoryComposer() runs with the
        // answer that init() set on the devserver.
        QTRY_VERIFY(!m_shell->state->capabilities().data().isEmpty());
    }

    // Returns only when the photo choice has the keyboard focus. keyboard() depends on this, as it
    // presses Space straight afterwards.
    void openDialog()
    {
        m_shell->state->openStoryComposer();
        QTRY_VERIFY(dialogShown());
        QTRY_VERIFY(item(QStringLiteral("storyPickPhoto")) && item(QStringLiteral("storyPickPhoto"))->hasActiveFocus());
    }

    // Waits until the item is visible and enabled, since controls are switched off during a
    // publish, then presses the middle of the item in window coordinates.
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        QTRY_VERIFY2(target->isVisible() && target->isEnabled(), qPrintable(name));
        m_view->contentItem()->polish();
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier,
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    // False for a hidden item and for one that does not exist, so a negative check accepts both.
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    QString textOf(const QString &name) const
    {
        QQuickItem *found = item(name);
        // The marker makes a failed comparison show whether the item was absent or merely had an
        // empty text.
        return found ? found->property("text").toString() : QStringLiteral("<missing>");
    }

    // The colour in the middle of the item's upper or lower half, on screen.
    QColor colourIn(const QString &name, bool upper) const
    {
        QQuickItem *target = item(name);
        const QImage shot = m_view->grabWindow();
        // The two heights lie on either side of the middle: in an item 200 high they are 60 and
        // 124 from the top, one in each colour of a two-colour picture.
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() * (upper ? 0.3 : 0.62)));
        // The item's position is in logical units but the grabbed image is in device pixels. At a
        // ratio of 2 the point (100, 60) is read at (200, 120).
        return shot.pixelColor((at * m_view->devicePixelRatio()).toPoint());
    }

    static bool near(QColor a, QColor b) { return sameColour(a, b, 23); }

    void saveShot(const QString &name) { QVERIFY(saveForReview(m_view->grabWindow(), name)); }

private slots:
    // Checked per test: a skip in initTestCase would leak into the classes run after it.
    void init()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
        DevServer::control(QStringLiteral("reset"));
        // Set after the reset, so that the reset cannot undo it.
        DevServer::control(QStringLiteral("capabilities"), QJsonObject{{"native", false}});
        // m_dialogs outlives the single test, and the tests compare the whole list, so it has to
        // start empty.
        m_dialogs.results.clear();
    }

    void cleanup()
    {
        // The Shell goes before the window, because its state can still be using m_dialogs, which
        // points into that window.
        m_shell.reset();
        m_view.reset();
        // screenshots() can leave Arabic switched on, and the other tests compare English texts.
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // One dialog goes through all stages, and each builds on the one before: the error is cleared
    // by the photo, the video replaces the photo, and the failed upload leaves the draft that the
    // last attempt publishes.
    void pickPublishAndFail()
    {
        open(false);
        openDialog();
        QCOMPARE(textOf(QStringLiteral("createStoryPublishLabel")), QStringLiteral("Publish story"));
        QVERIFY(!shown(QStringLiteral("createStoryError")));
        QVERIFY(!shown(QStringLiteral("createStoryProgress")));

        // Publishing without media: the red line, nothing sent.
        StoriesTest::takeRequests();
        click(QStringLiteral("createStoryPublish"));
        QTRY_VERIFY(shown(QStringLiteral("createStoryError")));
        QCOMPARE(textOf(QStringLiteral("createStoryError")), QStringLiteral("Choose a photo or video first."));
        QCOMPARE(item(QStringLiteral("createStoryError"))->property("color").value<QColor>(),
            ThemeProvider::instance()->error());
        // The request log was emptied just before the click, so an upload found here could only
        // come from that click.
        QVERIFY(StoriesTest::takeRequests(QStringLiteral("/upload")).isEmpty());

        // The picked picture itself.
        m_shell->pickers.answers = {writePicture(
            m_files, QStringLiteral("lighthouse.png"), QColor(0xE5, 0x39, 0x35), QColor(0x1E, 0x88, 0xE5))};
        click(QStringLiteral("storyPickPhoto"));
        QTRY_VERIFY(shown(QStringLiteral("storyImagePreview")));
        QTRY_COMPARE(item(QStringLiteral("storyImagePreview"))->property("status").toInt(), 1); // Image.Ready
        QVERIFY(!shown(QStringLiteral("createStoryError")));
        QCOMPARE(textOf(QStringLiteral("storyMediaFileName")), QStringLiteral("lighthouse.png"));
        QTRY_VERIFY(near(colourIn(QStringLiteral("storyImagePreview"), true), QColor(0xE5, 0x39, 0x35)));
        // No waiting here: once the upper colour is on screen the picture has been drawn, and the
        // lower half comes with it.
        QVERIFY(near(colourIn(QStringLiteral("storyImagePreview"), false), QColor(0x1E, 0x88, 0xE5)));

        // A video: the gradient and its icon, never a frame of it.
        m_shell->pickers.answers = {writeBytes(m_files, QStringLiteral("harbour lights.webm"), 2048)};
        click(QStringLiteral("storyReplaceVideo"));
        QTRY_VERIFY(shown(QStringLiteral("storyVideoPlaceholder")));
        QVERIFY(!shown(QStringLiteral("storyImagePreview")));
        QCOMPARE(textOf(QStringLiteral("storyMediaFileName")), QStringLiteral("harbour lights.webm"));
        // The list grows over both picks, so it also shows that the publish without media opened
        // no picker.
        QCOMPARE(m_shell->pickers.asked, (QList<ChatFileType>{ChatFileType::image, ChatFileType::video}));
        saveShot(QStringLiteral("create-story-video-light"));

        // A refused upload: its text in red, every control enabled again,
        // the file and the caption kept.
        item(QStringLiteral("createStoryCaption"))->forceActiveFocus();
        // Real key events go to whichever item has the focus, so this also proves that the caption
        // accepts typing. toLatin1() limits the text to Latin-1 letters.
        for (const QChar ch : QStringLiteral("Evening"))
            QTest::keyClick(m_view.get(), ch.toLatin1());
        // Scripted before the click and for one request only: this upload is refused, and the
        // later one reaches the devserver's normal answer.
        answerNext(QStringLiteral("/chat/upload/video"), 413,
            QJsonObject{{"status", "error"}, {"message", "The file is too large."}});
        click(QStringLiteral("createStoryPublish"));
        QTRY_COMPARE(textOf(QStringLiteral("createStoryError")), QStringLiteral("The file is too large."));
        for (const char *name : {"createStoryPublish", "createStoryCancel", "createStoryClose", "createStoryCaption",
                 "storyReplacePhoto", "storyReplaceVideo"})
            QTRY_VERIFY2(item(QString::fromLatin1(name))->isEnabled(), name);
        QCOMPARE(textOf(QStringLiteral("createStoryCaption")), QStringLiteral("Evening"));
        QVERIFY(shown(QStringLiteral("storyVideoPlaceholder")));
        // The button was disabled during the upload, so the focus has to be back on it for a
        // second try by keyboard.
        QTRY_VERIFY(item(QStringLiteral("createStoryPublish"))->hasActiveFocus());
        saveShot(QStringLiteral("create-story-error-light"));

        // A slow upload: "Publishing...", the bar, everything disabled and
        // Escape ignored; then the dialog closes with the story published.
        delayNext(QStringLiteral("/chat/upload/video"), 2500);
        // The delay of 2500 ms leaves room for the checks below, the spinner's fade and the
        // screenshot before the upload ends.
        click(QStringLiteral("createStoryPublish"));
        QTRY_COMPARE(textOf(QStringLiteral("createStoryPublishLabel")), QStringLiteral("Publishing..."));
        QVERIFY(shown(QStringLiteral("createStoryProgress")));
        QVERIFY(shown(QStringLiteral("createStorySpinner")));
        for (const char *name : {"createStoryPublish", "createStoryCancel", "createStoryClose", "storyReplacePhoto"})
            QVERIFY2(!item(QString::fromLatin1(name))->isEnabled(), name);
        // The spinner fades in.
        QTRY_COMPARE(
            item(QStringLiteral("createStorySpinner"))->property("contentItem").value<QQuickItem *>()->opacity(), 1.0);
        saveShot(QStringLiteral("create-story-publishing-light"));
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QVERIFY(dialogShown());
        // Compares the whole list: had Escape or the refused upload closed the dialog, a false
        // would stand in it and {true} would never match.
        QTRY_VERIFY_WITH_TIMEOUT(m_dialogs.results == QList<bool>{true}, waitLimitMs(15000));
        QCOMPARE(m_shell->notices.shown, QStringList{"Story published."});
        // The new story is the last item of the first group. Its text was typed before the refused
        // upload, so the draft really was reused.
        const StoryItem added = m_shell->stories->stories().first().items().last();
        QCOMPARE(added.text(), QStringLiteral("Evening"));
        QCOMPARE(added.type(), QStringLiteral("video"));
    }

    // Escape and the close button cancel.
    void cancelling()
    {
        open(true);
        openDialog();
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        // Each way of cancelling must add exactly one false. The growing list would reveal a
        // dialog that answered twice.
        QTRY_COMPARE(m_dialogs.results, QList<bool>{false});
        openDialog();
        click(QStringLiteral("createStoryClose"));
        QTRY_COMPARE(m_dialogs.results, (QList<bool>{false, false}));
        openDialog();
        click(QStringLiteral("createStoryCancel"));
        QTRY_COMPARE(m_dialogs.results, (QList<bool>{false, false, false}));
    }

    // The dialog by keyboard: Space on the first choice picks, the focus
    // does not vanish with the choice buttons, Tab shows where it is.
    void keyboard()
    {
        open(false);
        openDialog();
        m_shell->pickers.answers = {writePicture(m_files, QStringLiteral("key.png"), Qt::yellow, Qt::darkGreen)};
        QTest::keyClick(m_view.get(), Qt::Key_Space);
        QTRY_COMPARE(item(QStringLiteral("storyImagePreview"))->property("status").toInt(), 1); // Image.Ready
        // The focused choice button disappears once a file is picked, so the focus must move to
        // the caption, or the next key would go nowhere.
        QTRY_VERIFY(item(QStringLiteral("createStoryCaption"))->hasActiveFocus());
        QTest::keyClick(m_view.get(), 'a');
        QCOMPARE(textOf(QStringLiteral("createStoryCaption")), QStringLiteral("a"));
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        QQuickItem *next = m_view->activeFocusItem();
        // visualFocus is true only when a control got its focus by keyboard, which is what makes
        // the focus ring appear.
        QVERIFY(next && next->property("visualFocus").toBool());
        QVERIFY(next->objectName() == QLatin1String("createStoryCancel"));
        saveShot(QStringLiteral("create-story-keyboard-light"));
        QTest::keyClick(m_view.get(), Qt::Key_Space);
        QTRY_COMPARE(m_dialogs.results, QList<bool>{false});
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("en light") << "en" << false;
        QTest::newRow("en dark") << "en" << true;
        QTest::newRow("ar light") << "ar" << false;
    }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        open(dark);
        // Switched before the dialog is created, so its texts and layout start out in the language
        // under test.
        switchUiLocale(AppLocale{language, QString()});
        openDialog();
        const QString suffix = language + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
        saveShot(QStringLiteral("create-story-empty-") + suffix);
        // Arabic mirrors the dialog: the avatar at the right, the close button at the left.
        const qreal avatarX = item(QStringLiteral("createStoryAvatar"))->mapToScene(QPointF()).x();
        // An empty QPointF is the item's own origin, so both values are left edges in window
        // coordinates and can be compared directly.
        const qreal closeX = item(QStringLiteral("createStoryClose"))->mapToScene(QPointF()).x();
        QVERIFY(language == QLatin1String("ar") ? avatarX > closeX : avatarX < closeX);
        m_shell->pickers.answers
            = {writePicture(m_files, QStringLiteral("market.png"), QColor(0x00, 0xAC, 0xC1), QColor(0x6D, 0x4C, 0x41))};
        click(QStringLiteral("storyPickPhoto"));
        QTRY_COMPARE(item(QStringLiteral("storyImagePreview"))->property("status").toInt(), 1);
        saveShot(QStringLiteral("create-story-photo-") + suffix);
        click(QStringLiteral("createStoryCancel"));
        // Waiting for the answer lets showCreateStory() finish before cleanup() takes the window
        // away.
        QTRY_COMPARE(m_dialogs.results, QList<bool>{false});
    }
};

PARLOHAUS_TEST_ALONE(CreateStoryViewTest)
#include "CreateStoryViewTest.moc"
