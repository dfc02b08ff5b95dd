#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>

class AuthController;

// The password recovery dialog: request a reset code by e-mail, confirm the
// code, set a new password, done. It talks to the site only through the
// session controller's recovery forwards and never touches the session; it
// keeps its own busy flag and error text. One state per opening of the
// dialog: once dismissed, a request still running finishes unseen.
class PasswordRecoveryState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(AuthController *controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY changed)
    Q_PROPERTY(QString repeatPassword READ repeatPassword WRITE setRepeatPassword NOTIFY changed)
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
    Q_PROPERTY(QString newPasswordError READ newPasswordError NOTIFY changed)
    Q_PROPERTY(QString repeatError READ repeatError NOTIFY changed)
    Q_PROPERTY(QString intro READ intro NOTIFY changed)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
    Q_PROPERTY(bool backVisible READ backVisible NOTIFY changed)

public:
    enum Step { RequestCode = 0, ConfirmCode = 1, NewPassword = 2, Done = 3 };
    Q_ENUM(Step)

    explicit PasswordRecoveryState(QObject *parent = nullptr);

    // The e-mail the dialog opens with: the sign-in identifier, trimmed, when
    // it holds "@"; else the empty text.
    Q_INVOKABLE static QString initialEmailFor(const QString &identifier);

    AuthController *controller() const { return m_controller; }
    void setController(AuthController *controller);
    QString email() const { return m_email; }
    void setEmail(const QString &text) { setText(m_email, text); }
    QString code() const { return m_code; }
    void setCode(const QString &text) { setText(m_code, text); }
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &text) { setText(m_newPassword, text); }
    QString repeatPassword() const { return m_repeatPassword; }
    void setRepeatPassword(const QString &text) { setText(m_repeatPassword, text); }
    int step() const { return m_step; }
    bool busy() const { return m_busy; }
    bool passwordHidden() const { return m_passwordHidden; }
    QString error() const { return m_error; }

    QString emailError() const;
    QString codeError() const;
    QString newPasswordError() const;
    QString repeatError() const;
    QString intro() const;
    QString primaryLabel() const;
    bool backVisible() const { return m_step == ConfirmCode || m_step == NewPassword; }

    // The primary button and Enter in the step's last field.
    Q_INVOKABLE void submit();
    // Back one step (from the code or the new password); fields keep their text.
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void togglePasswordHidden();
    // The member edited a field ("email", "code", "newPassword", "repeatPassword"): its new text, and from now
    // on it validates on its own.
    Q_INVOKABLE void edit(const QString &field, const QString &text);
    // The dialog closed: results of a running request are dropped.
    Q_INVOKABLE void dismiss();

signals:
    void changed();
    // After the next frame: "email", "code" or "newPassword".
    void focusRequested(const QString &field);
    // Take focus away from the fields while a request runs.
    void focusCleared();

private:
    void setText(QString &field, const QString &text);
    QString *textField(const QString &field);
    bool shows(const QString &field, int fieldStep) const;
    bool stepValid() const;
    void focusStepField();

    QPointer<AuthController> m_controller;
    QString m_email;
    QString m_code;
    QString m_newPassword;
    QString m_repeatPassword;
    int m_step = RequestCode;
    bool m_busy = false;
    bool m_passwordHidden = true;
    bool m_dismissed = false;
    QString m_error;
    std::array<bool, 3> m_validated{};
    QStringList m_touched;
};
