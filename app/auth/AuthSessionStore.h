#pragma once

#include "auth/AuthSession.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class AppPreferences;
class SecretStore;

// The session's part of the user's preferences: the remember-session flag,
// the stored session and its token.
//
// The token never goes into the preferences file: it is kept in the secret
// store (the system keychain) under "auth_token", while "auth_session" holds
// the session without its token. A stored session needs both halves; either
// one alone reads as nothing stored. Where no keychain is available the
// session is simply not remembered (a debug record says why).
class AuthSessionStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString sessionKey = QStringLiteral("auth_session");
    static inline const QString legacyTokenKey = QStringLiteral("auth_token");
    static inline const QString rememberKey = QStringLiteral("remember_session");
    static inline const QString tokenSecretKey = QStringLiteral("auth_token");

    // The preferences outlive this object; the secret store is shared with
    // any step still waiting on it.
    AuthSessionStore(AppPreferences *preferences, std::shared_ptr<SecretStore> secrets, QObject *parent = nullptr);

    SecretStore *secrets() const { return m_secrets.get(); }

    // The stored flag, or nothing when absent (or of another kind).
    std::optional<bool> rememberSession() const;
    // Throws StateError when the store refuses the write.
    void setRememberSession(bool remember);

    // The stored session with its token, or nothing. A damaged "auth_session"
    // text, a missing or empty token, or a keychain that cannot be read all
    // give nothing.
    QCoro::Task<std::optional<AuthSession>> authSession();

    // Stores the token in the keychain, then the session without it.
    // Returns false (and stores nothing) when no keychain is available; throws
    // when the keychain or the preferences refuse a write.
    QCoro::Task<bool> saveSession(AuthSession session);

    // Removes the stored session and its token (and a token an older version
    // may have left in the preferences). A keychain that is not available
    // holds nothing to remove.
    QCoro::Task<void> clearSession();

    // The stored session text without its token.
    static QString sessionText(const AuthSession &session);

private:
    AppPreferences *m_preferences;
    std::shared_ptr<SecretStore> m_secrets;
};
