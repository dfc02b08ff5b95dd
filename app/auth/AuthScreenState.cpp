/*
 * Holds the sign-in form's state and turns the controller's state into what the view shows.
 * Setters and edit() change a member and emit changed(), upon which the view reads the computed
 * texts, errors and panel again. Actions validate first, then start a detached coroutine on the
 * controller; progress and failures come back through its own changed signal into onAuthChanged().
 * That method compares the new state with the last one it saw to decide whether the focus moves.
 */
#include "auth/AuthScreenState.h"

#include "auth/AuthController.h"
#include "auth/AuthErrorText.h"
#include "auth/AuthFieldRules.h"
#include "auth/PasswordRecoveryState.h"
#include "core/DetachedTask.h"
#include "i18n/AppTranslations.h"
#include "i18n/I18n.h"

#include <QTimer>

AuthScreenState::AuthScreenState(QObject *parent) : QObject(parent)
{
    // The texts are translated when read, so a language change needs only a signal to make the
    // view read them again.
    connect(I18n::instance(), &I18n::languageChanged, this, &AuthScreenState::changed);
}

AuthScreenState::~AuthScreenState()
{
    // Cut here because QObject would drop the connection only after this class's members are gone.
    // The pointer is already null if the controller was destroyed first.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
}

void AuthScreenState::setController(AuthController *controller)
{
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller) {
        m_rememberMe = m_controller->rememberSession();
        // Read before connecting, as the starting point for onAuthChanged(): a challenge or a
        // sign-in already under way is then not taken for a fresh change that moves the focus.
        readControllerFacts(&m_hadTwoFactor, &m_wasBusy, &m_wasGoogleRunning);
        connect(m_controller, &SessionController::changed, this, &AuthScreenState::onAuthChanged);
    }
    emit changed();
}

void AuthScreenState::setAppName(const QString &name)
{
    if (m_appName == name)
        return;
    m_appName = name;
    emit changed();
}

void AuthScreenState::setGoogleLoginEnabled(bool on)
{
    if (m_googleLoginEnabled == on)
        return;
    m_googleLoginEnabled = on;
    emit changed();
}

void AuthScreenState::setLocaleName(const QString &name)
{
    if (m_localeName == name)
        return;
    m_localeName = name;
    emit changed();
}

// Unlike edit(), this setter and the two after it do not mark the field touched, so filling a
// field from code does not start its validation.
void AuthScreenState::setIdentifier(const QString &text)
{
    if (m_identifier == text)
        return;
    m_identifier = text;
    emit changed();
}

void AuthScreenState::setPassword(const QString &text)
{
    if (m_password == text)
        return;
    m_password = text;
    emit changed();
}

void AuthScreenState::setCode(const QString &text)
{
    if (m_code == text)
        return;
    m_code = text;
    emit changed();
}

void AuthScreenState::setRememberMe(bool on)
{
    // A running sign-in was given its value at the start, so a change now would not reach it.
    if (busy() || m_rememberMe == on)
        return;
    m_rememberMe = on;
    emit changed();
}

void AuthScreenState::toggleRememberMe()
{
    setRememberMe(!m_rememberMe);
}

void AuthScreenState::togglePasswordHidden()
{
    if (busy())
        return;
    m_passwordHidden = !m_passwordHidden;
    emit changed();
}

void AuthScreenState::edit(const QString &field, const QString &text)
{
    // An unknown field name gives a null pointer, which applyEdit() refuses, so nothing changes
    // and no signal goes out.
    QString *value = field == QLatin1String("identifier") ? &m_identifier
        : field == QLatin1String("password")              ? &m_password
        : field == QLatin1String("code")                  ? &m_code
                                                          : nullptr;
    if (AuthFieldRules::applyEdit(value, &m_touched, field, text))
        emit changed();
}

// ---- what shows ----

AuthScreenState::Panel AuthScreenState::panel() const
{
    // A pending challenge outranks the chosen mode. m_panelMode stays untouched beneath it and
    // decides again once the challenge is gone.
    if (m_controller && m_controller->pendingTwoFactor())
        return Panel::TwoFactor;
    return m_panelMode == PanelMode::signUp ? Panel::SignUp : Panel::SignIn;
}

QString AuthScreenState::title() const
{
    switch (panel()) {
    case Panel::TwoFactor:
        return translate(QStringLiteral("verification_code"));
    case Panel::SignUp:
        return translate(QStringLiteral("sign_up"));
    case Panel::SignIn:
        break;
    }
    return translate(QStringLiteral("welcome_back"));
}

