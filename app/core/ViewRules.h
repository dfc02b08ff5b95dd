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

// The avatar colour of a shown name: one of seven, picked by the sum of the
// name's UTF-16 code units modulo 7; the first for a blank name.
QColor avatarColorFor(const QString &name);

// The readable brand fill of badges, pills and buttons: a gradient from the
// start edge to the end edge whose two stops are both the readable brand
// colour, so it paints as a flat fill.
struct AccentGradient
{
    QColor start;
    QColor end;
};
AccentGradient accentGradient(bool dark);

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
    Q_INVOKABLE QColor avatarColorFor(const QString &name) const { return ::avatarColorFor(name); }
    // The two stops of accentGradient (AccentGradient.qml paints it).
    Q_INVOKABLE QColor accentStart(bool dark) const { return accentGradient(dark).start; }
    Q_INVOKABLE QColor accentEnd(bool dark) const { return accentGradient(dark).end; }
};
