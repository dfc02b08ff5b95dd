/*
 * Gives QML the composer's panel size and the chip bar's scroll targets. It holds no state: each
 * call passes its arguments to the ComposerRules functions and converts the result to a QVariant
 * type. A missing result becomes an invalid QVariant, which QML sees as undefined.
 */
#pragma once

#include "workspace/ComposerRules.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// QML entry (singleton ComposerRules) of the composer's layout and the chip
// bar's scrolling.
class ComposerRulesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ComposerRules)
    QML_SINGLETON

public:
    // The QML engine calls this to make the singleton and owns the object it gets.
    static ComposerRulesQml *create(QQmlEngine *, QJSEngine *) { return new ComposerRulesQml; }

    // {width, height, rightInset}
    Q_INVOKABLE QVariantMap panelGeometry(double composerWidth, double windowHeight) const
    {
        const ComposerRules::PanelGeometry g = ComposerRules::panelGeometry(composerWidth, windowHeight);
        return {{QStringLiteral("width"), g.width}, {QStringLiteral("height"), g.height},
            {QStringLiteral("rightInset"), g.rightInset}};
    }
    // The bar's new offset, or undefined when it stays.
    Q_INVOKABLE QVariant wheelTarget(double offset, double dx, double dy, double minExtent, double maxExtent) const
    {
        // Undefined covers two cases here: the turn is not meant for the bar, or the bar would not
        // move.
        const std::optional<double> d = ComposerRules::chipBarWheelDelta(dx, dy);
        return d ? targetOf(ComposerRules::chipBarScrollTarget(offset, *d, minExtent, maxExtent)) : QVariant();
    }
    Q_INVOKABLE QVariant panTarget(double offset, double dx, double dy, double minExtent, double maxExtent) const
    {
        // A pan, unlike a wheel turn, yields a delta in both directions, so undefined only means
        // that the bar stays.
        return targetOf(
            ComposerRules::chipBarScrollTarget(offset, ComposerRules::chipBarPanDelta(dx, dy), minExtent, maxExtent));
    }

private:
    static QVariant targetOf(std::optional<double> target) { return target ? QVariant(*target) : QVariant(); }
};
