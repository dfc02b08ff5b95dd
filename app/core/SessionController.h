#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

// Where the member's session stands; checking until the stored session has
// been verified.
enum class AuthStatus { checking, signedOut, signingIn, requiresTwoFactor, authenticated };

QString authStatusName(AuthStatus status);

// What the root view needs of the session controller, which lives in a
// folder above this one: its status, a change notification, and restoring
// the stored session at start-up. The real controller implements it; the
// root view is handed a factory that creates it.
class SessionController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The session controller is created by the root view.")
    Q_PROPERTY(QString statusName READ statusName NOTIFY changed)

public:
    using QObject::QObject;

    virtual AuthStatus status() const = 0;
    // Verifies the stored session; ends with a status other than checking.
    virtual QCoro::Task<void> restoreSession() = 0;

    QString statusName() const { return authStatusName(status()); }

signals:
    // Every change of the controller's state (status, session, error text).
    void changed();
    // Something the member should be told once, whatever screen shows.
    void noticeRequested(const QString &text);
};

// Stands in for the session controller until the sign-in folder provides
// one: restoring finds no session.
class SignedOutSessionController : public SessionController
{
    Q_OBJECT

public:
    using SessionController::SessionController;

    AuthStatus status() const override { return m_status; }
    QCoro::Task<void> restoreSession() override;

private:
    AuthStatus m_status = AuthStatus::checking;
};
