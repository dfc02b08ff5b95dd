// The layered story composer in the real window (Xvfb, OpenGL) against the
// devserver, opened from the strip's own tile: a text layer added through
// the prompt, dragged, nudged and restyled; strokes drawn in drawing mode and
// taken back with Ctrl+Z; a sticker from the library; the publish closes the
// composer and the strip shows the new layered story. Screenshots in light,
// dark and Arabic, and at a narrow width.
#include "core/AppTheme.h"
#include "i18n/AppTranslations.h"
#include "stories/StoryComposerState.h"
#include "stories/WorkspaceStories.h"
#include "support/WindowHarness.h"

class StoryComposerViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    WindowHarness m_window;

    QQuickItem *item(const QString &name) const { return m_window.item(name); }
    StoryComposerState *composer() const
    {
        QObject *dialog = m_window.openPopup(QStringLiteral("storyComposer"));
        return dialog ? dialog->property("composerState").value<StoryComposerState *>() : nullptr;
    }
    QPoint centreOf(QQuickItem *target) const
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    // A pressed drag in small steps, so drag handlers pass their threshold.
    void drag(QPoint from, QPoint to, int steps = 12)
    {
        m_window.view->grabWindow();
        QTest::mousePress(m_window.view.get(), Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps;
            QTest::mouseMove(m_window.view.get(), at, 10);
        }
        QTest::mouseRelease(m_window.view.get(), Qt::LeftButton, Qt::NoModifier, to, 10);
    }

    void openWindow(int innerWidth = 1240, int height = 900)
    {
        QVERIFY(m_window.open(m_dir.filePath(QStringLiteral("prefs.conf")), innerWidth + 32, height));
        QVERIFY(m_window.signIn(QStringLiteral("ada")));
        QVERIFY(m_window.resizeTo(innerWidth, height));
        QTRY_VERIFY(!m_window.state()->capabilities().data().isEmpty());
    }
    void openComposer()
    {
        QTRY_VERIFY(m_window.shown(QStringLiteral("ownStoryTile")));
        QVERIFY(m_window.click(QStringLiteral("ownStoryTile")));
        QTRY_VERIFY(composer());
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyPublish")));
    }
    // The layer's move handle lies on the canvas beside the layer's drawn
    // box, never over its text.
    void handleLeavesTheLayerFree(QQuickItem *canvas, int layer)
    {
        QQuickItem *drawn = findItem(canvas, QStringLiteral("nativeStoryView"));
        QVERIFY(drawn);
        QRectF box;
        QTRY_VERIFY((box = drawn->property("layerBoxes").toList().value(layer).toRectF()).width() > 20);
        QQuickItem *handle = item(QStringLiteral("storyLayerHandle_%1").arg(layer));
        QVERIFY(handle);
        QRectF place;
        QTRY_VERIFY2(
            !(place = handle->mapRectToItem(canvas, QRectF(0, 0, handle->width(), handle->height()))).intersects(box),
            qPrintable(QStringLiteral("handle %1,%2 %3x%4 over the layer at %5,%6 %7x%8")
                           .arg(place.x())
                           .arg(place.y())
                           .arg(place.width())
                           .arg(place.height())
                           .arg(box.x())
                           .arg(box.y())
                           .arg(box.width())
                           .arg(box.height())));
        QVERIFY(QRectF(0, 0, canvas->width(), canvas->height()).contains(place));
    }
    // A text layer through the prompt.
    void addText(const QString &text)
    {
        QVERIFY(m_window.click(QStringLiteral("storyAddLayer_text")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("storyPrompt")));
        QTRY_VERIFY(item(QStringLiteral("storyPromptField"))->hasActiveFocus());
        m_window.typeText(text);
        QVERIFY(m_window.click(QStringLiteral("storyPromptAdd")));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("storyPrompt")));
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
        ThemeProvider::instance()->setTheme(buildAppTheme(false, AppColors::defaults()));
    }

    void composeAndPublish()
    {
        openWindow();
        openComposer();
        if (QTest::currentTestFailed())
            return;
        StoryComposerState *state = composer();
        QVERIFY(state->textMode());
        QVERIFY(m_window.saveShot(QStringLiteral("story-composer-empty")));

        // Escape closes the prompt without adding anything.
        QVERIFY(m_window.click(QStringLiteral("storyAddLayer_text")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("storyPrompt")));
        QTest::keyClick(m_window.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("storyPrompt")));
        QVERIFY(composer());
        QCOMPARE(state->layers()->rowCount(), 0);

        addText(QStringLiteral("Open studio"));
        QCOMPARE(state->layers()->rowCount(), 1);
        QCOMPARE(state->layers()->at(0).value("text").toString(), QStringLiteral("Open studio"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyLayerHandle_0")));
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyLayerText")));
        QQuickItem *canvas = item(QStringLiteral("storyComposerPreview"));
        handleLeavesTheLayerFree(canvas, 0);

        // Dragged right and up by a quarter of the canvas's size.
        QQuickItem *handle = item(QStringLiteral("storyLayerHandle_0"));
        const QPoint from = centreOf(handle);
        drag(from, from + QPoint(int(canvas->width() / 4), -int(canvas->height() / 4)));
        QTRY_VERIFY(state->layers()->at(0).value("x").toDouble() > 0.7);
        QVERIFY(qAbs(state->layers()->at(0).value("y").toDouble() - 0.25) < 0.03);
        handleLeavesTheLayerFree(canvas, 0);
        // The handle follows its layer and has the focus: arrows nudge by 1 %.
        QTRY_VERIFY(item(QStringLiteral("storyLayerHandle_0"))->hasActiveFocus());
        const double x = state->layers()->at(0).value("x").toDouble();
        QTest::keyClick(m_window.view.get(), Qt::Key_Left);
        QCOMPARE(state->layers()->at(0).value("x").toDouble(), x - 0.01);

        // Restyled: a swatch, the alignment and the text background.
        QVERIFY(m_window.click(QStringLiteral("storySwatch_2")));
        QVERIFY(m_window.click(QStringLiteral("storyAlign_start")));
        QVERIFY(m_window.click(QStringLiteral("storyTextBackground")));
        QTRY_COMPARE(state->layers()->at(0).value("color").toString(), QStringLiteral("#ef4444"));
        QCOMPARE(state->layers()->at(0).value("align").toString(), QStringLiteral("start"));
        QCOMPARE(state->layers()->at(0).value("background").toString(), QStringLiteral("#000000"));

        // Drawing mode: no handles; a drag draws a stroke; Ctrl+Z takes it back.
        QVERIFY(m_window.click(QStringLiteral("storyDrawChip")));
        QTRY_VERIFY(state->drawingMode());
        QTRY_VERIFY(!item(QStringLiteral("storyLayerHandle_0")));
        const QPoint topLeft = canvas->mapToScene(QPointF(canvas->width() * 0.2, canvas->height() * 0.6)).toPoint();
        const QPoint bottomRight = canvas->mapToScene(QPointF(canvas->width() * 0.8, canvas->height() * 0.8)).toPoint();
        drag(topLeft, bottomRight);
        QTRY_COMPARE(state->strokeCount(), 1);
        QVERIFY(state->strokes().first().size() > 3);
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyUndoChip")));
        QTest::keySequence(m_window.view.get(), QKeySequence::Undo);
        QTRY_COMPARE(state->strokeCount(), 0);
        drag(bottomRight, topLeft);
        QTRY_COMPARE(state->strokeCount(), 1);
        QVERIFY(m_window.saveShot(QStringLiteral("story-composer-drawn")));
        QVERIFY(m_window.click(QStringLiteral("storyDrawChip")));
        QTRY_VERIFY(m_window.shown(QStringLiteral("storyLayerHandle_0")));

        // A sticker from the library (the window's picker over the composer).
        QVERIFY(m_window.click(QStringLiteral("storyAddLayer_sticker")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("mediaLibraryPicker")));
        QTRY_VERIFY(m_window.shown(QStringLiteral("mediaLibraryRow_0")));
        QVERIFY(m_window.click(QStringLiteral("mediaLibraryRow_0")));
        QTRY_COMPARE(state->layers()->rowCount(), 2);
        QCOMPARE(state->layers()->at(1).value("id").toInt(), 501);

        // Publishing closes the composer; the strip's own story gets the frame.
        QVERIFY(m_window.click(QStringLiteral("storyPublish")));
        QTRY_VERIFY_WITH_TIMEOUT(m_window.popupGone(QStringLiteral("storyComposer")), waitLimitMs(15000));
        WorkspaceStories *stories = m_window.workspace()->stories();
        QTRY_VERIFY_WITH_TIMEOUT(
            !stories->stories().isEmpty() && stories->stories().first().items().last().hasNativeStory(),
            waitLimitMs(15000));
        const QJsonObject frame = *stories->stories().first().items().last().nativeStory();
        QCOMPARE(frame.value("layers").toArray().size(), 2);
        QVERIFY(frame.value("drawing").toString().startsWith(DevServer::origin()));
        QVERIFY(m_window.saveShot(QStringLiteral("story-composer-published")));
    }

    // The close button closes without publishing; the look in dark, Arabic
    // (mirrored panel) and a narrow window (preview above the panel).
    void looks()
    {
        openWindow(1100, 800);
        ThemeProvider::instance()->setTheme(buildAppTheme(true, AppColors::defaults()));
        openComposer();
        if (QTest::currentTestFailed())
            return;
        QQuickItem *panel = item(QStringLiteral("storyComposerPanel"));
        QQuickItem *preview = item(QStringLiteral("storyComposerPreview"));
        QVERIFY(panel->mapToScene(QPointF(0, 0)).x() > preview->mapToScene(QPointF(0, 0)).x());
        QVERIFY(m_window.saveShot(QStringLiteral("story-composer-dark")));
        switchUiLocale(AppLocale{QStringLiteral("ar"), QString()});
        QTRY_VERIFY(panel->mapToScene(QPointF(0, 0)).x() < preview->mapToScene(QPointF(0, 0)).x());
        QVERIFY(m_window.saveShot(QStringLiteral("story-composer-arabic")));
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});

        // A window too narrow for the panel beside the preview.
        m_window.view->resize(660, 800);
        QTRY_VERIFY(panel->mapToScene(QPointF(0, 0)).y() > preview->mapToScene(QPointF(0, preview->height())).y() - 1);
        QVERIFY(m_window.saveShot(QStringLiteral("story-composer-narrow")));
        QVERIFY(m_window.click(QStringLiteral("storyComposerClose")));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("storyComposer")));
        QVERIFY(takeStoryRequestsEmpty());
    }

private:
    static bool takeStoryRequestsEmpty()
    {
        const QJsonArray requests = DevServer::control(QStringLiteral("stories/requests"), QJsonObject{{"clear", true}})
                                        .value(QStringLiteral("requests"))
                                        .toArray();
        for (const QJsonValue &request : requests) {
            if (request.toObject().value("url").toString().contains(QLatin1String("/publish")))
                return false;
        }
        return true;
    }
};

PARLOHAUS_TEST_ALONE(StoryComposerViewTest)
#include "StoryComposerViewTest.moc"