QString AuthScreenState::subtitle() const
{
    switch (panel()) {
    case Panel::TwoFactor:
        return translate(QStringLiteral("enter_two_factor_code"));
    case Panel::SignUp:
        return translateWithParams(QStringLiteral("create_account_subtitle"), {{QStringLiteral("app"), m_appName}});
    case Panel::SignIn:
        break;
    }
    return signInSubtitle(translate(QStringLiteral("sign_in_subtitle")), m_appName);
}

QString AuthScreenState::signInSubtitle(const QString &translated, const QString &appName)
{
    QString text = translated;
    // The translated sentence contains a fixed name instead of a parameter. Every exact occurrence
    // is replaced, and a translation without it stays as it is.
    return text.replace(QStringLiteral("Kovrat"), appName);
}

QString AuthScreenState::languageButtonText(const QString &localeName)
{
    return AppTranslations::languageForLocale(AppLocale::fromName(localeName)).code.toUpper();
}

QString AuthScreenState::errorText() const
{
    // The controller's error comes first; the local one shows only when the controller has none.
    if (m_controller && m_controller->errorMessage())
        return authErrorText(*m_controller->errorMessage());
    if (m_localError)
        return authErrorText(*m_localError);
    return QString();
}

QString AuthScreenState::validateIdentifier(const QString &text)
{
    return text.trimmed().isEmpty() ? translate(QStringLiteral("enter_email_or_username")) : QString();
}

QString AuthScreenState::validatePassword(const QString &text)
{
    // Not trimmed, unlike the identifier and the code: blanks can be part of a password, and
    // submitSignIn() passes it on as typed.
    return text.isEmpty() ? translate(QStringLiteral("enter_password")) : QString();
}

QString AuthScreenState::validateCode(const QString &text)
{
    return text.trimmed().isEmpty() ? translate(QStringLiteral("enter_two_factor_code")) : QString();
}

QString AuthScreenState::identifierError() const
{
    // Stays silent until the field was edited or a submit was tried, so a fresh form shows no
    // errors. The password and the code follow the same pattern, the code with a flag of its own.
    return (m_touched.contains(QStringLiteral("identifier")) || m_signInValidated) ? validateIdentifier(m_identifier)
                                                                                   : QString();
}

QString AuthScreenState::passwordError() const
{
    return (m_touched.contains(QStringLiteral("password")) || m_signInValidated) ? validatePassword(m_password)
                                                                                 : QString();
}

QString AuthScreenState::codeError() const
{
    return (m_touched.contains(QStringLiteral("code")) || m_codeValidated) ? validateCode(m_code) : QString();
}

bool AuthScreenState::busy() const
{
    return m_controller && m_controller->busy();
}

bool AuthScreenState::googleRunning() const
{
    return m_controller && m_controller->googleRunning();
}

// ---- actions ----

void AuthScreenState::submitSignIn()
{
    if (busy() || !m_controller)
        return;
    // Set before changed() goes out, so that fields never edited show their messages too, even
    // when the submit stops below.
    m_signInValidated = true;
    const bool valid = validateIdentifier(m_identifier).isEmpty() && validatePassword(m_password).isEmpty();
    emit changed();
    if (!valid) {
        // The first failing field gets the focus: with a blank identifier and an empty password
        // that is the identifier, and the password only once the identifier is filled.
        requestFocusLater(m_identifier.trimmed().isEmpty() ? QStringLiteral("identifier") : QStringLiteral("password"));
        return;
    }
    m_controller->clearError();
    QPointer<AuthScreenState> self(this);
    const bool remember = m_rememberMe;
    // The lambda captures nothing on purpose: captures live in the lambda object, which ends with
    // this method, while parameters are copied into the coroutine and last through the wait. The
    // weak self lets the screen close meanwhile; the signal is then left out.
    auto run = [](QPointer<AuthScreenState> self, QPointer<AuthController> controller, QString identifier,
                   QString password, bool remember) -> QCoro::Task<void> {
        const bool ok = co_await controller->signIn(identifier, password, remember);
        if (ok && self)
            emit self->credentialsAccepted(remember);
    };
    startDetached(run(self, m_controller, m_identifier.trimmed(), m_password, remember), QStringLiteral("auth:signin"));
}

void AuthScreenState::submitTwoFactor()
{
    if (busy() || !m_controller)
        return;
    m_codeValidated = true;
    emit changed();
    if (!validateCode(m_code).isEmpty()) {
        requestFocusLater(QStringLiteral("code"));
        return;
    }
    QPointer<AuthScreenState> self(this);
    // Read before the wait, so the signal reports the choice as it stood at submit.
    const bool remember = m_rememberMe;
    auto run = [](QPointer<AuthScreenState> self, QPointer<AuthController> controller, QString code,
                   bool remember) -> QCoro::Task<void> {
        const bool ok = co_await controller->verifyTwoFactor(code);
        if (ok && self)
            emit self->credentialsAccepted(remember);
    };
    startDetached(run(self, m_controller, m_code.trimmed(), remember), QStringLiteral("auth:two_factor"));
}

