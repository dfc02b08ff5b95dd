#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AuthController;

// What the sign-in screen shows and does: the panel choice, texts, field
// validation, what is enabled, the focus rule and the keyboard behaviour.
// The view holds layout and bindings only; every action calls this object,
// which calls the session controller.
class AuthScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Given by the view.
    Q_PROPERTY(AuthController *controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(QString appName READ appName WRITE setAppName NOTIFY changed)
    Q_PROPERTY(bool googleLoginEnabled READ googleLoginEnabled WRITE setGoogleLoginEnabled NOTIFY changed)
    Q_PROPERTY(QString localeName READ localeName WRITE setLocaleName NOTIFY changed)

    // The form.
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(bool rememberMe READ rememberMe WRITE setRememberMe NOTIFY changed)
    Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY changed)

    // What shows.
    Q_PROPERTY(Panel panel READ panel NOTIFY changed)
    Q_PROPERTY(PanelMode panelMode READ panelMode NOTIFY changed)
    Q_PROPERTY(int cardWidth READ cardWidth NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString identifierError READ identifierError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
    Q_PROPERTY(QString languageButtonText READ languageButtonText NOTIFY changed)

    // What is enabled.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool googleRunning READ googleRunning NOTIFY changed)
    Q_PROPERTY(bool signInButtonBusy READ signInButtonBusy NOTIFY changed)
    Q_PROPERTY(bool signInButtonEnabled READ signInButtonEnabled NOTIFY changed)
    Q_PROPERTY(bool googleButtonVisible READ googleButtonVisible NOTIFY changed)
    Q_PROPERTY(bool googleButtonEnabled READ googleButtonEnabled NOTIFY changed)

public:
    enum class Panel { SignIn, TwoFactor, SignUp };
    Q_ENUM(Panel)
    enum class PanelMode { signIn, signUp };
    Q_ENUM(PanelMode)

    static constexpr int cardWidthNarrow = 432;
    static constexpr int cardWidthWizard = 500;

    explicit AuthScreenState(QObject *parent = nullptr);
    ~AuthScreenState() override;

    AuthController *controller() const { return m_controller; }
    void setController(AuthController *controller);
    QString appName() const { return m_appName; }
    void setAppName(const QString &name);
    bool googleLoginEnabled() const { return m_googleLoginEnabled; }
    void setGoogleLoginEnabled(bool on);
    QString localeName() const { return m_localeName; }
    void setLocaleName(const QString &name);

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    QString code() const { return m_code; }
    void setCode(const QString &text);
    bool rememberMe() const { return m_rememberMe; }
    void setRememberMe(bool on);
    bool passwordHidden() const { return m_passwordHidden; }

    Panel panel() const;
    PanelMode panelMode() const { return m_panelMode; }
    int cardWidth() const { return panel() == Panel::SignUp ? cardWidthWizard : cardWidthNarrow; }
    QString title() const;
    QString subtitle() const;
    QString errorText() const;
    QString identifierError() const;
    QString passwordError() const;
    QString codeError() const;
    QString languageButtonText() const { return languageButtonText(m_localeName); }

    bool busy() const;
    bool googleRunning() const;
    bool signInButtonBusy() const { return busy() && !googleRunning(); }
    bool signInButtonEnabled() const { return !googleRunning(); }
    bool googleButtonVisible() const { return m_googleLoginEnabled; }
    bool googleButtonEnabled() const { return !busy(); }

    // The rules on their own.
    static QString signInSubtitle(const QString &translated, const QString &appName);
    static QString languageButtonText(const QString &localeName);
    static QString validateIdentifier(const QString &text);
    static QString validatePassword(const QString &text);
    static QString validateCode(const QString &text);

    // Actions; each does nothing while busy unless said otherwise.
    Q_INVOKABLE void submitSignIn();
    Q_INVOKABLE void submitTwoFactor();
    Q_INVOKABLE void returnToSignIn();
    Q_INVOKABLE void openSignUp();
    Q_INVOKABLE void openPasswordRecovery();
    Q_INVOKABLE void startGoogleSignIn();
    // Never disabled.
    Q_INVOKABLE void cancelGoogleSignIn();
    Q_INVOKABLE void togglePasswordHidden();
    Q_INVOKABLE void toggleRememberMe();
    // Escape without modifiers: cancels a Google attempt, else leaves the
    // code panel or the wizard.
    Q_INVOKABLE void escape();
    // The member edited "identifier", "password" or "code": the state takes
    // the field's new text and the field validates on its own from now on,
    // in one change, so no listener ever sees an edited field with its old text.
    Q_INVOKABLE void edit(const QString &field, const QString &text);

signals:
    void changed();
    // The state changed field texts itself (leaving the code panel clears the
    // code and the password); the view copies them into its fields.
    void textsReset();
    // After the next frame: "identifier", "password", "code" or "screen".
    void focusRequested(const QString &field);
    // The sign-in or code succeeded; the platform may save the credentials.
    void credentialsAccepted(bool save);
    // Show the password recovery dialog, its e-mail field holding this text.
    void passwordRecoveryRequested(const QString &initialEmail);

private:
    void onAuthChanged();
    void requestFocusLater(const QString &field);
    void readControllerFacts(bool *twoFactor, bool *busyNow, bool *google) const;

    QPointer<AuthController> m_controller;
    QString m_appName;
    bool m_googleLoginEnabled = false;
    QString m_localeName = QStringLiteral("en");

    QString m_identifier;
    QString m_password;
    QString m_code;
    bool m_rememberMe = true;
    bool m_passwordHidden = true;
    PanelMode m_panelMode = PanelMode::signIn;
    int m_signUpStep = 0;
    std::optional<QString> m_localError;

    QStringList m_touched; // fields the member has edited
    bool m_signInValidated = false;
    bool m_codeValidated = false;

    bool m_hadTwoFactor = false;
    bool m_wasBusy = false;
    bool m_wasGoogleRunning = false;
};
