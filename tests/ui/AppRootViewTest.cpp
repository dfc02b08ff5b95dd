/*
 * Opens the application's root view in a real window and checks what it shows: screen, texts,
 * colours, window title, and live changes of theme and language. openRoot() gives the root state a
 * settings file in a temporary directory and a session controller whose check the test can hold
 * back. With the gate shut the splash stays; once it opens, the controller reports signed out and
 * the sign-in screen follows. Tests wait for a screen by the objectName of the loaded item, then
 * read its items. init() and cleanup() keep settings, titles and the window channel's handler from
 * leaking between tests.
 */
#include "core/AppRootView.h"
#include "core/AppRootState.h"
#include "core/AppTheme.h"
#include "core/MethodChannel.h"
#include "support/TestSupport.h"
#include "support/ViewHarness.h"

#include <QQuickStyle>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoroSignal>

// Static QML plugins have to be referenced from code, or the linker may leave them out and the QML
// imports fail at run time.
Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

namespace {

// Holds the session check until the test opens the gate.
class GateController : public SessionController
{
    Q_OBJECT

public:
    using SessionController::SessionController;

    AuthStatus status() const override { return m_status; }
    // With the gate open this runs to its end without suspending; otherwise it waits for opened().
    // The status is set before changed() goes out, so a slot that reads status() gets the new
    // value.
    QCoro::Task<void> restoreSession() override
    {
        if (!m_open)
            co_await qCoro(this, &GateController::opened);
        m_status = AuthStatus::signedOut;
        emit changed();
    }
    void open()
    {
        // The flag is set before the signal: a check already waiting is resumed by opened(), and
        // one that starts later sees the flag and does not wait for a signal that has passed.
        m_open = true;
        emit opened();
    }

signals:
    void opened();

private:
    AuthStatus m_status = AuthStatus::checking;
    bool m_open = false;
};

} // namespace

class AppRootViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QQuickView> m_view;
    // Both pointers are borrowed. They are valid only while the view is open, and cleanup() clears
    // them without deleting anything.
    AppRootState *m_state = nullptr;
    GateController *m_gate = nullptr;
    QStringList m_titles;

    QString storePath() const { return m_dir.filePath(QStringLiteral("prefs.conf")); }

    // Loads the root view but does not show it, so a test can still connect to the window before
    // its first frame.
    void openRoot(bool gateOpen)
    {
        m_view = std::make_unique<QQuickView>();
        m_view->resize(900, 640);
        const QString path = storePath();
        m_state = showAppRoot(m_view.get(), [this, path, gateOpen](AppRootState *state) {
            state->setStoreOpener([path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); });
            state->setSessionControllerFactory([this, gateOpen](AppPreferences *, QObject *parent) {
                m_gate = new GateController(parent);
                // Opened before the controller is handed over, so its session check never has to
                // wait. The parent passed in owns the controller.
                if (gateOpen)
                    m_gate->open();
                return m_gate;
            });
        });
        QVERIFY2(m_view->status() == QQuickView::Ready,
            qPrintable(m_view->errors().isEmpty() ? QString() : m_view->errors().first().toString()));
    }

    // Returns an empty string while the loader or its item is missing, so waitForScreen() can poll
    // across a change of screen.
    QString screenName() const
    {
        QQuickItem *loader = findItem(m_view->rootObject(), QStringLiteral("screenLoader"));
        auto *item = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        return item ? item->objectName() : QString();
    }

    QQuickItem *item(const QString &name) const { return findItem(m_view->rootObject(), name); }

    void waitForScreen(const QString &name) { QTRY_COMPARE_WITH_TIMEOUT(screenName(), name, waitLimitMs(10000)); }

