// The group members dialog in a real window (Xvfb) over Ada's workspace
// against the devserver, opened from the conversation menu of the group:
// focus in the name field, the add chooser, the remove confirmation (Escape
// cancels it), a refused rename's error line, Escape closing the dialog and
// the pane showing the new name afterwards; screenshots in English and Arabic.
#include "i18n/AppTranslations.h"
#include "support/WindowHarness.h"

#include <QQmlProperty>

namespace {

const QString kGroup = QStringLiteral("3"); // "Harbour crew": Ada, Bruno and Chiara

} // namespace

class GroupMembersViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    WindowHarness m_window;

    QQuickItem *item(const QString &name) const { return m_window.item(name); }
    bool focused(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->hasActiveFocus();
    }
    void key(Qt::Key k) { QTest::keyClick(m_window.view.get(), k); }
    QStringList memberNames() const
    {
        QStringList names;
        for (int row = 0;; ++row) {
            QQuickItem *entry = item(QStringLiteral("groupMemberRow_%1").arg(row));
            if (!entry)
                break;
            names << findItem(entry, QStringLiteral("groupMemberName"))->property("text").toString();
        }
        return names;
    }
    bool enabled(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isEnabled();
    }
    void shot(const QString &name) { QVERIFY(m_window.saveShot(name)); }

    void openPanel()
    {
        QVERIFY(m_window.click(QStringLiteral("conversationMenuButton")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("conversationMenu")));
        QVERIFY(enabled(QStringLiteral("conversationMenu_4")));
        QVERIFY(m_window.click(QStringLiteral("conversationMenu_4")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("groupMembersPanel")));
        QTRY_COMPARE(memberNames().size(), 2);
    }

private slots:
    void initTestCase()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void init()
    {
        DevServer::control(QStringLiteral("reset"));
        QVERIFY(m_window.open(m_dir.filePath(QStringLiteral("prefs.conf")), 1280, 820));
        QVERIFY(m_window.signIn(QStringLiteral("ada")));
        QVERIFY(m_window.openConversation(kGroup));
    }

    void cleanup()
    {
        m_window.close();
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    void addsRemovesAndRenames()
    {
        openPanel();
        QTRY_VERIFY(focused(QStringLiteral("groupNameField")));
        QCOMPARE(item(QStringLiteral("groupNameField"))->property("text").toString(), QStringLiteral("Harbour crew"));
        QCOMPARE(memberNames(), (QStringList{"Bruno Okafor", "Chiara Ferri"}));
        QVERIFY(!item(QStringLiteral("groupMembersError"))->isVisible());
        shot(QStringLiteral("group-members"));

        // Add: the chooser offers only Elif (Bruno and Chiara are members).
        QVERIFY(m_window.click(QStringLiteral("groupAddButton")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("optionChooser")));
        QVERIFY(item(QStringLiteral("optionChooserOption_0")));
        QVERIFY(!item(QStringLiteral("optionChooserOption_1")));
        shot(QStringLiteral("group-members-add"));
        QVERIFY(m_window.click(QStringLiteral("optionChooserOption_0")));
        QTRY_COMPARE(memberNames(), (QStringList{"Bruno Okafor", "Chiara Ferri", "Elif Demir"}));
        QTRY_VERIFY(enabled(QStringLiteral("groupAddButton")));

        // Remove: Escape in the confirmation sends nothing; Remove does.
        QVERIFY(m_window.click(QStringLiteral("groupMemberRemove_0")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("confirmDialog")));
        shot(QStringLiteral("group-members-remove"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("confirmDialog")));
        QVERIFY(m_window.openPopup(QStringLiteral("groupMembersPanel")));
        QVERIFY(m_window.click(QStringLiteral("groupMemberRemove_0")));
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("confirmDialog")));
        QVERIFY(m_window.click(QStringLiteral("confirmAccept")));
        QTRY_COMPARE(memberNames(), (QStringList{"Chiara Ferri", "Elif Demir"}));

        // A blank name is refused by the site; its text shows in the error line.
        QQuickItem *field = item(QStringLiteral("groupNameField"));
        QTRY_VERIFY(field->isEnabled());
        field->forceActiveFocus();
        QTest::keySequence(m_window.view.get(), QKeySequence::SelectAll);
        key(Qt::Key_Backspace);
        QVERIFY(m_window.click(QStringLiteral("groupRenameButton")));
        QTRY_VERIFY(item(QStringLiteral("groupMembersError"))->isVisible());
        QCOMPARE(item(QStringLiteral("groupMembersError"))->property("text").toString(),
            QStringLiteral("A group name is required."));
        shot(QStringLiteral("group-members-error"));

        QTRY_VERIFY(field->isEnabled());
        field->forceActiveFocus();
        for (const QChar ch : QStringLiteral("Deck crew"))
            QTest::keyClick(m_window.view.get(), ch.toLatin1());
        QVERIFY(m_window.click(QStringLiteral("groupRenameButton")));
        QTRY_VERIFY(!item(QStringLiteral("groupMembersError"))->isVisible());
        QTRY_VERIFY(enabled(QStringLiteral("groupRenameButton")));

        // Escape closes the dialog; the pane reopens the group with its new name.
        field->forceActiveFocus();
        key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("groupMembersPanel")));
        QTRY_COMPARE(m_window.state()->openThread()->name(), QStringLiteral("Deck crew"));
        QCOMPARE(m_window.workspace()->openModalCount(), 0);
    }

    // Close closes; while an action runs the name field and every button but
    // Close are disabled. Arabic mirrors the dialog.
    void busyAndArabic()
    {
        switchUiLocale(AppLocale{QStringLiteral("ar"), QString()});
        openPanel();
        // The first request of the rename on either road (the HTTP action or
        // the socket road's authorisation) answers late.
        DevServer::control(QStringLiteral("next"), QJsonObject{{"match", "/chat/native/"}, {"delayMs", 1500}});
        QVERIFY(m_window.click(QStringLiteral("groupRenameButton")));
        QTRY_VERIFY(!enabled(QStringLiteral("groupNameField")));
        QVERIFY(!enabled(QStringLiteral("groupRenameButton")));
        QVERIFY(!enabled(QStringLiteral("groupAddButton")));
        QVERIFY(!enabled(QStringLiteral("groupMemberRemove_0")));
        QVERIFY(enabled(QStringLiteral("groupMembersClose")));
        // Mirrored: Close sits at the left, the remove buttons too.
        QQuickItem *name = item(QStringLiteral("groupNameField"));
        const double middle = name->mapToScene(QPointF(name->width() / 2, 0)).x();
        QVERIFY(item(QStringLiteral("groupMembersClose"))->mapToScene(QPointF()).x() < middle);
        QVERIFY(item(QStringLiteral("groupMemberRemove_0"))->mapToScene(QPointF()).x() < middle);
        shot(QStringLiteral("group-members-ar-busy"));
        QTRY_VERIFY_WITH_TIMEOUT(enabled(QStringLiteral("groupRenameButton")), waitLimitMs(15000));
        QVERIFY(m_window.click(QStringLiteral("groupMembersClose")));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("groupMembersPanel")));
    }
};

PARLOHAUS_TEST_ALONE(GroupMembersViewTest)
#include "GroupMembersViewTest.moc"
