/*
 * Exercises the conversion between JSON answers and the session types: reading the next step, the
 * user, the account flags and whole sessions, writing the stored form, and the AuthApi readers
 * that tell a session from a two-factor challenge. The row-driven tests keep their JSON as text
 * and parse it in the test, so a row can hold a missing key, a null or a value of the wrong type
 * just as an answer might. Everything runs in memory, without a server or a store.
 */
#include "auth/AuthSession.h"
#include "auth/AuthApi.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

namespace {

// Broken text or a list gives an empty object here, so a typo in a test's JSON shows up as missing
// keys and not as a parse error.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// The session readers and writers.
class AuthSessionTest : public QObject
{
    Q_OBJECT

private slots:
    void nextStep_data()
    {
        // The step sits in an object under "s" so that a row can also leave the key out.
        // value("s") is then undefined, which has to read as unknown just as null and a number do.
        QTest::addColumn<QString>("json");
        // The enum travels as an int, which QTest can store in a column and print on failure
        // without further registration.
        QTest::addColumn<int>("step");
        QTest::newRow("home") << R"({"s":"home"})" << int(AuthNextStep::home);
        QTest::newRow("two_factor") << R"({"s":"two_factor"})" << int(AuthNextStep::twoFactor);
        QTest::newRow("activation") << R"({"s":"activation"})" << int(AuthNextStep::activation);
        QTest::newRow("approval") << R"({"s":"approval"})" << int(AuthNextStep::approval);
        QTest::newRow("getting_started") << R"({"s":"getting_started"})" << int(AuthNextStep::gettingStarted);
        QTest::newRow("exact comparison") << R"({"s":"Home"})" << int(AuthNextStep::unknown);
        QTest::newRow("padded") << R"({"s":" home"})" << int(AuthNextStep::unknown);
        QTest::newRow("other") << R"({"s":"elsewhere"})" << int(AuthNextStep::unknown);
        QTest::newRow("number") << R"({"s":3})" << int(AuthNextStep::unknown);
        QTest::newRow("absent") << R"({})" << int(AuthNextStep::unknown);
        QTest::newRow("null") << R"({"s":null})" << int(AuthNextStep::unknown);
    }
    void nextStep()
    {
        QFETCH(QString, json);
        QFETCH(int, step);
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        QCOMPARE(int(parseAuthNextStep(object.value("s"))), step);
    }

