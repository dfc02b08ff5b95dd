#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class AuthBusyScope;

// What an item below an AuthBusyScope reads as `AuthBusyScope.busy`: the
// busy flag of the nearest scope above it, false when there is none. It
// changes only when that flag changes.
class AuthBusyScopeAttached : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit AuthBusyScopeAttached(QObject *attachee);

    bool busy() const;

signals:
    void busyChanged();

private:
    void resolve();
    void watchParents();
    void follow(AuthBusyScope *scope);
    void update();

    QPointer<QQuickItem> m_item;
    QPointer<AuthBusyScope> m_scope;
    QList<QPointer<QQuickItem>> m_watched;
    bool m_lastBusy = false;
};

// Freezes every field below it while a request runs.
class AuthBusyScope : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(AuthBusyScopeAttached)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)

public:
    explicit AuthBusyScope(QQuickItem *parent = nullptr);
    // Tells the items below that it goes, while it still is a scope: once
    // only a QQuickItem is left of it, they must not look at it as one.
    ~AuthBusyScope() override;

    bool busy() const { return m_busy; }
    void setBusy(bool busy);

    // The busy flag of the nearest scope above `item`; false without one.
    static bool of(const QQuickItem *item);
    static AuthBusyScope *nearest(const QQuickItem *item);

    static AuthBusyScopeAttached *qmlAttachedProperties(QObject *object);

signals:
    void busyChanged();
    void goingAway();

private:
    bool m_busy = false;
};
