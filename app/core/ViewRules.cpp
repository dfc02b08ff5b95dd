/*
 * Holds the display rules for avatars and toolbar buttons: initials, colours and fills. Free
 * functions work out the avatar and gradient values, and ViewRules offers them to QML beside its
 * own toolbar rules. Nothing here keeps state, so equal arguments give equal results.
 */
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
    // "anna maria berg" gives "AB": the middle word is ignored. Empty parts were skipped above, so
    // word.at(0) is valid.
    return (first(words.first()) + first(words.last())).toUpper();
}

QColor avatarColorFor(const QString &name)
{
    static const QColor colors[] = {QColor(0x7A, 0x7C, 0xFF), QColor(0xFE, 0x91, 0x6A), QColor(0x59, 0xC4, 0xE7),
        QColor(0xBA, 0x7A, 0x8E), QColor(0x8A, 0x68, 0x49), QColor(0x6A, 0x90, 0xC2), QColor(0xE8, 0xC2, 0xAC)};
    if (name.trimmed().isEmpty())
        return colors[0];
    quint64 sum = 0;
    for (const QChar unit : name)
        sum += unit.unicode();
    // "Al" sums to 65 + 108 = 173, and 173 % 7 = 5 picks the sixth colour. The divisor must equal
    // the length of the table.
    return colors[sum % 7];
}

AccentGradient accentGradient(bool dark)
{
    const QColor fill = AppPalette::readableBrand(dark);
    return AccentGradient{fill, fill};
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
    // Disabled wins over active: the button gets the faded secondary colour, never the brand
    // colour.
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
