// The block confirmation and the report dialog in a real window (Xvfb), over
// the real workspace against the devserver, opened through the workspace's
// own block and report actions: the keyboard (Tab order, Escape), a click
// outside, the reason list with its duplicate ids, what reaches the site, and
// screenshots in English and Arabic.
#include "i18n/AppTranslations.h"
#include "support/WindowHarness.h"

#include <QJsonArray>
#include <QQmlProperty>
#include <QTemporaryDir>

namespace {

// Ada's direct conversation with Bruno (user 1002).
const QString kConversation = QStringLiteral("1");
const QString kPeer = QStringLiteral("1002");

QJsonArray reportsMade()
{
    return DevServer::control(QStringLiteral("safety/reports")).value(QStringLiteral("reports")).toArray();
}

} // namespace

class SafetyDialogsViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    WindowHarness m_window;

    void click(const QString &name) { QVERIFY2(m_window.click(name), qPrintable(name)); }
    // Tab (or, backwards, Shift+Tab) through the named controls, in order,
    // from the one that has the focus.
    void tabsThrough(const QStringList &names, bool backwards = false)
    {
        QTRY_VERIFY2(m_window.focused(names.first()), qPrintable(names.first()));
        for (const QString &name : names.mid(1)) {
            if (backwards)
                m_window.key(Qt::Key_Backtab, Qt::ShiftModifier);
            else
                m_window.key(Qt::Key_Tab);
            QTRY_VERIFY2(m_window.focused(name), qPrintable(name));
        }
    }
    void shot(const QString &name) { QVERIFY(m_window.saveShot(name)); }

    void openAsAda()
    {
        QVERIFY(m_window.open(m_dir.filePath(QStringLiteral("prefs.conf")), 1280, 820));
        QVERIFY(m_window.signIn(QStringLiteral("ada")));
        QVERIFY(m_window.openConversation(kConversation));
    }

    void askToBlock()
    {
        m_window.state()->startToggleBlockActiveUser();
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("confirmDialog")));
    }
    // A report starts once the one before it has ended (the dialog closes
    // before the action does).
    void askToReport()
    {
        QTRY_VERIFY(!m_window.state()->reportActionBusy());
        m_window.state()->startReportActiveUser();
        QTRY_VERIFY(m_window.openPopup(QStringLiteral("reportDialog")));
    }
    int reasonIndex() const { return m_window.openPopup(QStringLiteral("reportDialog"))->property("selected").toInt(); }
    // Picks a reason from the open list with the mouse.
    void pickReason(int index)
    {
        click(QStringLiteral("reportReason"));
        const QString entry = QStringLiteral("reportReason-%1").arg(index);
        QTRY_VERIFY(m_window.item(entry) && m_window.item(entry)->isVisible());
        // Scrolls the entry into the list's view first.
        QQuickItem *list = m_window.item(entry)->parentItem();
        while (list && !list->inherits("QQuickListView"))
            list = list->parentItem();
        QVERIFY(list);
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 0 /* Beginning */));
        click(entry);
        QObject *listPopup = m_window.item(QStringLiteral("reportReason"))->property("popup").value<QObject *>();
        QTRY_VERIFY(listPopup && !listPopup->property("visible").toBool());
    }

