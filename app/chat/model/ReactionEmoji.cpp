/*
 * Maps a reaction key to its emoji by a chain of comparisons on the trimmed, lower-case key.
 */
#include "chat/model/ReactionEmoji.h"

QString reactionEmoji(const QString &key)
{
    const QString k = key.trimmed().toLower();
    // U+FE0F after the heart asks for the coloured emoji form instead of the plain text symbol.
    if (k == QLatin1String("love"))
        return QStringLiteral("\u2764\uFE0F");
    if (k == QLatin1String("haha"))
        return QStringLiteral("\U0001F602");
    if (k == QLatin1String("yay"))
        return QStringLiteral("\U0001F389");
    if (k == QLatin1String("wow"))
        return QStringLiteral("\U0001F62E");
    if (k == QLatin1String("sad"))
        return QStringLiteral("\U0001F622");
    if (k == QLatin1String("angry"))
        return QStringLiteral("\U0001F621");
    return QStringLiteral("\U0001F44D");
}
