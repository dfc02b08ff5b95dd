/*
 * Builds small QML views in memory and checks that their texts and layout follow a language switch
 * while they are alive. Each view test creates its objects in English, calls switchUiLocale() and
 * reads the same objects again, so a binding that is not evaluated anew shows up as a stale text
 * or position. The remaining tests use the C++ side directly: engine lifetime, parameter filling
 * and the I18n singleton. The language is shared by the whole process, so init() and cleanup() put
 * English back around each test.
 */
#include "i18n/AppTranslations.h"
#include "i18n/I18n.h"
#include "support/TestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin needs this reference, or the linker may drop it and the import in
// the view below fails.
Q_IMPORT_QML_PLUGIN(Parlohaus_I18nPlugin)

namespace {

// Each label gets its text in a different way: a plain key, a filled pattern, a key joined at run
// time, nested translations, a singleton property and a function call. The root is 400 wide, which
// the mirrored positions expected below depend on.
const QByteArray viewSource = R"(
import QtQuick
import QtQuick.Controls
import Parlohaus.I18n

Item {
    id: root
    width: 400
    height: 200
    property string feature: "pages"
    property int blocked: 1
    LayoutMirroring.enabled: I18n.rtl
    LayoutMirroring.childrenInherit: true

    Label { objectName: "plain"; text: qsTr("load_more") }
    Label { objectName: "filled"; text: I18n.fill(qsTr("time_minutes_ago"), { count: 5 }) }
    Label { objectName: "formed"; text: qsTr("desktop_" + root.feature) }
    Label {
        objectName: "blocked"
        text: I18n.fill(qsTr("blocked_users_count"), {
            count: root.blocked,
            userLabel: root.blocked === 1 ? qsTr("blocked_user_singular") : qsTr("blocked_user_plural")
        })
    }
    Label { objectName: "code"; text: I18n.languageCode }
    function label(key) { return qsTr(key) }
    Label { objectName: "viaFunction"; text: root.label("sign_out") }
    Rectangle { objectName: "leading"; width: 50; height: 10; anchors.left: parent.left }
    Row {
        objectName: "row"
        width: 400
        Rectangle { objectName: "first"; width: 10; height: 10 }
        Rectangle { width: 10; height: 10 }
    }
}
)";

// A missing item gives a text that names it, so the comparison fails with a readable message
// instead of dereferencing null.
QString textOf(QObject *root, const char *name)
{
    QObject *item = root->findChild<QObject *>(QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
}

// The expected positions are all zero or more, so -1 for a missing item cannot pass for a real
// one.
qreal xOf(QObject *root, const char *name)
{
    auto *item = root->findChild<QQuickItem *>(QString::fromLatin1(name));
    return item ? item->x() : -1;
}

} // namespace