private slots:
    void init()
    {
        if (const QString missing = viewTestMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        DevServer::control(QStringLiteral("reset"));
        openAsAda();
    }

    void cleanup()
    {
        m_window.close();
        switchUiLocale(AppLocale{QStringLiteral("en"), QString()});
    }

    // Cancel has the focus, Tab goes round the two buttons; Escape, a click
    // outside and cancel send nothing; "block" blocks at once.
    void blockConfirmation()
    {
        const QString name = m_window.state()->openThread()->name();
        askToBlock();
        QCOMPARE(m_window.textOf(QStringLiteral("confirmBody")),
            translateWithParams(QStringLiteral("block_user_confirmation"), {{QStringLiteral("name"), name}}));
        QCOMPARE(m_window.textOf(QStringLiteral("confirmAccept")), translate(QStringLiteral("block")));
        QCOMPARE(m_window.textOf(QStringLiteral("confirmCancel")), translate(QStringLiteral("cancel")));
        QCOMPARE(QQmlProperty(m_window.item(QStringLiteral("confirmAccept")), QStringLiteral("icon.source"))
                     .read()
                     .toUrl()
                     .fileName(),
            QStringLiteral("block.svg"));
        tabsThrough(
            {QStringLiteral("confirmCancel"), QStringLiteral("confirmAccept"), QStringLiteral("confirmCancel")});
        tabsThrough({QStringLiteral("confirmCancel"), QStringLiteral("confirmAccept")}, true);
        shot(QStringLiteral("safety-block-confirmation-en"));

        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("confirmDialog")));
        QTRY_VERIFY(!m_window.state()->blockActionBusy());
        QVERIFY(!m_window.state()->openThread()->blockedByMe());

        askToBlock();
        m_window.clickAt(QPointF(8, 8));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("confirmDialog")));
        askToBlock();
        click(QStringLiteral("confirmCancel"));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("confirmDialog")));
        QVERIFY(!m_window.state()->openThread()->blockedByMe());
        QVERIFY(!m_window.state()->blockActionBusy());

        askToBlock();
        click(QStringLiteral("confirmAccept"));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("confirmDialog")));
        QTRY_VERIFY(m_window.state()->openThread()->blockedByMe());
        QVERIFY(!m_window.state()->openThread()->canSendMessages());
        QTRY_VERIFY(!m_window.state()->blockActionBusy());

        // Unblocking asks nothing; in Arabic the question mirrors.
        m_window.state()->startToggleBlockActiveUser();
        QTRY_VERIFY(!m_window.state()->openThread()->blockedByMe() && !m_window.state()->blockActionBusy());
        QVERIFY(m_window.popupGone(QStringLiteral("confirmDialog")));
        switchUiLocale(AppLocale{QStringLiteral("ar"), QString()});
        askToBlock();
        QCOMPARE(m_window.textOf(QStringLiteral("confirmCancel")), translate(QStringLiteral("cancel")));
        shot(QStringLiteral("safety-block-confirmation-ar"));
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("confirmDialog")));
        QVERIFY(!m_window.state()->openThread()->blockedByMe());
    }

    // The reasons in pre-order, Tab through the four controls, the
    // description following the choice, a duplicate id choosing its first
    // entry, and the report that reaches the site.
    void reportDialog()
    {
        const QString name = m_window.state()->openThread()->name();
        askToReport();
        QCOMPARE(m_window.textOf(QStringLiteral("reportTitle")), QStringLiteral("Report ") + name);
        QObject *dialog = m_window.openPopup(QStringLiteral("reportDialog"));
        const QVariantList choices = dialog->property("choices").toList();
        QStringList labels;
        for (const QVariant &choice : choices)
            labels.append(choice.toMap().value(QStringLiteral("label")).toString());
        QCOMPARE(labels,
            (QStringList{"Impersonation", "Harassment", "  Threats", "    Against me", "    Against others",
                "  Insults", "Spam", "  Links", "Scam", "Something else", "Scam (again)"}));
        QCOMPARE(reasonIndex(), 0);
        QCOMPARE(m_window.textOf(QStringLiteral("reportDescription")), QStringLiteral("Pretends to be someone else."));

        tabsThrough({QStringLiteral("reportReason"), QStringLiteral("reportDetails"), QStringLiteral("reportCancel"),
            QStringLiteral("reportSubmit"), QStringLiteral("reportReason")});
        tabsThrough({QStringLiteral("reportReason"), QStringLiteral("reportSubmit"), QStringLiteral("reportCancel"),
                        QStringLiteral("reportDetails")},
            true);

        // The arrow keys on the list choose too.
        click(QStringLiteral("reportDetails"));
        m_window.key(Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(m_window.focused(QStringLiteral("reportReason")));
        m_window.key(Qt::Key_Down);
        QTRY_COMPARE(reasonIndex(), 1);
        QTRY_COMPARE(m_window.textOf(QStringLiteral("reportDescription")),
            QStringLiteral("Insults, threats or unwanted contact."));

        // "Scam (again)" shares Scam's id: choosing it selects Scam.
        pickReason(10);
        QTRY_COMPARE(reasonIndex(), 8);
        QTRY_COMPARE(
            m_window.textOf(QStringLiteral("reportDescription")), QStringLiteral("Asks for money or passwords."));
        QCOMPARE(m_window.item(QStringLiteral("reportReason"))->property("currentIndex").toInt(), 8);

        click(QStringLiteral("reportDetails"));
        QTRY_VERIFY(m_window.focused(QStringLiteral("reportDetails")));
        m_window.typeText(QStringLiteral("  asked for my card  "));
        shot(QStringLiteral("safety-report-dialog-en"));
        click(QStringLiteral("reportSubmit"));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("reportDialog")));
        QTRY_VERIFY(!m_window.state()->reportActionBusy());
        const QJsonArray reports = reportsMade();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first()[QStringLiteral("category")].toInt(), 6);
        QCOMPARE(reports.first()[QStringLiteral("user_id")].toVariant().toString(), kPeer);
        QCOMPARE(reports.first()[QStringLiteral("reason")].toString(), QStringLiteral("asked for my card"));

        // Escape (also from the details field), a click outside and cancel report nothing.
        askToReport();
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("reportDialog")));
        askToReport();
        click(QStringLiteral("reportDetails"));
        QTRY_VERIFY(m_window.focused(QStringLiteral("reportDetails")));
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("reportDialog")));
        askToReport();
        m_window.clickAt(QPointF(8, 8));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("reportDialog")));
        askToReport();
        click(QStringLiteral("reportCancel"));
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("reportDialog")));
        QTRY_VERIFY(!m_window.state()->reportActionBusy());
        QCOMPARE(reportsMade().size(), 1);

        switchUiLocale(AppLocale{QStringLiteral("ar"), QString()});
        askToReport();
        QCOMPARE(m_window.textOf(QStringLiteral("reportSubmit")), translate(QStringLiteral("submit_report")));
        pickReason(1);
        QTRY_COMPARE(m_window.textOf(QStringLiteral("reportDescription")),
            QStringLiteral("Insults, threats or unwanted contact."));
        shot(QStringLiteral("safety-report-dialog-ar"));
        m_window.key(Qt::Key_Escape);
        QTRY_VERIFY(m_window.popupGone(QStringLiteral("reportDialog")));
        QCOMPARE(reportsMade().size(), 1);
    }
};

PARLOHAUS_TEST_ALONE(SafetyDialogsViewTest)
#include "SafetyDialogsViewTest.moc"
