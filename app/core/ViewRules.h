#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The initials of a name: "?" without a word, the first letter of one word,
// else the first letters of the first and the last word; upper-cased.
QString avatarInitials(const QString &name);

// The display rules of the shared views, for QML (singleton ViewRules).
class ViewRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ViewRules *create(QQmlEngine *, QJSEngine *) { return new ViewRules; }

    // "G" for a group, else the initials of the name.
    Q_INVOKABLE QString initialsFor(const QString &name, bool isGroup) const;
    // A picture counts when its URL is not blank.
    Q_INVOKABLE bool hasPicture(const QString &pictureUrl) const;
    // The icon colour of a toolbar button.
    Q_INVOKABLE QColor toolbarIconColor(bool active, bool enabled, bool dark) const;
    // The fill behind a toolbar button's icon (transparent unless active).
    Q_INVOKABLE QColor toolbarBackground(bool active, bool enabled, bool dark) const;
};
