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
// one alone reads as nothing stored. Where the keychain cannot keep the
// token (none on this machine, a refusal, a prompt cancelled or left open)
// the session is simply not remembered (a debug record says why).
//
// A token the keychain would not delete stays behind a marker (never the
// token itself) in the preferences, and its removal is tried again until it
// succeeds.
class AuthSessionStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString sessionKey = QStringLiteral("auth_session");
    static inline const QString legacyTokenKey = QStringLiteral("auth_token");
    static inline const QString rememberKey = QStringLiteral("remember_session");
    static inline const QString tokenSecretKey = QStringLiteral("auth_token");
    static inline const QString removalPendingKey = QStringLiteral("auth_token_removal_pending");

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
    // Returns false (and stores nothing) when the keychain cannot keep the
    // token; throws when the preferences refuse a write.
    QCoro::Task<bool> saveSession(AuthSession session);

    // Removes the stored session and its token (and a token an older version
    // may have left in the preferences). When the keychain does not delete
    // the token, the removal is marked as pending. Throws only when the
    // preferences refuse a write.
    QCoro::Task<void> clearSession();

    // Deletes a token whose removal failed earlier; the mark stays until the
    // keychain has deleted it.
    QCoro::Task<void> retryPendingRemoval();
    bool removalPending() const;

    // The stored session text without its token.
    static QString sessionText(const AuthSession &session);

private:
    QCoro::Task<void> removeToken();

    AppPreferences *m_preferences;
    std::shared_ptr<SecretStore> m_secrets;
};
