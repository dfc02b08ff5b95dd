#include "auth/AuthApi.h"
#include "auth/AuthController.h"
#include "auth/AuthSessionStore.h"
#include "auth/SecretStore.h"
#include "core/AppRootState.h"
#include "core/AppRootView.h"
#include "i18n/AppTranslations.h"
#include "i18n/I18n.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(Parlohaus_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Parlohaus_CorePlugin)

class LanguageReviewTest;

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

// Every visible item below `item`, depth first. Popups live in the window's
// overlay, a child of its content item, so open dialogs and menus are found too.
void collectVisible(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (!item->isVisible() || qFuzzyIsNull(item->opacity()))
        return;
    out.append(item);
    for (QQuickItem *child : item->childItems())
        collectVisible(child, out);
}

// "languageButton > QQuickText" for a failure message.
QString pathOf(QQuickItem *item)
{
    QStringList parts;
    for (QQuickItem *at = item; at && parts.size() < 4; at = at->parentItem()) {
        const QString name = at->objectName();
        if (!name.isEmpty() || at == item)
            parts.prepend(name.isEmpty() ? QString::fromLatin1(at->metaObject()->className()) : name);
    }
    return parts.join(QLatin1String(" > "));
}

// A label that must never be elided: the text of a button, tab, menu item
// or chip (a few levels up, as controls wrap their text in a content item).
bool isControlLabel(QQuickItem *item)
{
    int depth = 0;
    for (QQuickItem *at = item->parentItem(); at && depth < 6; at = at->parentItem(), ++depth) {
        const QString type = QString::fromLatin1(at->metaObject()->className());
        if (at->inherits("QQuickAbstractButton") || type.contains(QLatin1String("Chip")))
            return true;
    }
    return false;
}

// Whether an ancestor that clips has no area, so that the item cannot be seen
// although it is visible.
bool clippedAway(QQuickItem *item)
{
    for (QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
        if (at->clip() && (at->width() <= 0 || at->height() <= 0))
            return true;
    }
    return false;
}

// -1, 0 or 1: which side of its parent an item sits on (0 when centred or as
// wide as the parent).
int sideInParent(QQuickItem *item)
{
    QQuickItem *parent = item->parentItem();
    if (!parent || item->width() + 16 > parent->width())
        return 0;
    const qreal offset = item->x() + item->width() / 2 - parent->width() / 2;
    if (qAbs(offset) < 8)
        return 0;
    return offset < 0 ? -1 : 1;
}

struct Screen
{
    const char *name;
    // Brings the screen up from the sign-in screen.
    std::function<void(LanguageReviewTest *)> open;
};

} // namespace

// Every built screen in all thirteen languages at 1280x800: no visible text
// is a translation key, no control label is elided, and Arabic mirrors the
// layout. A screenshot per screen and language goes under the build tree for
// a person to read. Later screens join the table in screens().
class LanguageReviewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QQuickView> m_view;
    AppRootState *m_root = nullptr;
    std::shared_ptr<MemorySecretStore> m_secrets;
    QSet<QString> m_keys;

public:
    QQuickItem *item(const QString &name) const { return findItem(m_view->contentItem(), name); }

    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    static const QList<Screen> &screens()
    {
        static const QList<Screen> list{
            {"sign-in", [](LanguageReviewTest *) {}},
            {"appearance-menu",
                [](LanguageReviewTest *test) {
                    test->click(QStringLiteral("appearanceButton"));
                    QTRY_VERIFY(test->item(QStringLiteral("appearance_dark")));
                }},
            {"language-menu",
                [](LanguageReviewTest *test) {
                    test->click(QStringLiteral("languageButton"));
                    QTRY_VERIFY(test->item(QStringLiteral("language_pt_BR")));
                }},
            {"sign-up",
                [](LanguageReviewTest *test) {
                    test->click(QStringLiteral("openSignUp"));
                    QTRY_VERIFY(test->item(QStringLiteral("signUpPanel"))->isVisible());
                }},
            {"password-recovery",
                [](LanguageReviewTest *test) {
                    test->click(QStringLiteral("forgotPassword"));
                    QTRY_VERIFY(test->item(QStringLiteral("recoveryEmailStep")));
                    QTRY_VERIFY(test->item(QStringLiteral("recoveryEmailStep"))->isVisible());
                }},
        };
        return list;
    }

