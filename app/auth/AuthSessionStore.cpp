/*
 * Keeps a signed-in session across starts in two halves: the token in the secret store, and the
 * rest as compact JSON in the preferences. Saving writes the token first and the text second;
 * reading checks the text first and then fetches the token; clearing drops the text before it asks
 * for the token's deletion. A marker in the preferences records a token that may still need
 * deleting, and retryPendingRemoval acts on it. Keychain calls suspend, so code that touches
 * members afterwards first checks that the object still exists.
 */
#include "auth/AuthSessionStore.h"

#include "auth/SecretStore.h"
#include "core/ApiLogger.h"
#include "core/AppPreferences.h"

#include <QJsonDocument>
#include <QSettings>

AuthSessionStore::AuthSessionStore(AppPreferences *preferences, std::shared_ptr<SecretStore> secrets, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_secrets(std::move(secrets))
{ }

std::optional<bool> AuthSessionStore::rememberSession() const
{
    const QVariant value = m_preferences->store()->value(rememberKey);
    // An absent flag is reported as nothing rather than false, so the caller can tell "never
    // chosen" from "declined".
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Text-based stores give the boolean back as its text.
    if (value.typeId() == QMetaType::QString) {
        // Only the exact texts "true" and "false" count; "1" or "True" falls through to nothing.
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

void AuthSessionStore::setRememberSession(bool remember)
{
    m_preferences->writeValue(rememberKey, remember);
}

QString AuthSessionStore::sessionText(const AuthSession &session)
{
    QJsonObject json = session.toJson();
    // toJson includes the token, so it has to be removed here before the text reaches the
    // preferences.
    json.remove(QStringLiteral("token"));
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

QCoro::Task<std::optional<AuthSession>> AuthSessionStore::authSession()
{
    const std::optional<QString> text = m_preferences->readText(sessionKey);
    // Without the text half there is nothing to restore, so the keychain is not asked at all.
    if (!text || text->isEmpty())
        co_return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject()) {
        logAppDebug(QStringLiteral("auth:session_store:unreadable"));
        co_return std::nullopt;
    }
    AuthSession session;
    try {
        session = AuthSession::fromJson(doc.object());
    } catch (const AuthFormatError &) {
        logAppDebug(QStringLiteral("auth:session_store:unreadable"));
        co_return std::nullopt;
    }
    std::optional<QString> token;
    // The local copy keeps the secret store alive while the read is suspended. Nothing after the
    // wait uses a member, so no check for a deleted object is needed here.
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    try {
        token = co_await secrets->read(tokenSecretKey);
    } catch (const SecretStoreError &error) {
        logAppDebug(QStringLiteral("auth:session_store:keychain_read_failed"), error.text());
        co_return std::nullopt;
    }
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return session.withToken(*token);
}

QCoro::Task<bool> AuthSessionStore::saveSession(AuthSession session)
{
    // The object may be deleted while the write is suspended. The guarded pointer then turns null,
    // and the preferences must not be reached through it.
    QPointer<AuthSessionStore> self(this);
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    try {
        co_await secrets->write(tokenSecretKey, session.token);
    } catch (const SecretStoreError &error) {
        if (!self)
            co_return false;
        // Signing in still works; only remembering it for the next start does
        // not. A write that went on past the time limit may still land, and an
        // older token may be there: both go at the next start.
        logAppDebug(error.unavailable() ? QStringLiteral("auth:session_store:keychain_unavailable")
                                        : QStringLiteral("auth:session_store:keychain_write_failed"),
            error.text());
        m_preferences->removeKey(sessionKey);
        m_preferences->removeKey(legacyTokenKey);
        m_preferences->writeValue(removalPendingKey, true);
        co_return false;
    }
    if (!self)
        co_return false;
    // The marker must go once the new token is in place; left behind, it would make
    // retryPendingRemoval delete the token just saved.
    m_preferences->removeKey(legacyTokenKey);
    m_preferences->removeKey(removalPendingKey);
    // Written last, so that the text of this session is stored only after its token has been kept.
    m_preferences->writeValue(sessionKey, sessionText(session));
    co_return true;
}

QCoro::Task<void> AuthSessionStore::clearSession()
{
    // Both preference entries go before the first wait, so authSession finds nothing even while
    // the keychain is still working or if it refuses.
    m_preferences->removeKey(legacyTokenKey);
    m_preferences->removeKey(sessionKey);
    co_await removeToken();
}

bool AuthSessionStore::removalPending() const
{
    return m_preferences->store()->value(removalPendingKey).toBool();
}

QCoro::Task<void> AuthSessionStore::retryPendingRemoval()
{
    if (removalPending())
        co_await removeToken();
}

// Shared by clearSession and retryPendingRemoval: a deletion clears the marker, a reported failure
// sets it again for a later try.
QCoro::Task<void> AuthSessionStore::removeToken()
{
    QPointer<AuthSessionStore> self(this);
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    // The error text is carried out of the handler so that the check for a deleted object comes
    // once, before either outcome touches the preferences.
    QString failure;
    try {
        co_await secrets->remove(tokenSecretKey);
    } catch (const SecretStoreError &error) {
        failure = error.text();
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        m_preferences->removeKey(removalPendingKey);
        co_return;
    }
    logAppDebug(QStringLiteral("auth:session_store:keychain_remove_failed"), failure);
    m_preferences->writeValue(removalPendingKey, true);
}