void AuthScreenState::returnToSignIn()
{
    if (busy())
        return;
    if (m_controller && m_controller->pendingTwoFactor()) {
        m_controller->cancelTwoFactor();
        m_code.clear();
        m_password.clear();
        // The mark and the validated flag go together with the text: with either one left,
        // codeError() would complain about the emptied field at once.
        m_touched.removeAll(QStringLiteral("code"));
        m_codeValidated = false;
        m_touched.removeAll(QStringLiteral("password"));
    }
    if (m_controller)
        m_controller->clearError();
    m_panelMode = PanelMode::signIn;
    m_signUpStep = 0;
    m_localError.reset();
    emit changed();
    // Sent after all members have their final values, since the view copies them at this point.
    emit textsReset();
    requestFocusLater(QStringLiteral("identifier"));
}

void AuthScreenState::openSignUp()
{
    if (busy())
        return;
    if (m_controller)
        m_controller->clearError();
    m_panelMode = PanelMode::signUp;
    m_signUpStep = 0;
    m_localError.reset();
    emit changed();
}

void AuthScreenState::openPasswordRecovery()
{
    if (busy())
        return;
    if (m_controller)
        m_controller->clearError();
    emit passwordRecoveryRequested(PasswordRecoveryState::initialEmailFor(m_identifier));
}

void AuthScreenState::startGoogleSignIn()
{
    if (busy())
        return;
    // Emitted directly and not through requestFocusLater(), so the focus leaves the fields before
    // the attempt starts.
    emit focusRequested(QStringLiteral("screen"));
    if (!m_controller)
        return;
    // The result is not read: an error or a challenge arrives through the controller's signal, and
    // credentialsAccepted() is not sent, as this path uses no typed password.
    auto run = [](QPointer<AuthController> controller, bool remember) -> QCoro::Task<void> {
        co_await controller->signInWithGoogle(remember);
    };
    startDetached(run(m_controller, m_rememberMe), QStringLiteral("auth:google"));
}

void AuthScreenState::cancelGoogleSignIn()
{
    if (m_controller)
        m_controller->cancelGoogleSignIn();
}

void AuthScreenState::escape()
{
    // Tested first, so one Escape ends the attempt and keeps the panel open. On the plain sign-in
    // panel with no attempt running, the key does nothing.
    if (googleRunning()) {
        cancelGoogleSignIn();
        return;
    }
    if (panel() == Panel::TwoFactor || panel() == Panel::SignUp)
        returnToSignIn();
}

// ---- the focus rule ----

void AuthScreenState::readControllerFacts(bool *twoFactor, bool *busyNow, bool *google) const
{
    *twoFactor = m_controller && m_controller->pendingTwoFactor().has_value();
    *busyNow = busy();
    *google = googleRunning();
}

void AuthScreenState::onAuthChanged()
{
    bool twoFactor = false;
    bool busyNow = false;
    bool google = false;
    readControllerFacts(&twoFactor, &busyNow, &google);
    const bool hasError = m_controller && m_controller->errorMessage().has_value();
    // True only on the step from busy to idle. When the same error is notified again, m_wasBusy is
    // already false and the focus stays where the member put it.
    const bool endedWithError = m_wasBusy && !busyNow && hasError;
    const bool googleEnded
        = m_wasGoogleRunning && !google && m_controller && m_controller->status() == AuthStatus::signedOut;
    const bool challengeChanged = twoFactor != m_hadTwoFactor;
    // Updated before changed() is emitted, so a notification set off by a listener compares with
    // this state and not with the older one.
    m_hadTwoFactor = twoFactor;
    m_wasBusy = busyNow;
    m_wasGoogleRunning = google;

    // A rejected code keeps the challenge, so the focus returns to the code field. A failed
    // password sign-in goes to the password. A cancelled challenge or an ended Google attempt goes
    // to the identifier, the latter even with an error. While the wizard is open without a
    // challenge, the focus is left alone.
    if (challengeChanged || endedWithError || googleEnded) {
        if (twoFactor)
            requestFocusLater(QStringLiteral("code"));
        else if (m_panelMode == PanelMode::signIn)
            requestFocusLater(
                endedWithError && !googleEnded ? QStringLiteral("password") : QStringLiteral("identifier"));
    }
    emit changed();
}

void AuthScreenState::requestFocusLater(const QString &field)
{
    // A zero timer fires from the event loop after the current call has returned, so the view can
    // first react to changed() and show the right panel. With this object as context, the timer
    // does not fire once the object is destroyed.
    QTimer::singleShot(0, this, [this, field] { emit focusRequested(field); });
}
