#include "core/ViewRules.h"

#include "core/AppPalette.h"

#include <QRegularExpression>

QString avatarInitials(const QString &name)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(whiteSpace, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    // The first character is a whole code point (a surrogate pair stays whole).
    const auto first
        = [](const QString &word) { return word.left(word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1); };
    if (words.size() == 1)
        return first(words.first()).toUpper();
    return (first(words.first()) + first(words.last())).toUpper();
}

QString ViewRules::initialsFor(const QString &name, bool isGroup) const
{
    return isGroup ? QStringLiteral("G") : avatarInitials(name);
}

bool ViewRules::hasPicture(const QString &pictureUrl) const
{
    return !pictureUrl.trimmed().isEmpty();
}

QColor ViewRules::toolbarIconColor(bool active, bool enabled, bool dark) const
{
    QColor secondary = dark ? QColor(0xA1, 0xA1, 0xAA) : QColor(0x71, 0x71, 0x7A);
    if (!enabled) {
        secondary.setAlphaF(0.38f);
        return secondary;
    }
    return active ? AppPalette::brand(dark) : secondary;
}

QColor ViewRules::toolbarBackground(bool active, bool enabled, bool dark) const
{
    if (active && enabled)
        return AppPalette::brandTint(dark);
    return QColor(Qt::transparent);
}
