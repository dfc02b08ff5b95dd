/*
 * Settles the message composer's enabled parts, hint, emoji insertion, panel size, sticker filter
 * and sticker pack bar scrolling. The functions keep nothing between calls: the caller passes in
 * the current state and applies the result itself. For the bar, a wheel or pan movement is first
 * reduced to one delta, which chipBarScrollTarget then turns into a clamped offset.
 */
#include "workspace/ComposerRules.h"

#include "i18n/AppTranslations.h"

#include <algorithm>
#include <cmath>

namespace ComposerRules {

bool isBlocked(const Inputs &in)
{
    return in.thread && in.thread->isBlocked();
}

bool inputEnabled(const Inputs &in)
{
    return in.thread && in.thread->canSendMessages() && !in.sending && !in.uploading && !in.recording;
}

bool actionsEnabled(const Inputs &in)
{
    // Recording is not tested here, unlike in inputEnabled: the microphone must stay usable so
    // that a second tap can send the note.
    return in.thread && !in.thread->isBlocked() && !in.sending && !in.uploading;
}

bool sendFilled(const Inputs &in)
{
    return in.thread && !in.thread->isBlocked();
}

QString hint(const Inputs &in)
{
    if (!in.thread)
        return translate(QStringLiteral("select_conversation_first"));
    // The block is tested before editing and recording, so its reason shows even while one of
    // those is on.
    if (in.thread->isBlocked()) {
        if (in.thread->blockedByMe())
            return QStringLiteral("You blocked this user. Unblock them to send messages.");
        if (in.thread->blockedMe())
            return QStringLiteral("This user is unavailable for messaging.");
        return QStringLiteral("Messaging unavailable");
    }
    if (in.editing)
        return QStringLiteral("Edit your message");
    if (in.recording)
        return QStringLiteral("Recording voice note... tap mic again to send");
    return translate(QStringLiteral("write_message"));
}

EmojiInsert insertEmoji(
    const QString &text, int selectionStart, int selectionEnd, std::optional<int> insertOffset, const QString &emoji)
{
    const int length = int(text.size());
    if (emoji.isEmpty())
        return {text, std::clamp(selectionEnd < 0 ? length : selectionEnd, 0, length)};
    int start = length;
    int end = length;
    // The remembered offset beats the selection. In "abcd" with offset 2 and selection 0 to 3, the
    // emoji goes after "ab" and nothing is lost; without the offset it replaces "abc".
    if (insertOffset && *insertOffset >= 0 && *insertOffset <= length) {
        start = end = *insertOffset;
    } else if (selectionStart >= 0 && selectionEnd >= 0) {
        start = std::min(selectionStart, length);
        end = std::min(selectionEnd, length);
        if (start > end)
            std::swap(start, end);
    }
    // The caret moves by the emoji's size in code units, 2 for U+1F600, and so ends up right
    // behind it.
    return {text.left(start) + emoji + text.mid(end), start + int(emoji.size())};
}

PanelGeometry panelGeometry(double composerWidth, double windowHeight)
{
    const bool wide = composerWidth >= 430;
    // A window height of 800 gives 432; 600 gives 324, raised to 330, and 1000 gives 540, cut to
    // 470.
    return {wide ? 390.0 : composerWidth, std::clamp(windowHeight * 0.54, 330.0, 470.0), wide ? 46.0 : 0.0};
}

bool stickerVisible(const ChatSticker &sticker, const QString &packSlug, const QString &query)
{
    const QString slug = packSlug.trimmed();
    if (!slug.isEmpty() && slug != sticker.packSlug())
        return false;
    const QString q = query.trimmed().toLower();
    return q.isEmpty() || sticker.title().toLower().contains(q) || sticker.packName().toLower().contains(q)
        || sticker.packSlug().toLower().contains(q);
}

std::optional<double> chipBarWheelDelta(double dx, double dy)
{
    // Comparisons with NaN are false, so it needs its own test. Equal parts, such as 3 and 3, give
    // none.
    if (std::isnan(dx) || std::isnan(dy) || std::abs(dy) > std::abs(dx))
        return dy;
    return std::nullopt;
}

double chipBarPanDelta(double dx, double dy)
{
    return std::abs(dx) > std::abs(dy) ? dx : dy;
}

std::optional<double> chipBarScrollTarget(double offset, double d, double minExtent, double maxExtent)
{
    if (d == 0 || std::isnan(d))
        return std::nullopt;
    // std::clamp needs an upper bound that is not below the lower one; the inner max ensures it
    // when maxExtent is the smaller.
    const double target = std::clamp(offset + d, minExtent, std::max(minExtent, maxExtent));
    if (target == offset)
        return std::nullopt;
    return target;
}

} // namespace ComposerRules
