/*
 * Pins how authErrorText turns a failure into the words a sign-in form shows. A translation key
 * becomes its sentence, generic fallbacks become the connection text, and a specific server
 * message passes through as it is. The input may be a string, an exception object or an exception
 * pointer, and the same failure must read the same in whichever form it arrives.
 */
#include "auth/AuthErrorText.h"
#include "core/AppException.h"
#include "i18n/AppTranslations.h"
#include "support/TestSupport.h"

// The one rule for the error text of the sign-in forms.
class AuthErrorTextTest : public QObject
{
    Q_OBJECT

    const QString connection = QStringLiteral("We couldn’t connect. Check your connection and try again.");

private slots:
    // The expected texts are English, so the locale is fixed before the rows are compared.
    void initTestCase() { switchUiLocale(AppLocale{QStringLiteral("en"), QString()}); }

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("key") << "native_auth_google_cancelled"
                             << "Google sign-in was cancelled.";
        QTest::newRow("sign-in fallback") << "Unable to complete sign in right now." << connection;
        QTest::newRow("sign-up fallback") << "Unable to create your account right now." << connection;
        QTest::newRow("verify fallback") << "Unable to verify the two-factor code." << connection;
        QTest::newRow("unreadable answer") << "The server returned an invalid response." << connection;
        // Unlike the fallbacks above, this one is not swapped for the connection text.
        QTest::newRow("restore fallback unchanged") << "Unable to restore the saved session."
                                                    << "Unable to restore the saved session.";
        QTest::newRow("server message") << "Invalid username or password."
                                        << "Invalid username or password.";
    }
    void texts()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(authErrorText(text), shown);
        // Wrapping the text in an AppException must not change the outcome.
        QCOMPARE(authErrorText(AppException(text)), shown);
    }

    void errorsThatAreNotAppExceptions()
    {
        QCOMPARE(authErrorText(NetworkError(NetworkError::Kind::Timeout, QStringLiteral("timed out"))), connection);
        // A refused certificate is not a lost connection.
        const NetworkError refused(NetworkError::Kind::Tls, QStringLiteral("The site's certificate was refused: x"));
        QCOMPARE(authErrorText(refused), certificateErrorText());
        // Feeding the result back in returns it unchanged, so a text that was already mapped can
        // pass through twice.
        QCOMPARE(authErrorText(certificateErrorText()), certificateErrorText());
        QVERIFY(certificateErrorText() != connection);
        // The text of a foreign exception, here "boom", must not reach the form.
        QCOMPARE(authErrorText(std::make_exception_ptr(std::runtime_error("boom"))), connection);
        QCOMPARE(
            authErrorText(std::make_exception_ptr(AppException(QStringLiteral("Nope.")))), QStringLiteral("Nope."));
    }
};

PARLOHAUS_TEST(AuthErrorTextTest)
#include "AuthErrorTextTest.moc"
