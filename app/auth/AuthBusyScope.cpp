/*
 * Gives an item the busy flag of the nearest scope above it. The attached object finds that scope
 * through the visual parents, listens to its flag and its end, and watches the parents on the way
 * so that a move starts the search again. The attached busyChanged is emitted in update() only,
 * after comparing with the last value told.
 */
#include "auth/AuthBusyScope.h"

AuthBusyScope::AuthBusyScope(QQuickItem *parent) : QQuickItem(parent)
{ }

AuthBusyScope::~AuthBusyScope()
{
    emit goingAway();
}

void AuthBusyScope::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

AuthBusyScope *AuthBusyScope::nearest(const QQuickItem *item)
{
    // Starts at the parent, so a scope is not its own nearest scope.
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (auto *scope = qobject_cast<AuthBusyScope *>(p))
            return scope;
    }
    return nullptr;
}

bool AuthBusyScope::of(const QQuickItem *item)
{
    const AuthBusyScope *scope = nearest(item);
    return scope && scope->busy();
}

AuthBusyScopeAttached *AuthBusyScope::qmlAttachedProperties(QObject *object)
{
    return new AuthBusyScopeAttached(object);
}

AuthBusyScopeAttached::AuthBusyScopeAttached(QObject *attachee)
    : QObject(attachee), m_item(qobject_cast<QQuickItem *>(attachee))
{
    resolve();
}

bool AuthBusyScopeAttached::busy() const
{
    return m_scope && m_scope->busy();
}

void AuthBusyScopeAttached::watchParents()
{
    for (const QPointer<QQuickItem> &item : std::as_const(m_watched)) {
        if (item)
            disconnect(item, &QQuickItem::parentChanged, this, nullptr);
    }
    m_watched.clear();
    // Any re-parenting on the way up can change which scope is nearest.
    for (QQuickItem *p = m_item; p; p = p->parentItem()) {
        // Moving the nearest scope cannot change which one is nearest, so the walk stops there.
        // The item itself is watched even if it is a scope, since its search starts above it.
        if (p != m_item && qobject_cast<AuthBusyScope *>(p))
            break;
        m_watched.append(p);
        connect(p, &QQuickItem::parentChanged, this, &AuthBusyScopeAttached::resolve);
    }
}

void AuthBusyScopeAttached::resolve()
{
    AuthBusyScope *scope = AuthBusyScope::nearest(m_item);
    if (scope != m_scope)
        follow(scope);
    watchParents();
    update();
}

void AuthBusyScopeAttached::follow(AuthBusyScope *scope)
{
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = scope;
    if (!m_scope)
        return;
    connect(m_scope, &AuthBusyScope::busyChanged, this, &AuthBusyScopeAttached::update);
    // No new search here: busy reads false until a parent change resolves again.
    connect(m_scope, &AuthBusyScope::goingAway, this, [this] {
        follow(nullptr);
        update();
    });
}

void AuthBusyScopeAttached::update()
{
    if (busy() == m_lastBusy)
        return;
    m_lastBusy = busy();
    emit busyChanged();
}
