// The session controller's Google sign-in: runs one GoogleSignInFlow at a
// time and takes over its result unless the attempt was cancelled or
// replaced meanwhile.
#include "auth/AuthApi.h"
#include "auth/AuthController.h"
#include "auth/AuthErrorText.h"
#include "auth/GoogleSignIn.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"

#include <QPointer>

QCoro::Task<bool> AuthController::signInWithGoogle(bool remember)
{
    if (m_status == AuthStatus::checking || m_status == AuthStatus::signingIn)
        co_return false;
    QPointer<AuthController> self(this);
    // The local copy keeps the flow alive after a cancel empties m_googleFlow. It also identifies
    // this attempt: while it is held, no newer flow can have the same address.
    auto flow = std::make_shared<GoogleSignInFlow>(
        std::make_shared<GoogleSignInRequests>(m_api), GoogleSignInFlow::Collaborators::standard());
    // Set before notify(): a listener may cancel at once, and cancelGoogleSignIn() does nothing
    // without a flow.
    m_googleFlow = flow;
    m_rememberSession = remember;
    m_status = AuthStatus::signingIn;
    m_errorMessage.reset();
    m_pendingTwoFactor.reset();
    notify();

    std::optional<SignInResult> result;
    std::optional<QString> failure;
    try {
        result = co_await flow->run();
    } catch (const AppException &error) {
        failure = error.message();
    } catch (...) {
        failure = unexpectedFailureText(std::current_exception(), GoogleSignInError::failed);
    }
    // Cancelled or replaced meanwhile: this attempt changes nothing.
    if (!self || m_googleFlow != flow)
        co_return false;
    // From here on a cancel finds no flow and does nothing, even while the session is being
    // adopted.
    m_googleFlow.reset();

    if (failure || !result) {
        m_status = AuthStatus::signedOut;
        // Without a failure text this is an empty optional, so the attempt ends with no message.
        m_errorMessage = failure;
        notify();
        co_return false;
    }
    if (result->twoFactor()) {
        m_pendingTwoFactor = *result->twoFactor();
        m_session.reset();
        m_status = AuthStatus::requiresTwoFactor;
        notify();
        co_return false;
    }
    const AuthSession session = *result->session();
    try {
        const bool adopted = co_await adoptSession(session);
        co_return adopted;
    } catch (...) {
        // The preferences refused to store it: no session is kept then.
    }
    // Adopting waits too, so the controller may be gone by now.
    if (!self)
        co_return false;
    m_session.reset();
    m_status = AuthStatus::signedOut;
    m_errorMessage = GoogleSignInError::failed;
    notify();
    co_return false;
}

void AuthController::cancelGoogleSignIn()
{
    if (!m_googleFlow)
        return;
    // Taken out before anyone is told: the waiting signInWithGoogle() then finds another flow or
    // none and leaves the state alone. A listener may start a new attempt from notify(), and the
    // cancel below still reaches the old flow.
    const std::shared_ptr<GoogleSignInFlow> flow = std::move(m_googleFlow);
    m_googleFlow.reset();
    m_status = AuthStatus::signedOut;
    m_errorMessage.reset();
    notify();
    startDetached(flow->cancel(), QStringLiteral("auth:google:cancel"));
}

void AuthController::disposeGoogleSignIn()
{
    if (!m_googleFlow)
        return;
    // The silent form: status and error text stay as they are and no listener is told.
    const std::shared_ptr<GoogleSignInFlow> flow = std::move(m_googleFlow);
    m_googleFlow.reset();
    startDetached(flow->cancel(), QStringLiteral("auth:google:cancel"));
}
