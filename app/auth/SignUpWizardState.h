#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

class AuthController;
class AuthScreenState;

// The sign-up wizard of the sign-in screen: three steps (account, profile,
// security), each validated before the next opens, ending in the session
// controller's sign-up. It follows the screen: leaving the wizard resets the
// step to the first; the fields, gender, terms and hidden flag stay.
class SignUpWizardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(AuthScreenState *screen READ screen WRITE setScreen NOTIFY changed)

    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY changed)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName NOTIFY changed)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString repeatPassword READ repeatPassword WRITE setRepeatPassword NOTIFY changed)
    Q_PROPERTY(QString gender READ gender WRITE setGender NOTIFY changed)
    Q_PROPERTY(bool passwordsHidden READ passwordsHidden NOTIFY changed)
    Q_PROPERTY(bool termsAccepted READ termsAccepted WRITE setTermsAccepted NOTIFY changed)

    Q_PROPERTY(QString usernameError READ usernameError NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString firstNameError READ firstNameError NOTIFY changed)
    Q_PROPERTY(QString lastNameError READ lastNameError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString repeatError READ repeatError NOTIFY changed)
    Q_PROPERTY(QString termsHint READ termsHint NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canProceed READ canProceed NOTIFY changed)
    Q_PROPERTY(QString backLabel READ backLabel NOTIFY changed)
    Q_PROPERTY(QString nextLabel READ nextLabel NOTIFY changed)
    Q_PROPERTY(QStringList stepLabels READ stepLabels NOTIFY changed)
    // Per step: {"label", "current", "done"}.
    Q_PROPERTY(QVariantList stepChips READ stepChips NOTIFY changed)
    Q_PROPERTY(int nameColumnsMinWidth MEMBER nameColumnsMinWidth CONSTANT)
    Q_PROPERTY(QVariantList genderOptions READ genderOptions NOTIFY changed)

public:
    // Side by side from this width of the profile step, else stacked.
    static constexpr int nameColumnsMinWidth = 520;

    explicit SignUpWizardState(QObject *parent = nullptr);
    ~SignUpWizardState() override;

    AuthScreenState *screen() const { return m_screen; }
    void setScreen(AuthScreenState *screen);

    int step() const { return m_step; }
    QString username() const { return m_username; }
    void setUsername(const QString &text) { setText(m_username, text); }
    QString email() const { return m_email; }
    void setEmail(const QString &text) { setText(m_email, text); }
    QString firstName() const { return m_firstName; }
    void setFirstName(const QString &text) { setText(m_firstName, text); }
    QString lastName() const { return m_lastName; }
    void setLastName(const QString &text) { setText(m_lastName, text); }
    QString phone() const { return m_phone; }
    void setPhone(const QString &text) { setText(m_phone, text); }
    QString password() const { return m_password; }
    void setPassword(const QString &text) { setText(m_password, text); }
    QString repeatPassword() const { return m_repeatPassword; }
    void setRepeatPassword(const QString &text) { setText(m_repeatPassword, text); }
    QString gender() const { return m_gender; }
    // "1" (male) or "2" (female); anything else is ignored.
    void setGender(const QString &value);
    bool passwordsHidden() const { return m_passwordsHidden; }
    bool termsAccepted() const { return m_termsAccepted; }
    // Also clears the terms message of the error box.
    void setTermsAccepted(bool accepted);

    QString usernameError() const;
    QString emailError() const;
    QString firstNameError() const;
    QString lastNameError() const;
    QString passwordError() const;
    QString repeatError() const;
    QString termsHint() const;
    // The controller's error, else the wizard's own.
    QString errorText() const;

    bool busy() const;
    bool canProceed() const { return m_step < 2 || m_termsAccepted; }
    QString backLabel() const;
    QString nextLabel() const;
    QStringList stepLabels() const;
    QVariantList stepChips() const;
    QVariantList genderOptions() const;

    // The back action: the previous step, or the sign-in panel from the first.
    Q_INVOKABLE void previous();
    // Validates the step on show and opens the next one.
    Q_INVOKABLE void nextStep();
    // Validates the last step, checks the terms and signs up.
    Q_INVOKABLE void submitSignUp();
    // The next button and Enter in a step's last field.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void togglePasswordsHidden();
    // The member edited a field ("username", "email", "firstName", "lastName", "phone", "password", "repeatPassword"):
    // its new text, and from now on it validates on its own.
    Q_INVOKABLE void edit(const QString &field, const QString &text);

signals:
    void changed();
    // The sign-up succeeded; the platform may save the credentials.
    void credentialsAccepted(bool save);

private:
    void setText(QString &field, const QString &text);
    QString *textField(const QString &field);
    void onScreenChanged();
    bool shows(const QString &field, int fieldStep) const;
    bool stepValid(int step) const;
    AuthController *controller() const;

    QPointer<AuthScreenState> m_screen;
    bool m_inWizard = false;
    int m_step = 0;
    QString m_username;
    QString m_email;
    QString m_firstName;
    QString m_lastName;
    QString m_phone;
    QString m_password;
    QString m_repeatPassword;
    QString m_gender = QStringLiteral("1");
    bool m_passwordsHidden = true;
    bool m_termsAccepted = false;
    // A translation key shown in the error box while the controller has none.
    std::optional<QString> m_localError;
    std::array<bool, 3> m_validated{};
    QStringList m_touched;
};
