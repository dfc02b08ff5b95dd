/*
 * Checks how server answers become blocked-user pages and report categories, and how those lists
 * are merged or flattened for display. Each test feeds JSON through the models' own readers and
 * compares the result as plain strings, which makes order, ids and spacing visible in one
 * comparison. The two areas treat malformed data differently: a blocked page with items of the
 * wrong kind is simply empty, while report categories throw JsonTypeError.
 */
#include "chat/model/SafetyModels.h"
#include "chat/ChatTestSupport.h"
#include "chat/model/JsonRead.h"
#include "support/TestSupport.h"

using ChatTest::parse;

namespace {

// "-" stands for a missing offset, so it cannot be confused with an offset of 0.
QString optText(std::optional<qint64> value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

// Goes through fromJson, so the merge test works on users built the same way as those of a server
// page.
BlockedUser user(const QString &id, const QString &name)
{
    return BlockedUser::fromJson(QJsonObject{{"user_id", id}, {"display_name", name}});
}

// One "id:name" string per user, so a comparison covers order, identity and which copy of a
// repeated user survived.
QStringList rows(const QList<BlockedUser> &list)
{
    QStringList out;
    for (const BlockedUser &u : list)
        out.append(u.userId() + ':' + u.displayName());
    return out;
}

// One "id|label" string per choice. The label includes the indent, so "11|  A1" also shows the
// depth.
QStringList labels(const QList<ReportChoice> &choices)
{
    QStringList out;
    for (const ReportChoice &c : choices)
        out.append(QString::number(c.category.id()) + '|' + c.label);
    return out;
}

} // namespace

// The blocked list and the report reasons.
class SafetyModelsTest : public QObject
{
    Q_OBJECT

private slots:
    void blockedPage_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("nextOffset");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<QStringList>("ids");
        // Without has_more, a readable offset decides: 20 is there, so more rows are expected.
        QTest::newRow("offset as text, no has_more")
            << QByteArray("{'items':[{'user_id':7}],'next_offset':'20'}") << "20" << true << QStringList{"7"};
        // 'soon' is not a number and leaves no offset, and the explicit false stands.
        QTest::newRow("offset not a number, has_more false")
            << QByteArray("{'items':[],'next_offset':'soon','has_more':false}") << "-" << false << QStringList{};
        // An explicit true stands on its own, even with no offset to continue from.
        QTest::newRow("has_more without offset")
            << QByteArray("{'has_more':true,'next_offset':null}") << "-" << true << QStringList{};
        QTest::newRow("has_more as text yes") << QByteArray("{'has_more':' YeS '}") << "-" << true << QStringList{};
        QTest::newRow("has_more as text 1") << QByteArray("{'has_more':'1'}") << "-" << true << QStringList{};
        // 'on' is not among the accepted words, the same rule as for the loose boolean reader.
        QTest::newRow("has_more as text on") << QByteArray("{'has_more':'on'}") << "-" << false << QStringList{};
        QTest::newRow("items an object") << QByteArray("{'items':{'user_id':1}}") << "-" << false << QStringList{};
        // Of the five entries just the two objects survive. The id ' 9 ' keeps its spaces while
        // the number 2 becomes the text "2".
        QTest::newRow("non-objects skipped, order kept, ids untrimmed")
            << QByteArray("{'items':[3,'x',{'user_id':' 9 '},null,{'user_id':2}],'next_offset':40}") << "40" << true
            << QStringList{" 9 ", "2"};
    }

