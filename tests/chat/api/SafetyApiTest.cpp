/*
 * Runs the chat client's blocked list, block, unblock, report and report category calls against a
 * live devserver. Two things are checked: what the client hands back, and what it really sent,
 * which the devserver logs and the tests read back over its control channel. Before each test the
 * devserver is reset, sessions for users 1001 and 1002 are fetched and the log is emptied, so
 * request counts and indices cover the running test alone. Failures are compared by the message
 * text of the AppException that a call throws.
 */
#include "chat/api/ChatApiClient.h"
#include "core/AppException.h"
#include "support/TestSupport.h"

#include <QJsonArray>

namespace {

// The safety requests the devserver saw since the last call.
QJsonArray takeSafetyRequests()
{
    // Reading also empties the log, so a test must keep the returned array if it wants to check
    // several things about the same requests.
    return DevServer::control(QStringLiteral("safety/requests"), QJsonObject{{"clear", true}})
        .value("requests")
        .toArray();
}

// Turns a thrown AppException into its message so it can be compared as a value. If nothing is
// thrown the marker text comes back, which matches no expected message;
// categoryAnswersOfTheWrongKindFail looks for its "<no" start. Other exception types are not
// caught here.
QString failureOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const AppException &error) {
        return error.message();
    }
    return QStringLiteral("<no AppException>");
}

// QJsonObject keeps its keys sorted, so the logged body cannot show the order in which they were
// sent. The devserver's separate "keys" list can, and the order checks rely on it.
QStringList keysOf(const QJsonValue &request)
{
    QStringList out;
    for (const QJsonValue &key : request["keys"].toArray())
        out.append(key.toString());
    return out;
}

// Flattens the category tree to "id|label" lines, so one list comparison covers ids, order and
// nesting, the last shown by the label's indent.
QStringList categoryLabels(const QList<ReportCategory> &categories)
{
    QStringList out;
    for (const ReportChoice &choice : flattenReportCategories(categories))
        out.append(QString::number(choice.category.id()) + '|' + choice.label);
    return out;
}

} // namespace

// The blocked list, blocking and reporting at the devserver.
class SafetyApiTest : public QObject
{
    Q_OBJECT

    QString ada;
    QString bruno;

private slots:
    void initTestCase()
    {
        // A QSKIP in initTestCase skips every test of the class, not just this function.
        if (!DevServer::installConfig())
            QSKIP("needs the devserver (PARLOHAUS_CONFIG)");
    }

    void init()
    {
        // The log is emptied last, so nothing that the reset or the session calls may leave there
        // can count as a request of the test.
        DevServer::control(QStringLiteral("reset"));
        ada = DevServer::sessionFor(QStringLiteral("1001"));
        bruno = DevServer::sessionFor(QStringLiteral("1002"));
        takeSafetyRequests();
    }

    void blockedListPagesByOffset()
    {
        ChatApiClient client;
        const BlockedUsersPage first = runTask(client.fetchBlockedUsers(std::nullopt, ada));
        QCOMPARE(first.items().size(), 20);
        // The next offset is where the following page starts: 20 rows were read from 0, so 20. The
        // remaining 3 of the 23 come on the second page, which has no next offset.
        QCOMPARE(first.nextOffset(), std::optional<qint64>(20));
        QVERIFY(first.hasMore());
        const BlockedUsersPage last = runTask(client.fetchBlockedUsers(first.nextOffset(), ada));
        QCOMPARE(last.items().size(), 3);
        QVERIFY(!last.hasMore());
        QCOMPARE(last.nextOffset(), std::nullopt);
        const QJsonArray requests = takeSafetyRequests();
        QCOMPARE(requests.size(), 2);
        // The first page carries no offset at all.
        QCOMPARE(requests[0]["query"].toObject(), QJsonObject());
        QCOMPARE(requests[1]["query"].toObject(), QJsonObject({{"offset", "20"}}));
        // Dmitri (the conversation pane's blocked peer) first; the others carry pictures.
        QCOMPARE(first.items()[0].userId(), QStringLiteral("1004"));
        QVERIFY(first.items()[1].picture().startsWith("https://"));
    }

    void blockAndUnblockSendTheTargetTwice()
    {
        ChatApiClient client;
        QVERIFY(!runTask(client.blockUser(ada, " 1002 ")).isEmpty());
        // This fetch has two uses: it shows that the new block went to the end of the list, and it
        // becomes request 1 in the log, which is why the loop below looks at 0 and 2 only.
        QCOMPARE(runTask(client.fetchBlockedUsers(std::optional<qint64>(20), ada)).items().last().userId(), "1002");
        QVERIFY(!runTask(client.unblockUser(ada, "1002")).isEmpty());
        const QJsonArray requests = takeSafetyRequests();
        QCOMPARE(requests.size(), 3);
        for (const int at : {0, 2}) {
            QCOMPARE(keysOf(requests[at]), (QStringList{"user_id", "target_user_id"}));
            // The id was given as " 1002 " but must go out trimmed and as a JSON number; the text
            // "1002" would not compare equal.
            QCOMPARE(requests[at]["body"].toObject(), QJsonObject({{"user_id", 1002}, {"target_user_id", 1002}}));
        }
        QCOMPARE(requests[0]["path"].toString(), "/user/block");
        QCOMPARE(requests[2]["path"].toString(), "/user/unblock");
    }