private:
    void openRoot()
    {
        m_view = std::make_unique<QQuickView>();
        m_view->resize(1280, 800);
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        const QString path = m_dir.filePath(QStringLiteral("prefs.conf"));
        QFile::remove(path);
        m_secrets = std::make_shared<MemorySecretStore>();
        m_root = showAppRoot(m_view.get(), [this, path](AppRootState *state) {
            state->setStoreOpener([path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); });
            state->setSessionControllerFactory([this](AppPreferences *preferences, QObject *parent) {
                return new AuthController(new AuthApi, new AuthSessionStore(preferences, m_secrets), parent);
            });
        });
        QVERIFY(m_view->status() == QQuickView::Ready);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QTRY_VERIFY_WITH_TIMEOUT(
            item(QStringLiteral("signInPanel")) && item(QStringLiteral("signInPanel"))->isVisible(), 15000);
        QTRY_VERIFY(m_root->isFinished());
    }

    // Renders the window (which lays it out) and saves the picture.
    void saveShot(const QString &name)
    {
        QTest::qWait(300); // let transitions and popup animations finish
        const QImage image = m_view->grabWindow();
        QVERIFY(!image.isNull());
        const QString dir = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PARLOHAUS_SCREENSHOT_DIR"));
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir + QStringLiteral("/languages"));
        QVERIFY(image.save(QStringLiteral("%1/languages/%2.png").arg(dir, name)));
    }

    // What is wrong with the visible texts; `sides` holds, for English, the
    // side of every named item off the centre of its parent, and for Arabic
    // is compared with it.
    QStringList review(const QString &language, QHash<QString, int> &sides)
    {
        QStringList problems;
        QList<QQuickItem *> items;
        collectVisible(m_view->contentItem(), items);
        const bool english = language == QLatin1String("en");
        const bool arabic = language == QLatin1String("ar");
        for (QQuickItem *at : std::as_const(items)) {
            for (const char *property : {"text", "placeholderText", "title"}) {
                const QVariant value = at->property(property);
                if (value.typeId() == QMetaType::QString && m_keys.contains(value.toString()))
                    problems.append(QStringLiteral("shows the key \"%1\": %2").arg(value.toString(), pathOf(at)));
            }
            if (at->inherits("QQuickText") && !at->property("text").toString().isEmpty() && clippedAway(at))
                problems.append(QStringLiteral("text clipped away: %1").arg(pathOf(at)));
            // Other elided texts (a long placeholder) are listed for the person
            // who looks through the screenshots.
            if (at->inherits("QQuickText") && at->property("truncated").toBool() && !isControlLabel(at))
                qInfo().noquote() << language << "elided text:" << at->property("text").toString() << pathOf(at);
            if (at->inherits("QQuickText") && at->property("truncated").toBool() && isControlLabel(at))
                problems.append(
                    QStringLiteral("elided label \"%1\": %2").arg(at->property("text").toString(), pathOf(at)));
            // An empty field shows its placeholder, which must start at the right.
            if (arabic && at->inherits("QQuickText") && at->parentItem()
                && at->parentItem()->inherits("QQuickTextInput")
                && at->property("effectiveHorizontalAlignment").toInt() != Qt::AlignRight) {
                problems.append(QStringLiteral("field not aligned right: %1").arg(pathOf(at)));
            }
            if (at->objectName().isEmpty())
                continue;
            const int side = sideInParent(at);
            const QString where = pathOf(at);
            if (english && side != 0)
                sides.insert(where, side);
            if (arabic && side != 0 && sides.value(where) == side)
                problems.append(QStringLiteral("not mirrored: %1").arg(pathOf(at)));
        }
        return problems;
    }

private slots:
    void init()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QStringList keys = AppTranslations::englishTable()->keys();
        m_keys = QSet<QString>(keys.cbegin(), keys.cend());
    }
    void cleanup()
    {
        m_view.reset();
        m_root = nullptr;
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void everyScreenInEveryLanguage_data()
    {
        QTest::addColumn<int>("screen");
        for (qsizetype i = 0; i < screens().size(); ++i)
            QTest::newRow(screens().at(i).name) << int(i);
    }
    void everyScreenInEveryLanguage()
    {
        QFETCH(int, screen);
        const Screen &shown = screens().at(screen);
        openRoot();
        shown.open(this);
        if (QTest::currentTestFailed())
            return;

        QStringList problems;
        QHash<QString, int> sides;
        for (const AppLanguage &language : supportedLanguages()) {
            m_root->changeLanguage(language.locale.name());
            QTRY_COMPARE(I18n::instance()->languageCode(), language.code);
            QCOMPARE(I18n::instance()->rtl(), language.code == QLatin1String("ar"));
            saveShot(QStringLiteral("%1-%2").arg(QLatin1String(shown.name), language.code));
            for (const QString &problem : review(language.code, sides))
                problems.append(language.code + QStringLiteral(": ") + problem);
        }
        QVERIFY2(!sides.isEmpty(), "no named item off the centre to check the mirroring with");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Arabic texts that carry Latin names, as the workspace shows them, in a
    // picture for a person to check their reading order.
    void arabicTextsWithLatinNames()
    {
        switchUiLocale(AppLocale{QStringLiteral("ar"), QString()});
        const QStringList texts{
            translateWithParams(
                QStringLiteral("desktop_typing"), {{QStringLiteral("names"), QStringLiteral("Ada Lovelace")}}),
            translateWithParams(
                QStringLiteral("desktop_seen"), {{QStringLiteral("names"), QStringLiteral("Ada, Grace")}}),
            translateWithParams(
                QStringLiteral("block_user_confirmation"), {{QStringLiteral("name"), QStringLiteral("Nadia Kowal")}}),
            translateWithParams(
                QStringLiteral("delete_conversation_body"), {{QStringLiteral("name"), QStringLiteral("Design team")}}),
            translateWithParams(QStringLiteral("blocked_users_count"),
                {{QStringLiteral("count"), QStringLiteral("5")},
                    {QStringLiteral("userLabel"), translate(QStringLiteral("blocked_user_plural"))}}),
        };
        m_view = std::make_unique<QQuickView>();
        m_view->resize(640, 320);
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(m_view->engine());
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            Rectangle {
                property var texts: []
                color: "white"
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                Column {
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    Repeater {
                        model: texts
                        Label {
                            required property string modelData
                            width: parent.width
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 18
                        }
                    }
                }
            })",
            QUrl(QStringLiteral("qrc:/test/ArabicNames.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        auto *root
            = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{QStringLiteral("texts"), texts}}));
        QVERIFY(root);
        root->setParentItem(m_view->contentItem());
        root->setSize(m_view->size());
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        for (const QString &text : texts)
            QVERIFY2(!text.contains(QLatin1Char('@')), qPrintable(text));
        saveShot(QStringLiteral("arabic-latin-names"));
    }
};

PARLOHAUS_TEST_ALONE(LanguageReviewTest)
#include "LanguageReviewTest.moc"