    void blockedPage()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, nextOffset);
        QFETCH(bool, hasMore);
        QFETCH(QStringList, ids);
        const BlockedUsersPage page = BlockedUsersPage::fromJson(parse(data));
        QCOMPARE(optText(page.nextOffset()), nextOffset);
        QCOMPARE(page.hasMore(), hasMore);
        QStringList got;
        for (const BlockedUser &u : page.items())
            got.append(u.userId());
        QCOMPARE(got, ids);
    }

    void blockedNames_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("label");
        // The two forms differ in trimming: displayName() keeps the spaces of a non-blank display
        // name, displayLabel() drops them.
        QTest::newRow("display name used untrimmed")
            << QByteArray("{'display_name':' Ada L ','user_firstname':'X','user_name':'ada'}") << " Ada L "
            << "Ada L";
        QTest::newRow("blank display name, first name only")
            << QByteArray("{'display_name':'   ','user_firstname':'Ana','user_name':'ana'}") << "Ana"
            << "Ana";
        // ' Bo ' and 'Li' are joined with a space before the ends are trimmed, so the space inside
        // ' Bo ' remains and two spaces stand between the names.
        QTest::newRow("first and last") << QByteArray("{'user_firstname':' Bo ','user_lastname':'Li'}") << "Bo  Li"
                                        << "Bo  Li";
        // The user name is a fallback of the label alone; displayName() stays empty, and the label
        // takes ' cy ' as it is.
        QTest::newRow("no names: user name") << QByteArray("{'user_name':' cy '}") << ""
                                             << " cy ";
        QTest::newRow("nothing: unknown") << QByteArray("{'user_name':'  '}") << ""
                                          << "Unknown user";
        QTest::newRow("numbers in text form") << QByteArray("{'display_name':12}") << "12"
                                              << "12";
    }

    void blockedNames()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, displayName);
        QFETCH(QString, label);
        const BlockedUser u = BlockedUser::fromJson(parse(json));
        QCOMPARE(u.displayName(), displayName);
        QCOMPARE(u.displayLabel(), label);
    }

    void blockedPicture()
    {
        QCOMPARE(BlockedUser::fromJson(parse("{'user_picture':'https://cdn.test/a.png'}")).picture(),
            "https://cdn.test/a.png");
        // An address with a scheme that is not allowed reads as no picture, and the user is still
        // built.
        QCOMPARE(BlockedUser::fromJson(parse("{'user_picture':'file:///etc/passwd'}")).picture(), QString());
    }

    void merge()
    {
        const QList<BlockedUser> list{user("1", "A"), user("2", "B")};
        // A repeated id replaces its row in place; duplicates in the page collapse onto their first position.
        const QList<BlockedUser> merged
            = mergeBlockedUsers(list, {user("3", "C"), user("1", "A2"), user("4", "D"), user("3", "C2")});
        // Traced: 1 is replaced where it stood, 2 is untouched, 3 and 4 are appended, and the
        // later "C2" overwrites "C" in third place instead of adding a fifth row.
        QCOMPARE(rows(merged), (QStringList{"1:A2", "2:B", "3:C2", "4:D"}));
        QCOMPARE(rows(mergeBlockedUsers({}, {user("5", "E"), user("5", "E2")})), QStringList{"5:E2"});
    }

    void categories_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("flat");
        // The order 'x' is not a number and sorts before 1, giving 5, 1, 4, 3, with 1 ahead of 4
        // because ties keep server order. Children are not sorted: 12 with order 9 stays before 11
        // with order 1. Each level adds two spaces in front of the trimmed name.
        QTest::newRow("stable sort by order, children in server order, pre-order with indents")
            << QByteArray("{'items':["
                          "{'category_id':3,'category_name':'C','category_order':2},"
                          "{'category_id':1,'category_name':'A','category_order':1,'sub_categories':["
                          "{'category_id':12,'category_name':' B ','category_order':9,'sub_categories':["
                          "{'category_id':121,'category_name':'B1'}]},"
                          "{'category_id':11,'category_name':'A1','category_order':1}]},"
                          "{'category_id':4,'category_name':'D','category_order':1},"
                          "{'category_id':5,'category_name':'Z','category_order':'x'}]}")
            << QStringList{"5|Z", "1|A", "12|  B", "121|    B1", "11|  A1", "4|D", "3|C"};
        // A category needs a positive id and a name that is not blank. Dropping one drops its
        // children too, so 9 and 8 vanish although they are valid themselves; under 2, only 21
        // passes.
        QTest::newRow("keep rule at every level drops subtrees")
            << QByteArray("{'items':[{'category_id':0,'category_name':'zero','sub_categories':[{'id':9,'name':'n'}]},"
                          "{'category_id':'7','category_name':'  ','sub_categories':[{'id':8,'name':'kid'}]},"
                          "{'category_id':'abc','category_name':'text id'},"
                          "{'id':2,'name':'old keys','description':'d','sub_categories':['x',5,"
                          "{'category_id':-1,'category_name':'neg'},{'id':21,'name':'ok'}]}]}")
            << QStringList{"2|old keys", "21|  ok"};
        // The fallback works per field: the null category_id gives way to id 6, while
        // category_name is usable and wins over name.
        QTest::newRow("category keys win over old keys; null falls back")
            << QByteArray("{'items':[{'category_id':null,'id':6,'category_name':'New','name':'Old'}]}")
            << QStringList{"6|New"};
        QTest::newRow("duplicate ids both listed")
            << QByteArray("{'items':[{'id':1,'name':'One'},{'id':1,'name':'Again'}]}")
            << QStringList{"1|One", "1|Again"};
        QTest::newRow("no items") << QByteArray("{'items':null}") << QStringList{};
    }

    void categories()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, flat);
        QCOMPARE(labels(flattenReportCategories(ReportCategory::listFromData(parse(data)))), flat);
    }

    void categoriesOfWrongKind_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("data a list") << QByteArray("{'data':[]}");
        QTest::newRow("items an object") << QByteArray("{'data':{'items':{}}}");
        // The wrong kind sits two levels down, so the error has to come up through the recursion
        // instead of costing just that branch.
        QTest::newRow("nested sub_categories an object")
            << QByteArray("{'data':{'items':[{'id':1,'name':'a','sub_categories':[{'id':2,'name':'b',"
                          "'sub_categories':{}}]}]}}");
    }

    void categoriesOfWrongKind()
    {
        QFETCH(QByteArray, answer);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, ReportCategory::listFromData(parse(answer).value("data")));
    }

    void categoryFields()
    {
        const ReportCategory d = ReportCategory::fromJson(
            parse("{'category_id':'5','category_name':'N','category_description':' why ','category_order':'3'}"));
        // Ids and orders sent as text are read as numbers, while the description keeps its spaces.
        QCOMPARE(d.id(), 5);
        QCOMPARE(d.description(), " why ");
        QCOMPARE(d.order(), 3);
        // Null data is an empty list, not an error; the throwing cases above all have a value of
        // the wrong kind.
        QCOMPARE(ReportCategory::listFromData(QJsonValue()).size(), 0);
    }
};

PARLOHAUS_TEST(SafetyModelsTest)
#include "SafetyModelsTest.moc"