    void messagesAndRefusals()
    {
        ChatApiClient client;
        // No "message" in the answer: the fixed text; an empty one stays empty.
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/user/block"}, {"status", 200}, {"body", QJsonObject{{"status", "success"}}}});
        QCOMPARE(runTask(client.blockUser(ada, "1002")), "User blocked successfully");
        DevServer::control(QStringLiteral("next"),
            QJsonObject{{"match", "/user/unblock"}, {"status", 200},
                {"body", QJsonObject{{"status", "success"}, {"message", ""}}}});
        QCOMPARE(runTask(client.unblockUser(ada, "1002")), QString());
        // No answer is scripted from here on, so the devserver's own refusal has to reach the
        // caller as the exception's message.
        QCOMPARE(failureOf([&] { runTask(client.blockUser(ada, "9999")); }), "User not found.");
        QCOMPARE(failureOf([&] { runTask(client.blockUser(bruno, "1002")); }), "You cannot block yourself.");
    }

    void nothingSentForInvalidIds_data()
    {
        // Selects the call: 0 blocks, 1 unblocks, 2 reports with category 1 so that only the user
        // id is bad, 3 reports a good user id with category 0.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("block 0") << 0 << "0"
                                 << "Invalid user id.";
        QTest::newRow("block text") << 0 << "ada"
                                    << "Invalid user id.";
        QTest::newRow("unblock negative") << 1 << "-4"
                                          << "Invalid user id.";
        QTest::newRow("unblock blank") << 1 << "  "
                                       << "Invalid user id.";
        QTest::newRow("report user text") << 2 << "x1"
                                          << "Invalid report request.";
        QTest::newRow("report category 0") << 3 << "1002"
                                           << "Invalid report request.";
    }

    void nothingSentForInvalidIds()
    {
        QFETCH(int, operation);
        QFETCH(QString, id);
        QFETCH(QString, text);
        ChatApiClient client;
        const QString got = failureOf([&] {
            switch (operation) {
            case 0:
                runTask(client.blockUser(ada, id));
                break;
            case 1:
                runTask(client.unblockUser(ada, id));
                break;
            case 2:
                runTask(client.reportUser(1, "r", ada, id));
                break;
            case 3:
                runTask(client.reportUser(0, "r", ada, id));
                break;
            }
        });
        QCOMPARE(got, text);
        // The log was empty at the start of the row, so zero requests proves the id was refused
        // before anything was sent.
        QCOMPARE(takeSafetyRequests().size(), 0);
    }

    void reportKeysInOrderReasonOnlyWhenNotBlank()
    {
        ChatApiClient client;
        QVERIFY(!runTask(client.reportUser(4, "  spam links ", ada, " 1002")).isEmpty());
        // A reason made of blanks counts as none: the key is left out of the body instead of being
        // sent empty.
        runTask(client.reportUser(12, "   ", ada, "1003"));
        const QJsonArray requests = takeSafetyRequests();
        QCOMPARE(keysOf(requests[0]), (QStringList{"user_id", "category", "reason"}));
        QCOMPARE(requests[0]["body"].toObject(),
            QJsonObject({{"user_id", 1002}, {"category", 4}, {"reason", "spam links"}}));
        QCOMPARE(keysOf(requests[1]), (QStringList{"user_id", "category"}));
        const QJsonArray reports = DevServer::control(QStringLiteral("safety/reports")).value("reports").toArray();
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports[1]["category"].toInt(), 12);
    }

    // Each nesting level indents the label by two spaces, as in 1, 11, 111. Id 6 is expected
    // twice: repeated ids are kept, not merged.
    void categoriesFromTheFixture()
    {
        ChatApiClient client;
        // Orders 1, 2 (two, in server order), 3, none (0) first; dropped: blank names, id 0, a text id.
        QCOMPARE(categoryLabels(runTask(client.fetchReportCategories(ada))),
            (QStringList{"4|Impersonation", "1|Harassment", "11|  Threats", "111|    Against me",
                "112|    Against others", "12|  Insults", "2|Spam", "21|  Links", "6|Scam", "3|Something else",
                "6|Scam (again)"}));
    }

    void categoryAnswersOfTheWrongKindFail_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("sub_categories an object") << "sub_categories_object";
        QTest::newRow("items an object") << "items_object";
        QTest::newRow("data a list") << "data_list";
    }

    void categoryAnswersOfTheWrongKindFail()
    {
        QFETCH(QString, variant);
        DevServer::control(QStringLiteral("safety/report-categories"), QJsonObject{{"variant", variant}});
        ChatApiClient client;
        // Only the fact that an AppException was thrown is checked here, not its wording.
        QVERIFY(!failureOf([&] { runTask(client.fetchReportCategories(ada)); }).startsWith("<no"));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output must be included after it, as the
// next line does.
PARLOHAUS_TEST(SafetyApiTest)
#include "SafetyApiTest.moc"
