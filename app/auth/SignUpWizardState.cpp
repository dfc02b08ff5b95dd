/*
 * Holds what the user types in a three-step sign-up and decides when each step may open, ending in
 * a detached sign-up task on the screen's controller. State changes are announced through one
 * changed signal, on which QML reads the derived texts, errors and labels again. Errors are
 * computed on demand from the field texts; m_validated and m_touched only decide whether they are
 * shown. Most actions return at once while the controller is busy, so a running request is not
 * disturbed by moving between steps.
 */
#include "auth/SignUpWizardState.h"

#include "auth/AuthController.h"
#include "auth/AuthErrorText.h"
#include "auth/AuthFieldRules.h"
#include "auth/AuthScreenState.h"
#include "core/DetachedTask.h"
#include "i18n/AppTranslations.h"
#include "i18n/I18n.h"

#include <QVariantMap>

SignUpWizardState::SignUpWizardState(QObject *parent) : QObject(parent)
{
    // Labels and errors are translated when read, so a language switch only has to announce a
    // change for QML to fetch them again.
    connect(I18n::instance(), &I18n::languageChanged, this, &SignUpWizardState::changed);
}

SignUpWizardState::~SignUpWizardState() = default;

void SignUpWizardState::setScreen(AuthScreenState *screen)
{
    if (m_screen == screen)
        return;
    // The old screen must stop reporting here, or its later changes would still drive this wizard.
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (m_screen)
        connect(m_screen, &AuthScreenState::changed, this, &SignUpWizardState::onScreenChanged);
    // Takes over the new screen's current panel at once instead of waiting for its next change.
    onScreenChanged();
}

// Runs on every change of the screen, not only when the panel switches. With the panel on sign-up
// both before and now, the step is left alone, so a change at step 1 keeps step 1.
void SignUpWizardState::onScreenChanged()
{
    // Entering or outside the wizard: it starts at the first step with no
    // message of its own.
    const bool inWizard = m_screen && m_screen->panelMode() == AuthScreenState::PanelMode::signUp;
    if (!inWizard || !m_inWizard) {
        m_step = 0;
        m_localError.reset();
    }
    // Stored after the test above, which needs the previous value to recognise the moment of
    // entry.
    m_inWizard = inWizard;
    emit changed();
}

// Null without a screen, so callers check the result before use.
AuthController *SignUpWizardState::controller() const
{
    return m_screen ? m_screen->controller() : nullptr;
}

// Plain property write: it does not mark the field as touched, so it brings up no error by itself.
// Equal text is dropped, which keeps two-way bindings from signalling in circles.
void SignUpWizardState::setText(QString &field, const QString &text)
{
    if (field == text)
        return;
    field = text;
    emit changed();
}

void SignUpWizardState::setGender(const QString &value)
{
    if (busy() || (value != QLatin1String("1") && value != QLatin1String("2")) || value == m_gender)
        return;
    m_gender = value;
    emit changed();
}

void SignUpWizardState::setTermsAccepted(bool accepted)
{
    if (busy())
        return;
    m_termsAccepted = accepted;
    // The only local message is the one about the terms, so any change of the box makes it
    // outdated.
    m_localError.reset();
    emit changed();
}

void SignUpWizardState::togglePasswordsHidden()
{
    if (busy())
        return;
    m_passwordsHidden = !m_passwordsHidden;
    emit changed();
}

// The edit path for typed input. Unlike setText it also passes m_touched, which lets the field
// show its error before its step has been validated.
void SignUpWizardState::edit(const QString &field, const QString &text)
{
    if (AuthFieldRules::applyEdit(textField(field), &m_touched, field, text))
        emit changed();
}

// Returns the address of the member so that applyEdit can write through it; null for a name not
// listed. The names must match those given to shows(), because m_touched is searched by the same
// strings.
QString *SignUpWizardState::textField(const QString &field)
{
    if (field == QLatin1String("username"))
        return &m_username;
    if (field == QLatin1String("email"))
        return &m_email;
    if (field == QLatin1String("firstName"))
        return &m_firstName;
    if (field == QLatin1String("lastName"))
        return &m_lastName;
    if (field == QLatin1String("phone"))
        return &m_phone;
    if (field == QLatin1String("password"))
        return &m_password;
    if (field == QLatin1String("repeatPassword"))
        return &m_repeatPassword;
    return nullptr;
}

// An untouched field stays without an error until its step has been validated. fieldStep indexes
// m_validated and must be 0 to 2.
bool SignUpWizardState::shows(const QString &field, int fieldStep) const
{
    return m_validated[fieldStep] || m_touched.contains(field);
}

QString SignUpWizardState::usernameError() const
{
    return shows(QStringLiteral("username"), 0) ? AuthFieldRules::username(m_username) : QString();
}

QString SignUpWizardState::emailError() const
{
    return shows(QStringLiteral("email"), 0) ? AuthFieldRules::email(m_email) : QString();
}

QString SignUpWizardState::firstNameError() const
{
    return shows(QStringLiteral("firstName"), 1) ? AuthFieldRules::name(m_firstName) : QString();
}

QString SignUpWizardState::lastNameError() const
{
    return shows(QStringLiteral("lastName"), 1) ? AuthFieldRules::name(m_lastName) : QString();
}

QString SignUpWizardState::passwordError() const
{
    return shows(QStringLiteral("password"), 2) ? AuthFieldRules::newPassword(m_password) : QString();
}

QString SignUpWizardState::repeatError() const
{
    // Compared with the current password, so editing the password alone can also change this
    // error.
    return shows(QStringLiteral("repeatPassword"), 2) ? AuthFieldRules::repeatedPassword(m_repeatPassword, m_password)
                                                      : QString();
}

