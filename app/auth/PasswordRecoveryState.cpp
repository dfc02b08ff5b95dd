/*
 * Moves a form through numbered steps, where the step index picks the texts, the rules to check
 * and the controller request to send. Edits and setters store text, and the error getters
 * recompute their message from it on each read, so a single changed() signal refreshes everything
 * shown. submit() validates the current step, runs its request in a detached coroutine and
 * advances only if that request ends without an exception. The busy and dismissed flags gate this
 * path: busy blocks a second submit or a step back, and dismissed discards a late outcome.
 */
#include "auth/PasswordRecoveryState.h"

#include "auth/AuthController.h"
#include "auth/AuthErrorText.h"
#include "auth/AuthFieldRules.h"
#include "core/DetachedTask.h"
#include "i18n/AppTranslations.h"
#include "i18n/I18n.h"

#include <QTimer>

PasswordRecoveryState::PasswordRecoveryState(QObject *parent) : QObject(parent)
{
    // The texts are translated when read, so a language switch has to announce a change for
    // bindings to fetch them again.
    connect(I18n::instance(), &I18n::languageChanged, this, &PasswordRecoveryState::changed);
}

QString PasswordRecoveryState::initialEmailFor(const QString &identifier)
{
    return identifier.contains(QLatin1Char('@')) ? identifier.trimmed() : QString();
}

void PasswordRecoveryState::setController(AuthController *controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    emit changed();
}

// Unlike edit(), this path leaves m_touched alone, so text set through a property does not by
// itself bring up the field's error.
void PasswordRecoveryState::setText(QString &field, const QString &text)
{
    if (field == text)
        return;
    field = text;
    emit changed();
}

void PasswordRecoveryState::edit(const QString &field, const QString &text)
{
    if (AuthFieldRules::applyEdit(textField(field), &m_touched, field, text))
        emit changed();
}

// Gives edit() direct access to the stored text; an unknown name yields null, which is passed on
// to applyEdit().
QString *PasswordRecoveryState::textField(const QString &field)
{
    if (field == QLatin1String("email"))
        return &m_email;
    if (field == QLatin1String("code"))
        return &m_code;
    if (field == QLatin1String("newPassword"))
        return &m_newPassword;
    if (field == QLatin1String("repeatPassword"))
        return &m_repeatPassword;
    return nullptr;
}

// An error shows once its step was submitted or its field touched. fieldStep indexes a
// three-element array, so it must be 0 to 2, never Done.
bool PasswordRecoveryState::shows(const QString &field, int fieldStep) const
{
    return m_validated[fieldStep] || m_touched.contains(field);
}

QString PasswordRecoveryState::emailError() const
{
    return shows(QStringLiteral("email"), RequestCode) ? AuthFieldRules::email(m_email) : QString();
}

QString PasswordRecoveryState::codeError() const
{
    return shows(QStringLiteral("code"), ConfirmCode)
        ? AuthFieldRules::required(m_code, QStringLiteral("enter_two_factor_code"))
        : QString();
}

QString PasswordRecoveryState::newPasswordError() const
{
    return shows(QStringLiteral("newPassword"), NewPassword) ? AuthFieldRules::newPassword(m_newPassword) : QString();
}

QString PasswordRecoveryState::repeatError() const
{
    return shows(QStringLiteral("repeatPassword"), NewPassword)
        ? AuthFieldRules::repeatedPassword(m_repeatPassword, m_newPassword)
        : QString();
}

QString PasswordRecoveryState::intro() const
{
    switch (m_step) {
    case RequestCode:
        return translate(QStringLiteral("native_auth_recovery_intro"));
    case ConfirmCode:
        return translate(QStringLiteral("native_auth_code_sent"));
    case NewPassword:
        return translate(QStringLiteral("native_auth_new_password"));
    default:
        return translate(QStringLiteral("native_auth_recovery_done"));
    }
}

QString PasswordRecoveryState::primaryLabel() const
{
    switch (m_step) {
    case RequestCode:
        return translate(QStringLiteral("native_auth_send_code"));
    case ConfirmCode:
        return translate(QStringLiteral("continue_action"));
    case NewPassword:
        return translate(QStringLiteral("native_auth_reset_password"));
    default:
        return translate(QStringLiteral("back_to_sign_in"));
    }
}

// Applies the same rules as the error getters but ignores shows(), so untouched fields count too.
bool PasswordRecoveryState::stepValid() const
{
    switch (m_step) {
    case RequestCode:
        return AuthFieldRules::email(m_email).isEmpty();
    case ConfirmCode:
        return AuthFieldRules::required(m_code, QStringLiteral("enter_two_factor_code")).isEmpty();
    case NewPassword:
        return AuthFieldRules::newPassword(m_newPassword).isEmpty()
            && AuthFieldRules::repeatedPassword(m_repeatPassword, m_newPassword).isEmpty();
    default:
        return false;
    }
}

void PasswordRecoveryState::submit()
{
    // Excluding Done also keeps the m_validated index below in range.
    if (m_busy || m_dismissed || m_step == Done)
        return;
    // Set before the check, so that a failed check reveals the errors of untouched fields as well.
    m_validated[m_step] = true;
    if (!stepValid()) {
        emit changed();
        return;
    }
    if (!m_controller)
        return;
    emit focusCleared();
    m_busy = true;
    m_error.clear();
    emit changed();

    // The lambda captures nothing and takes everything as parameters: those are copied into the
    // coroutine frame, while captures would die with the lambda when submit() returns. The copies
    // also keep the request's values fixed if fields are edited meanwhile.
    auto run = [](QPointer<PasswordRecoveryState> self, QPointer<AuthController> controller, int step, QString email,
                   QString code, QString password, QString repeat) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            if (step == RequestCode)
                co_await controller->requestPasswordReset(email);
            else if (step == ConfirmCode)
                co_await controller->confirmResetCode(email, code);
            else
                co_await controller->resetPassword(email, code, password, repeat);
        } catch (...) {
            failure = std::current_exception();
        }
        // The object may have been destroyed or dismissed during the await, so this test must
        // precede any access to its state.
        if (!self || self->m_dismissed)
            co_return;
        self->m_busy = false;
        if (failure)
            self->m_error = authErrorText(failure);
        else
            self->m_step = step + 1;
        emit self->changed();
        self->focusStepField();
    };
    // E-mail and code are sent trimmed, the passwords exactly as typed.
    startDetached(run(this, m_controller, m_step, m_email.trimmed(), m_code.trimmed(), m_newPassword, m_repeatPassword),
        QStringLiteral("auth:password_recovery"));
}

void PasswordRecoveryState::goBack()
{
    // backVisible() holds only for steps 1 and 2, so the decrement cannot go below 0.
    if (m_busy || !backVisible())
        return;
    --m_step;
    m_error.clear();
    emit changed();
    focusStepField();
}

void PasswordRecoveryState::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    emit changed();
}

void PasswordRecoveryState::dismiss()
{
    m_dismissed = true;
}

void PasswordRecoveryState::focusStepField()
{
    static const std::array<QString, 3> fields{
        QStringLiteral("email"), QStringLiteral("code"), QStringLiteral("newPassword")};
    // Done has no field to focus, and its index 3 would lie past the end of the array.
    if (m_step > NewPassword)
        return;
    const QString field = fields[m_step];
    // The zero timer defers the signal to the event loop, after the current handlers of changed()
    // have run. Having this object as context drops the call if it is destroyed first, and the
    // flag is tested on firing because a dismissal can come in between.
    QTimer::singleShot(0, this, [this, field] {
        if (!m_dismissed)
            emit focusRequested(field);
    });
}