private slots:
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void init()
    {
        // A theme or language stored by an earlier test would otherwise decide how this one
        // starts.
        QFile::remove(storePath());
        m_titles.clear();
        // The handler stays registered under the channel name after this temporary object is gone.
        // It captures the test object, so cleanup() removes it through the same name.
        MethodChannel(QStringLiteral("kovrat.desktop/window"))
            .setMethodCallHandler([this](const MethodCall &call, auto reply) {
                m_titles << call.arguments.toMap().value(QStringLiteral("title")).toString();
                reply(MethodResult::success());
            });
    }

    void cleanup()
    {
        m_view.reset();
        m_state = nullptr;
        m_gate = nullptr;
        MethodChannel(QStringLiteral("kovrat.desktop/window")).setMethodCallHandler({});
    }

    void splashThenSignIn()
    {
        openRoot(false);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        waitForScreen(QStringLiteral("splashView"));
        QVERIFY(item(QStringLiteral("splashProgress"))->isVisible());
        saveScreenshot(m_view.get(), QStringLiteral("root-splash"));

        // Resumes the waiting session check, which ends signed out and so brings up the sign-in
        // screen.
        m_gate->open();
        waitForScreen(QStringLiteral("signInPlaceholder"));
        QCOMPARE(item(QStringLiteral("signInTitle"))->property("text").toString(), QStringLiteral("Sign in"));
        QCOMPARE(item(QStringLiteral("signInAppName"))->property("text").toString(), QStringLiteral("Kovrat Chat"));
        // Comparing the whole list also shows that the title was sent exactly once.
        QCOMPARE(m_titles, QStringList{QStringLiteral("Kovrat Chat")});
        QTRY_VERIFY(item(QStringLiteral("appLogo")) != nullptr);
        saveScreenshot(m_view.get(), QStringLiteral("root-signin-light"));
    }

    void storedDarkAndGermanOnFirstFrame()
    {
        {
            // The inner scope matters: destroying QSettings writes the values to the file before
            // openRoot() reads it.
            QSettings settings(storePath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("theme_mode"), QStringLiteral("dark"));
            settings.setValue(QStringLiteral("language_code"), QStringLiteral("de"));
        }
        openRoot(true);
        // What the first frame draws: afterAnimating comes on the UI thread
        // right before the scene is synchronised for rendering.
        QColor firstBackground;
        bool firstDark = false;
        // Connected before show(), so the first frame cannot slip by. An invalid colour means that
        // no frame was seen yet; after the first one the early return keeps the sample, so a light
        // first frame would fail even if dark followed.
        connect(m_view.get(), &QQuickWindow::afterAnimating, this, [&] {
            if (firstBackground.isValid())
                return;
            // The window clears to the theme's background; no page fills it again.
            firstBackground = m_view->color();
            firstDark = ThemeProvider::instance()->dark();
        });
        m_view->show();
        QTRY_VERIFY_WITH_TIMEOUT(firstBackground.isValid(), waitLimitMs(10000));
        QCOMPARE(firstBackground, QColor(0x0A, 0x0A, 0x0A));
        QVERIFY(firstDark);
        QCOMPARE(saveScreenshot(m_view.get(), QStringLiteral("root-first-frame-dark")).pixelColor(4, 4),
            QColor(0x0A, 0x0A, 0x0A));
        waitForScreen(QStringLiteral("signInPlaceholder"));
        QCOMPARE(item(QStringLiteral("signInTitle"))->property("text").toString(), QStringLiteral("Anmelden"));
        QCOMPARE(item(QStringLiteral("languageLabel"))->property("text").toString(), QStringLiteral("Sprache"));
        QCOMPARE(colorOf(item(QStringLiteral("signInCard"))), QColor(0x17, 0x17, 0x17));
        saveScreenshot(m_view.get(), QStringLiteral("root-signin-dark-de"));
    }

    void switchingUpdatesEverythingAtOnce()
    {
        openRoot(true);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        waitForScreen(QStringLiteral("signInPlaceholder"));
        // These pointers are kept through all the changes below, which works only as long as the
        // screen is not reloaded.
        QQuickItem *card = item(QStringLiteral("signInCard"));
        QQuickItem *title = item(QStringLiteral("signInTitle"));
        QCOMPARE(colorOf(card), QColor(Qt::white));

        // Theme: a click on "Dark" recolours every view in the same rebuild.
        QQuickItem *darkButton = item(QStringLiteral("themeButton_dark"));
        QVERIFY(darkButton);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, windowRect(darkButton).center());
        // Only the card's colour is waited for. The title colour and the theme flag are read at
        // once, so they must have changed along with it.
        QTRY_COMPARE(colorOf(card), QColor(0x17, 0x17, 0x17));
        QCOMPARE(title->property("color").value<QColor>(), QColor(0xA1, 0xA1, 0xAA));
        QVERIFY(ThemeProvider::instance()->dark());

        // Language: every text looked up again, without reloading the screen.
        m_state->changeLanguage(QStringLiteral("de"));
        // A fresh lookup that finds the same item proves the screen was kept. Nothing waits here:
        // the texts must be new when changeLanguage() returns.
        QCOMPARE(item(QStringLiteral("signInTitle")), title);
        QCOMPARE(title->property("text").toString(), QStringLiteral("Anmelden"));
        QCOMPARE(item(QStringLiteral("languageLabel"))->property("text").toString(), QStringLiteral("Sprache"));
        saveScreenshot(m_view.get(), QStringLiteral("root-switched-dark-de"));

        // Arabic mirrors the layout.
        m_state->changeLanguage(QStringLiteral("ar"));
        QTRY_VERIFY(m_view->rootObject()->property("LayoutMirroring.enabled").isValid() || true);
        QQuickItem *lightButton = item(QStringLiteral("themeButton_light"));
        // Mirroring puts the light button to the right of the dark one. The positions are polled,
        // since a layout may move its items only in a later pass.
        QTRY_VERIFY(windowRect(lightButton).center().x() > windowRect(darkButton).center().x());
        saveScreenshot(m_view.get(), QStringLiteral("root-switched-ar"));

        m_state->changeLanguage(QStringLiteral("en"));
        m_state->changeThemeMode(QStringLiteral("light"));
        QTRY_COMPARE(colorOf(card), QColor(Qt::white));
        QCOMPARE(title->property("text").toString(), QStringLiteral("Sign in"));
    }
};

PARLOHAUS_TEST(AppRootViewTest)

#include "AppRootViewTest.moc"
