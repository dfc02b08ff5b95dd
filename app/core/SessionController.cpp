#include "core/SessionController.h"

QString authStatusName(AuthStatus status)
{
    switch (status) {
    case AuthStatus::checking:
        return QStringLiteral("checking");
    case AuthStatus::signedOut:
        return QStringLiteral("signedOut");
    case AuthStatus::signingIn:
        return QStringLiteral("signingIn");
    case AuthStatus::requiresTwoFactor:
        return QStringLiteral("requiresTwoFactor");
    case AuthStatus::authenticated:
        return QStringLiteral("authenticated");
    }
    // Reached only by a value outside the enum.
    return QString();
}

QCoro::Task<void> SignedOutSessionController::restoreSession()
{
    m_status = AuthStatus::signedOut;
    // Sent after the status is stored, so a listener reading statusName gets "signedOut".
    emit changed();
    co_return;
}