    void user_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        // An invalid QVariant stands for no address, which keeps an absent optional apart from an
        // empty text.
        QTest::addColumn<QVariant>("email");
        QTest::newRow("texts") << R"({"user_id":"12","user_name":"ada","user_email":"a@x"})"
                               << "12"
                               << "ada" << QVariant("a@x");
        QTest::newRow("number id") << R"({"user_id":12,"user_name":"ada"})"
                                   << "12"
                                   << "ada" << QVariant();
        QTest::newRow("absent") << R"({})"
                                << ""
                                << "" << QVariant();
        QTest::newRow("null email") << R"({"user_id":"1","user_email":null})"
                                    << "1"
                                    << "" << QVariant();
        // 1.0 has to become "1" without a fraction, since ids are compared as text, and a numeric
        // name is turned into text as well.
        QTest::newRow("numeric name") << R"({"user_id":1.0,"user_name":7})"
                                      << "1"
                                      << "7" << QVariant();
    }
    void user()
    {
        QFETCH(QString, json);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QVariant, email);
        const AuthUser user = AuthUser::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(user.userId, id);
        QCOMPARE(user.userName, name);
        // Presence is compared first. QCOMPARE leaves the test on a mismatch, so the optional is
        // dereferenced below only when it holds a value.
        QCOMPARE(user.userEmail.has_value(), email.isValid());
        if (email.isValid())
            QCOMPARE(*user.userEmail, email.toString());
    }

    void accountFlagsNeedJsonTrue_data()
    {
        // Rows hold raw JSON source: "true" is the boolean, while the same word with escaped
        // quotes is a JSON text and must not set a flag.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("number 1") << "1" << false;
        QTest::newRow("text true") << "\"true\"" << false;
        QTest::newRow("text 1") << "\"1\"" << false;
        QTest::newRow("null") << "null" << false;
    }
    void accountFlagsNeedJsonTrue()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        // arg() replaces %1 wherever it occurs, so one value lands in all six flags. The row "1"
        // gives "activated":1, "approved":1 and so on, and a single flag that is read more loosely
        // fails the loop below.
        const QString json = QStringLiteral(
            R"({"activated":%1,"approved":%1,"started":%1,"activation_required":%1,"approval_required":%1,"getting_started_required":%1})")
                                 .arg(value);
        const AuthAccountState state = AuthAccountState::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        for (bool flag : {state.activated, state.approved, state.started, state.activationRequired,
                 state.approvalRequired, state.gettingStartedRequired})
            QCOMPARE(flag, expected);
    }

    void sessionNeedsUserAndState_data()
    {
        // Each row has a token, so the refusal comes from "user" or "auth_state" being absent or
        // not an object. An empty object is enough for "auth_state", as the session rows of
        // signInAnswer show.
        QTest::addColumn<QString>("json");
        QTest::newRow("no user") << R"({"token":"t","auth_state":{}})";
        QTest::newRow("no state") << R"({"token":"t","user":{}})";
        QTest::newRow("user text") << R"({"token":"t","user":"ada","auth_state":{}})";
        QTest::newRow("state list") << R"({"token":"t","user":{},"auth_state":[]})";
    }
    void sessionNeedsUserAndState()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(
            AuthFormatError, AuthSession::fromJson(QJsonDocument::fromJson(json.toUtf8()).object()));
    }

    void sessionRoundTrip()
    {
        // The two next_step values differ, home outside and approval inside auth_state, so a
        // reader that mixed them up would be caught. The numeric user_id shows that the id is
        // already text when it is written again.
        const AuthSession session = AuthSession::fromJson(parse(R"({
            "token": "tok-1", "next_step": "home",
            "user": {"user_id": 5, "user_name": "ada", "user_email": "ada@x", "user_picture": null},
            "auth_state": {"activated": true, "approved": false, "started": true, "activation_required": false,
                           "approval_required": true, "getting_started_required": false,
                           "activation_type": "email", "next_step": "approval"}})"));
        QCOMPARE(session.token, QStringLiteral("tok-1"));
        QCOMPARE(session.user.userId, QStringLiteral("5"));
        QVERIFY(!session.user.userPicture);
        QCOMPARE(session.authState.nextStep, AuthNextStep::approval);

        const QJsonObject written = session.toJson();
        // An absent picture is written as an explicit null. A key left out would give an undefined
        // value here, which does not equal null.
        QCOMPARE(written.value("user").toObject().value("user_picture"), QJsonValue(QJsonValue::Null));
        QCOMPARE(written.value("next_step").toString(), QStringLiteral("home"));
        QCOMPARE(written.value("auth_state").toObject().value("activation_type").toString(), QStringLiteral("email"));
        QCOMPARE(AuthSession::fromJson(written), session);
    }

    void everyStepSurvivesTheStoredForm()
    {
        for (AuthNextStep step : {AuthNextStep::home, AuthNextStep::twoFactor, AuthNextStep::activation,
                 AuthNextStep::approval, AuthNextStep::gettingStarted, AuthNextStep::unknown}) {
            // Apart from the steps the session keeps its defaults, so the writer must put out
            // "user" and "auth_state" as objects even when nothing in them was set; otherwise
            // fromJson would throw.
            AuthSession session;
            session.nextStep = step;
            session.authState.nextStep = step;
            QCOMPARE(AuthSession::fromJson(session.toJson()), session);
        }
    }

    void signInAnswer_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("challenge");
        QTest::addColumn<QString>("userId");
        QTest::newRow("challenge, numeric id")
            << R"({"2FA":true,"user_id":7,"method":"app","next_step":"two_factor","connecting_account":false})" << true
            << "7";
        QTest::newRow("challenge, text id") << R"({"2FA":true,"user_id":"7"})" << true << "7";
        // A challenge is accepted without an id, which then reads as empty text; the kind of
        // answer depends on "2FA" alone.
        QTest::newRow("challenge without id") << R"({"2FA":true})" << true << "";
        QTest::newRow("session") << R"({"token":"t","user":{"user_id":"3"},"auth_state":{}})" << false << "3";
        QTest::newRow("2FA false") << R"({"2FA":false,"token":"t","user":{"user_id":"4"},"auth_state":{}})" << false
                                   << "4";
    }
    void signInAnswer()
    {
        QFETCH(QString, json);
        QFETCH(bool, challenge);
        QFETCH(QString, userId);
        const SignInResult result = AuthApi::readSignIn(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(result.twoFactor().has_value(), challenge);
        QCOMPARE(result.session().has_value(), !challenge);
        // Dereferences only the side that the row expects, after the two checks above have shown
        // that it is there and the other is not.
        QCOMPARE(challenge ? result.twoFactor()->userId : result.session()->user.userId, userId);
    }

    void twoFactorAsTextIsASession()
    {
        // Only JSON true asks for a code; a text "2FA" is read as a session,
        // which fails without "user".
        QVERIFY_THROWS_EXCEPTION(AuthFormatError, AuthApi::readSignIn(parse(R"({"2FA":"true","user_id":7})")));
    }

    void authStateAnswer()
    {
        // This answer carries no token, so the caller passes in the one it holds and the reader
        // has to put it into the session.
        const AuthSession session = AuthApi::readAuthState(
            parse(R"({"user":{"user_id":"9","user_name":"b"},"auth_state":{"activated":true},"next_step":"home"})"),
            QStringLiteral("stored"));
        QCOMPARE(session.token, QStringLiteral("stored"));
        QCOMPARE(session.user.userName, QStringLiteral("b"));
        QVERIFY(session.authState.activated);
        QCOMPARE(session.nextStep, AuthNextStep::home);
        // The token passed in does not make up for a missing "auth_state": the answer is refused
        // as a whole.
        QVERIFY_THROWS_EXCEPTION(AuthFormatError, AuthApi::readAuthState(parse(R"({"user":{}})"), "t"));
    }
};

PARLOHAUS_TEST(AuthSessionTest)
#include "AuthSessionTest.moc"