QString SignUpWizardState::termsHint() const
{
    return m_termsAccepted ? QString() : translate(QStringLiteral("terms_agreement_required"));
}

// The controller's error takes precedence. m_localError holds a translation key rather than text,
// so the message follows the language.
QString SignUpWizardState::errorText() const
{
    const AuthController *auth = controller();
    if (auth && auth->errorMessage())
        return authErrorText(*auth->errorMessage());
    if (m_localError)
        return translate(*m_localError);
    return QString();
}

bool SignUpWizardState::busy() const
{
    const AuthController *auth = controller();
    return auth && auth->busy();
}

QString SignUpWizardState::backLabel() const
{
    return translate(m_step == 0 ? QStringLiteral("back_to_sign_in") : QStringLiteral("back"));
}

QString SignUpWizardState::nextLabel() const
{
    return translate(m_step == 2 ? QStringLiteral("sign_up") : QStringLiteral("continue_action"));
}

QStringList SignUpWizardState::stepLabels() const
{
    return {translate(QStringLiteral("sign_up_account")), translate(QStringLiteral("sign_up_profile")),
        translate(QStringLiteral("sign_up_secure"))};
}

QVariantList SignUpWizardState::stepChips() const
{
    // At step 1 the first chip is done, the second is current and the third is neither.
    QVariantList chips;
    const QStringList labels = stepLabels();
    for (int i = 0; i < labels.size(); ++i) {
        chips.append(QVariantMap{{QStringLiteral("label"), labels[i]}, {QStringLiteral("current"), i == m_step},
            {QStringLiteral("done"), i < m_step}});
    }
    return chips;
}

QVariantList SignUpWizardState::genderOptions() const
{
    // The values must stay the two that setGender accepts; another value here would be ignored
    // when chosen.
    return {
        QVariantMap{{QStringLiteral("value"), QStringLiteral("1")}, {QStringLiteral("label"), translate("male")}},
        QVariantMap{{QStringLiteral("value"), QStringLiteral("2")}, {QStringLiteral("label"), translate("female")}},
    };
}

// Judges the texts themselves, whether or not their errors are on show. The phone is not checked
// in any step, and the terms are left to submitSignUp.
bool SignUpWizardState::stepValid(int step) const
{
    switch (step) {
    case 0:
        return AuthFieldRules::username(m_username).isEmpty() && AuthFieldRules::email(m_email).isEmpty();
    case 1:
        return AuthFieldRules::name(m_firstName).isEmpty() && AuthFieldRules::name(m_lastName).isEmpty();
    default:
        return AuthFieldRules::newPassword(m_password).isEmpty()
            && AuthFieldRules::repeatedPassword(m_repeatPassword, m_password).isEmpty();
    }
}

void SignUpWizardState::previous()
{
    if (busy())
        return;
    // Leaving from the first step goes through the screen; past this block m_step is at least 1,
    // so the decrement cannot go below 0.
    if (m_step == 0) {
        if (m_screen)
            m_screen->returnToSignIn();
        return;
    }
    --m_step;
    m_localError.reset();
    emit changed();
}

void SignUpWizardState::nextStep()
{
    if (busy())
        return;
    // Marked before the check, so that a failed step shows the errors of all its checked fields,
    // including those never touched.
    m_validated[m_step] = true;
    if (!stepValid(m_step)) {
        emit changed();
        return;
    }
    // An error from an earlier attempt would otherwise stay above the newly opened step, as
    // errorText prefers it.
    if (AuthController *auth = controller())
        auth->clearError();
    // Keeps m_step a valid index of m_validated: from step 2 it stays at 2.
    m_step = std::clamp(m_step + 1, 0, 2);
    m_localError.reset();
    emit changed();
}

void SignUpWizardState::submit()
{
    if (m_step == 2)
        submitSignUp();
    else
        nextStep();
}

void SignUpWizardState::submitSignUp()
{
    // QML can call this directly, so the step is checked here as well as in submit().
    if (busy() || m_step != 2)
        return;
    m_validated[2] = true;
    if (!stepValid(2)) {
        emit changed();
        return;
    }
    // Checked after the fields, so the terms message appears only once the passwords are in order.
    if (!m_termsAccepted) {
        m_localError = QStringLiteral("terms_agreement_required");
        emit changed();
        return;
    }
    AuthController *auth = controller();
    if (!auth)
        return;
    // Read before the request starts, so the value sent and the one announced afterwards are the
    // same. m_screen is set here because controller() returned non-null.
    const bool remember = m_screen->rememberMe();
    // The lambda captures nothing and takes everything by value: parameters live in the
    // coroutine's frame, while captures would be lost with the lambda object once this method
    // returns.
    auto run = [](QPointer<SignUpWizardState> self, QPointer<AuthController> controller, QStringList values,
                   bool remember) -> QCoro::Task<void> {
        const bool ok = co_await controller->signUp(
            values[0], values[1], values[2], values[3], values[4], values[5], values[6], remember);
        // The wizard may be destroyed while the request runs; the QPointer is then null and no
        // signal is sent.
        if (ok && self)
            emit self->credentialsAccepted(remember);
    };
    // The order must match the indices passed to signUp above. The password is sent untrimmed,
    // since spaces can be part of it.
    const QStringList values{m_username.trimmed(), m_email.trimmed(), m_firstName.trimmed(), m_lastName.trimmed(),
        m_password, m_gender, m_phone.trimmed()};
    startDetached(run(this, auth, values, remember), QStringLiteral("auth:signup"));
}