class I18nViewTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { switchUiLocale(AppLocale{"en", ""}); }
    // Qt Test also runs this after a failed check has left the test early, so a test that stops in
    // Arabic does not leave its language to the next one.
    void cleanup()
    {
        switchUiLocale(AppLocale{"en", ""});
        AppTranslations::setCurrentUiLocale(std::nullopt);
    }

    void textsAndLayoutFollowTheLanguage()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(viewSource, QUrl(QStringLiteral("qrc:/tests/I18nView.qml")));
        // Declared after the engine and so destroyed before it; QML objects must not outlive their
        // engine.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));

        QCOMPARE(textOf(root.get(), "plain"), QStringLiteral("Load more"));
        QCOMPARE(textOf(root.get(), "filled"), QStringLiteral("5 minutes ago"));
        QCOMPARE(textOf(root.get(), "formed"), QStringLiteral("Pages inbox"));
        QCOMPARE(textOf(root.get(), "blocked"), QStringLiteral("1 blocked user"));
        QCOMPARE(textOf(root.get(), "code"), QStringLiteral("en"));
        QCOMPARE(xOf(root.get(), "leading"), 0.0);
        QCOMPARE(xOf(root.get(), "first"), 0.0);

        switchUiLocale(AppLocale{"de", ""});
        QCOMPARE(textOf(root.get(), "plain"), QStringLiteral("Mehr laden"));
        QCOMPARE(textOf(root.get(), "filled"), QStringLiteral("vor 5 Minuten"));
        // German is expected to show the same words as English here, so this line alone would not
        // reveal a missed update; the labels around it do.
        QCOMPARE(textOf(root.get(), "formed"), QStringLiteral("Pages inbox"));
        QCOMPARE(textOf(root.get(), "code"), QStringLiteral("de"));
        QCOMPARE(textOf(root.get(), "viaFunction"), QStringLiteral("Abmelden"));
        QCOMPARE(xOf(root.get(), "leading"), 0.0);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);

        switchUiLocale(AppLocale{"ar", ""});
        const auto arabic = AppLocale{"ar", ""};
        QCOMPARE(textOf(root.get(), "plain"), AppTranslations::textFor(arabic, "load_more"));
        // The line above takes its expected text from the table, so it would also pass if Arabic
        // fell back to English. This check rules that out.
        QVERIFY(textOf(root.get(), "plain") != QLatin1String("Load more"));
        QCOMPARE(
            textOf(root.get(), "filled"), AppTranslations::textFor(arabic, "time_minutes_ago").replace("@count", "5"));
        QCOMPARE(textOf(root.get(), "formed"), AppTranslations::textFor(arabic, "desktop_pages"));
        QCOMPARE(textOf(root.get(), "code"), QStringLiteral("ar"));
        // Mirrored, the left anchor acts as a right anchor: 400 - 50 = 350. The row likewise
        // starts its first item at its right end, 400 - 10 = 390.
        QCOMPARE(xOf(root.get(), "leading"), 350.0);
        QCOMPARE(xOf(root.get(), "first"), 390.0);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);

        // The parameters of a helper binding still drive it after a switch.
        root->setProperty("blocked", 3);
        // A count of 3 selects the plural label. U+200F is the invisible right-to-left mark,
        // expected in front of this text but not in front of "filled" above.
        QCOMPARE(textOf(root.get(), "blocked"),
            QChar(0x200F)
                + AppTranslations::textFor(arabic, "blocked_users_count")
                      .replace("@count", "3")
                      .replace("@userLabel", AppTranslations::textFor(arabic, "blocked_user_plural")));

        switchUiLocale(AppLocale{"en", ""});
        QCOMPARE(textOf(root.get(), "plain"), QStringLiteral("Load more"));
        QCOMPARE(textOf(root.get(), "blocked"), QStringLiteral("3 blocked users"));
        QCOMPARE(xOf(root.get(), "leading"), 0.0);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    }

    // A view that only calls qsTr() (no I18n import, engine never attached) is
    // found through its window.
    void quickViewIsFoundWithoutAttaching()
    {
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nText { text: qsTr(\"sign_in\") }", QUrl(QStringLiteral("qrc:/t/V.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("text").toString(), QStringLiteral("Sign in"));
        // The region matters: pt_BR and plain pt have different words for the same key.
        switchUiLocale(AppLocale{"pt", "BR"});
        QCOMPARE(root->property("text").toString(), QStringLiteral("Entrar"));
        switchUiLocale(AppLocale{"pt", ""});
        QCOMPARE(root->property("text").toString(), QString::fromUtf8("Iniciar sessão"));
    }

    // A window's whole content mirrors without any binding of its own,
    // popups included.
    void windowContentMirrorsForArabic()
    {
        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(400, 300);
        QQmlComponent component(view.engine());
        component.setData(R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 400
    height: 300
    Rectangle { objectName: "leading"; width: 20; height: 20; anchors.left: parent.left }
    Popup {
        objectName: "popup"
        width: 200
        height: 100
        padding: 0
        visible: true
        Item { objectName: "inPopup"; width: 20; height: 20; anchors.left: parent.left }
    }
}
)",
            QUrl(QStringLiteral("qrc:/t/Window.qml")));
        // A raw pointer, because setContent() below hands the object to the view, which deletes
        // it.
        QObject *root = component.create();
        QVERIFY2(root, qPrintable(component.errorString()));
        view.setContent(QUrl(QStringLiteral("qrc:/t/Window.qml")), &component, root);
        view.show();

        QCOMPARE(xOf(root, "leading"), 0.0);
        // This x is relative to the popup's content, not the window. With no padding the content
        // is 200 wide, so mirrored it becomes 200 - 20 = 180.
        QCOMPARE(xOf(root, "inPopup"), 0.0);
        switchUiLocale(AppLocale{"ar", ""});
        QCOMPARE(xOf(root, "leading"), 380.0);
        QCOMPARE(xOf(root, "inPopup"), 180.0);
        QCOMPARE(root->findChild<QObject *>("popup")->property("mirrored").toBool(), true);
        switchUiLocale(AppLocale{"de", ""});
        QCOMPARE(xOf(root, "leading"), 0.0);
        QCOMPARE(xOf(root, "inPopup"), 0.0);
    }

    void destroyedEnginesAreDropped()
    {
        auto *engine = new QQmlEngine;
        AppTranslations::attachEngine(engine);
        // Attached twice on purpose: a second entry for the same engine must not survive its
        // deletion and be reached by the switch below.
        AppTranslations::attachEngine(engine);
        delete engine;
        switchUiLocale(AppLocale{"it", ""});
        QCOMPARE(translate("on"), QStringLiteral("ATTIVO"));
    }

    void fillTakesParametersInTheirOrder()
    {
        QJSEngine engine;
        // Parameters are replaced one after another in the object's own order. With names first,
        // "@names typing" becomes "@count people typing" and then "3 people typing". With count
        // first there is no @count to replace yet, so the one that names brings in stays.
        const QJSValue later = engine.evaluate(QStringLiteral("({ names: '@count people', count: 3 })"));
        QCOMPARE(I18n::instance()->fill(QStringLiteral("@names typing"), later), QStringLiteral("3 people typing"));
        const QJSValue earlier = engine.evaluate(QStringLiteral("({ count: 3, names: '@count people' })"));
        QCOMPARE(
            I18n::instance()->fill(QStringLiteral("@names typing"), earlier), QStringLiteral("@count people typing"));
        // An undefined value or an empty object leaves the placeholder as it is.
        QCOMPARE(I18n::instance()->fill(QStringLiteral("@count"), QJSValue()), QStringLiteral("@count"));
        QCOMPARE(I18n::instance()->fill(QStringLiteral("@count"), engine.evaluate("({})")), QStringLiteral("@count"));
    }

    void switchUpdatesTheSingletonAndTheDefaultLocale()
    {
        // Created after init() has switched to English, so the spy counts just the switch that
        // follows.
        QSignalSpy spy(I18n::instance(), &I18n::languageChanged);
        switchUiLocale(AppLocale{"mo", ""});
        QCOMPARE(spy.count(), 1);
        // The locale "mo" uses the language code "ro" but keeps its own locale name.
        QCOMPARE(I18n::instance()->languageCode(), QStringLiteral("ro"));
        QCOMPARE(I18n::instance()->localeName(), QStringLiteral("mo"));
        QCOMPARE(I18n::instance()->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(translate("on"), QStringLiteral("ACTIVAT"));
        switchUiLocale(AppLocale{"ar", "SA"});
        QVERIFY(I18n::instance()->rtl());
        QCOMPARE(QLocale().language(), QLocale::Arabic);
        QCOMPARE(I18n::instance()->languages().size(), 13);
        // Fixes the order of the list as well as its size, so adding or moving a language means
        // updating both lines.
        QCOMPARE(I18n::instance()->languages().at(5).toMap().value("locale").toString(), QStringLiteral("pt_BR"));
    }
};

PARLOHAUS_TEST(I18nViewTest)
#include "I18nViewTest.moc"
