/*
 * Maps a name to a fixed colour, so equal names always match.
 */
#include "core/AvatarColor.h"

#include <array>

QColor avatarColorFor(const QString &name)
{
    static const std::array<QColor, 7> colors{QColor(0x7A, 0x7C, 0xFF), QColor(0xFE, 0x91, 0x6A),
        QColor(0x59, 0xC4, 0xE7), QColor(0xBA, 0x7A, 0x8E), QColor(0x8A, 0x68, 0x49), QColor(0x6A, 0x90, 0xC2),
        QColor(0xE8, 0xC2, 0xAC)};
    if (name.trimmed().isEmpty())
        return colors[0];
    quint64 sum = 0;
    for (const QChar c : name)
        sum += c.unicode();
    // For "A" the sum is 65, and 65 % 7 = 2 picks the third colour.
    return colors[sum % colors.size()];
}
