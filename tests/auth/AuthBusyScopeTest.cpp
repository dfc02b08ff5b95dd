#include "auth/AuthBusyScope.h"
#include "support/TestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

namespace {

// Items read `AuthBusyScope.busy` of the nearest scope above them.
const QByteArray kTree = R"(
import QtQuick
import Parlohaus.Auth

Item {
    AuthBusyScope {
        objectName: "outer"
        busy: true
        Item {
            objectName: "child"
            property bool seen: AuthBusyScope.busy
            AuthBusyScope {
                objectName: "inner"
                Item {
                    objectName: "grandchild"
                    property bool seen: AuthBusyScope.busy
                }
            }
        }
    }
    Item {
        objectName: "outside"
        property bool seen: AuthBusyScope.busy
    }
}
)";

} // namespace

// What the items below a busy scope read, as the scope changes, as items
// move, and while the scope goes away.
class AuthBusyScopeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickItem> m_root;

    QQuickItem *item(const char *name) const { return m_root->findChild<QQuickItem *>(QLatin1String(name)); }
    bool seen(const char *name) const { return item(name)->property("seen").toBool(); }

private slots:
    void init()
    {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(m_engine.get());
        component.setData(kTree, QUrl(QStringLiteral("qrc:/test/BusyTree.qml")));
        m_root.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(m_root, qPrintable(component.errorString()));
    }
    void cleanup()
    {
        m_root.reset();
        m_engine.reset();
    }

    void theNearestScopeAboveCounts()
    {
        QVERIFY(!seen("outside"));
        QVERIFY(!AuthBusyScope::of(item("outside")));
        QVERIFY(seen("child"));
        QVERIFY(!seen("grandchild")); // the inner scope is nearer, and not busy
        item("outer")->setProperty("busy", false);
        QVERIFY(!seen("child"));
        item("inner")->setProperty("busy", true);
        QVERIFY(seen("grandchild"));
    }

    void anItemThatMovesFollowsItsNewScope()
    {
        item("child")->setParentItem(item("outside"));
        QVERIFY(!seen("child"));
        item("child")->setParentItem(item("outer"));
        QVERIFY(seen("child"));
    }

    void theItemsBelowAScopeThatGoesReadNotBusy()
    {
        QQuickItem *child = item("child");
        QQuickItem *outer = item("outer");
        // The items outlive the scope here, as they do for a moment while a
        // scope is destroyed with its children.
        child->setParent(m_root.get());
        QSignalSpy changed(child, SIGNAL(seenChanged()));
        delete outer;
        QVERIFY(!seen("child"));
        QCOMPARE(changed.count(), 1);
    }
};

PARLOHAUS_TEST(AuthBusyScopeTest)
#include "AuthBusyScopeTest.moc"
