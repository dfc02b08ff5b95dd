/*
 * Checks how account JSON is turned into values: single flags, one account's names and fields, and
 * the whole answer with its list and switches. Each case is short JSON text that parse() turns
 * into an object, which then goes through the same static readers the application code offers.
 * Data-driven slots take their rows from the matching _data slot. The last slot covers answers of
 * the wrong shape, where the kind of exception matters as much as the failure. No state is shared
 * between slots.
 */
#include "auth/ConnectedAccounts.h"
#include "auth/AuthApi.h"
#include "auth/ConnectedAccountListModel.h"
#include "core/AppException.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

namespace {

// JSON written with single quotes, for readability.
QJsonObject parse(QString json)
{
    // Every apostrophe becomes a double quote, so a test value can't contain one itself. Malformed
    // text raises no error here: it gives an empty object, which a test could mistake for an
    // answer with no fields.
    return QJsonDocument::fromJson(json.replace(QLatin1Char('\''), QLatin1Char('"')).toUtf8()).object();
}

// Goes through the production reader, so the tests see an account just as it would be built from
// an answer.
ConnectedAccount account(const QString &json)
{
    return ConnectedAccount::fromJson(parse(json));
}

} // namespace

// The connected-accounts readers: flags, accounts, answers.
class ConnectedAccountsTest : public QObject
{
    Q_OBJECT

private slots:
    void flags_data()
    {
        // The value is raw JSON text, so quoting decides the type: 1 arrives as a number, while
        // '1' arrives as a string.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("number 1") << "1" << true;
        QTest::newRow("text 1") << "'1'" << true;
        QTest::newRow("yes") << "'yes'" << true;
        QTest::newRow("padded TRUE") << "' TRUE '" << true;
        QTest::newRow("true") << "true" << true;
        // Numbers count as true when they are not zero, even negative ones. Text is stricter: the
        // row "text 2" below expects false for the same digit in quotes.
        QTest::newRow("number 2") << "2" << true;
        QTest::newRow("negative") << "-1" << true;
        QTest::newRow("number 0") << "0" << false;
        QTest::newRow("text 0") << "'0'" << false;
        QTest::newRow("no") << "'no'" << false;
        QTest::newRow("on") << "'on'" << false;
        QTest::newRow("text 2") << "'2'" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("null") << "null" << false;
        // The empty value is a marker for flags(), which then leaves the key out altogether
        // instead of building broken JSON.
        QTest::newRow("absent") << "" << false;
    }
    void flags()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        // For the row "text 1" this builds {'f':'1'}, which parse() reads as the string 1. An
        // absent key makes json.value() return an undefined value, a different input from the
        // explicit null row.
        const QJsonObject json = value.isEmpty() ? QJsonObject() : parse(QString::fromUtf8("{'f':%1}").arg(value));
        QCOMPARE(parseAccountFlag(json.value(QLatin1String("f"))), expected);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("label");
        // displayName() keeps the surrounding spaces and displayLabel() trims them. The first name
        // X is ignored because the display name isn't blank.
        QTest::newRow("display name kept untrimmed")
            << "{'display_name':' Ada L ','user_firstname':'X','user_name':'ada'}"
            << " Ada L "
            << "Ada L";
        // A display name of spaces only counts as missing, so the first and last names are joined
        // with one space.
        QTest::newRow("blank display name: first and last")
            << "{'display_name':'  ','user_firstname':'Ada','user_lastname':'Lindqvist','user_name':'ada'}"
            << "Ada Lindqvist"
            << "Ada Lindqvist";
        QTest::newRow("first name only") << "{'user_firstname':' Ada','user_name':'ada'}"
                                         << "Ada"
                                         << "Ada";
        // The user name serves only as a label: displayName() stays empty, and the label keeps the
        // spaces around ada.
        QTest::newRow("no names: the user name as stored") << "{'display_name':'','user_name':' ada '}"
                                                           << ""
                                                           << " ada ";
        // A user name of spaces only doesn't count as a name, so the label falls through to the
        // fixed text.
        QTest::newRow("nothing") << "{'user_name':'   '}"
                                 << ""
                                 << "Unknown user";
    }
    void labels()
    {
        QFETCH(QString, json);
        QFETCH(QString, displayName);
        QFETCH(QString, label);
        const ConnectedAccount a = account(json);
        QCOMPARE(a.displayName(), displayName);
        QCOMPARE(a.displayLabel(), label);
    }

    void accountFields()
    {
        // Mixes the flag spellings in one account to show that each field is read by the flag
        // rules: 'on' is not a true value, so revokeAvailable() is false, while the number 2 makes
        // removable() true.
        const ConnectedAccount a
            = account(QString::fromUtf8("{'user_id':1003,'user_name':'chiara','picture':'https://x/p.jpg',"
                                        "'is_current':1,'is_master':'no','switchable':'yes','removable':2,"
                                        "'revoke_available':'on','user_email':null,'url':'https://x/c'}"));
        QCOMPARE(a.userId(), QStringLiteral("1003"));
        QCOMPARE(a.picture(), QStringLiteral("https://x/p.jpg"));
        QVERIFY(a.isCurrent() && !a.isMaster() && a.switchable() && a.removable() && !a.revokeAvailable());
        // A null e-mail gives an empty optional. The second account sends an empty string and must
        // get an optional that holds an empty string, so the two cases stay distinct.
        QVERIFY(!a.email());
        // "user_picture" wins over "picture"; an e-mail that is sent is kept.
        const ConnectedAccount b = account(
            QString::fromUtf8("{'user_picture':'https://x/u.jpg','picture':'https://x/p.jpg','user_email':''}"));
        QCOMPARE(b.picture(), QStringLiteral("https://x/u.jpg"));
        QCOMPARE(b.email(), std::optional<QString>(QString()));
    }

    void subtitles_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("user name") << "{'user_name':'ada','user_email':'a@x'}"
                                   << "@ada";
        QTest::newRow("e-mail") << "{'user_name':' ','user_email':'a@x'}"
                                << "a@x";
        QTest::newRow("neither") << "{'user_name':''}"
                                 << "Connected account";
    }
    void subtitles()
    {
        QFETCH(QString, json);
        QFETCH(QString, subtitle);
        QCOMPARE(ConnectedAccountListModel::subtitleFor(account(json)), subtitle);
    }

    void answers_data()
    {
        QTest::addColumn<QString>("envelope");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("switchEnabled");
        QTest::addColumn<bool>("canAdd");
        // Only the two objects in this list are accounts. The text, number, null and nested list
        // are skipped without failing the answer, and the ids 1001 and 1003 come out as text in
        // their original order.
        const QString items = QString::fromUtf8("'items':[{'user_id':1001},'x',7,null,[],{'user_id':'1003'}]");
        // The outer list with id 9 is a decoy: once accounts is an object, both the items and the
        // switches are read from it.
        QTest::newRow("nested under accounts")
            << QString::fromUtf8("{'data':{'accounts':{%1,'switch_accounts_enabled':1,'can_add_account':'1'},"
                                 "'items':[{'user_id':'9'}]}}")
                   .arg(items)
            << QStringList{"1001", "1003"} << true << true;
        QTest::newRow("flat in data") << QString::fromUtf8(
            "{'data':{%1,'switch_accounts_enabled':true,'can_add_account':0,"
            "'links':{'settings':1},'current_user_id':1001,'master_user_id':1001,"
            "'is_master_account':'yes'}}")
                                             .arg(items)
                                      << QStringList{"1001", "1003"} << true << false;
        // A list under accounts can't hold the fields, so reading falls back to data and finds id
        // 5. Both switches are absent there and read as false.
        QTest::newRow("accounts not an object: data itself")
            << QString::fromUtf8("{'data':{'accounts':[1],'items':[{'user_id':'5'}]}}") << QStringList{"5"} << false
            << false;
        QTest::newRow("items missing") << QString::fromUtf8("{'data':{'switch_accounts_enabled':'yes'}}")
                                       << QStringList() << true << false;
        QTest::newRow("items not a list")
            << QString::fromUtf8("{'data':{'items':{'user_id':'1'}}}") << QStringList() << false << false;
    }
    void answers()
    {
        QFETCH(QString, envelope);
        QFETCH(QStringList, ids);
        QFETCH(bool, switchEnabled);
        QFETCH(bool, canAdd);
        const QJsonObject json = parse(envelope);
        // Catches a typing slip in a row, which would otherwise reach the reader as an empty
        // object and fail for a misleading reason.
        QVERIFY2(!json.isEmpty(), qPrintable(envelope));
        const ConnectedAccounts read = AuthApi::parseConnectedAccounts(json);
        QStringList got;
        for (const ConnectedAccount &a : read.accounts())
            got.append(a.userId());
        QCOMPARE(got, ids);
        QCOMPARE(read.isEmpty(), ids.isEmpty());
        QCOMPARE(read.switchAccountsEnabled(), switchEnabled);
        QCOMPARE(read.canAddAccount(), canAdd);
    }

    // The wrong shapes fail so that the controller shows its own text, except
    // a switch without a session, which has its own message.
    void wrongShapes()
    {
        // Here data is text, a list or absent. Both readers need an object there and reject all
        // three.
        for (const char *envelope : {"{'data':'text'}", "{'data':[]}", "{}"}) {
            QVERIFY_THROWS_EXCEPTION(AuthFormatError, AuthApi::parseConnectedAccounts(parse(envelope)));
            QVERIFY_THROWS_EXCEPTION(AuthFormatError, AuthApi::readSwitchedSession(parse(envelope)));
        }
        // Now data is an object, but session is absent or is text. That counts as no session
        // returned, so the message is compared too.
        for (const char *envelope : {"{'data':{}}", "{'data':{'session':'t'}}"}) {
            try {
                AuthApi::readSwitchedSession(parse(envelope));
                QFAIL("no AppException");
            } catch (const AppException &error) {
                QCOMPARE(error.message(), QStringLiteral("The switched account session was not returned."));
            }
        }
        // An empty session object is present but unusable, so it is a format error and not the
        // missing-session message.
        QVERIFY_THROWS_EXCEPTION(AuthFormatError, AuthApi::readSwitchedSession(parse("{'data':{'session':{}}}")));
        const AuthSession session = AuthApi::readSwitchedSession(
            parse("{'data':{'session':{'token':'t2','user':{'user_id':1003},'auth_state':{},'next_step':'home'}}}"));
        QCOMPARE(session.token, QStringLiteral("t2"));
        QCOMPARE(session.user.userId, QStringLiteral("1003"));
    }
};

PARLOHAUS_TEST(ConnectedAccountsTest)
#include "ConnectedAccountsTest.moc"
