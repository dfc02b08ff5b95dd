#pragma once

#include "chat/model/ConversationThread.h"
#include "chat/model/Stickers.h"

#include <QString>

#include <optional>

// The message composer's rules: what is enabled, the field's hint, where an
// emoji goes, and the panel's size.
namespace ComposerRules {

// What the composer shows for.
struct Inputs
{
    std::optional<ConversationThread> thread;
    bool editing = false;
    bool sending = false;
    bool uploading = false;
    bool recording = false;
};

bool isBlocked(const Inputs &in);
// The field and the emoji button: a thread that takes messages, nothing running.
bool inputEnabled(const Inputs &in);
// The attach menu, the microphone and the send button: a thread that is not
// blocked, no send or upload running (a recording does not disable them).
bool actionsEnabled(const Inputs &in);
// The send button is filled with the brand's colour for an unblocked thread.
bool sendFilled(const Inputs &in);
QString hint(const Inputs &in);

// The field after an emoji went in; offsets count UTF-16 code units.
struct EmojiInsert
{
    QString text;
    int caret = 0;

    bool operator==(const EmojiInsert &) const = default;
};
// At the remembered offset when it lies inside the text (nothing replaced);
// else over the selection (each end clamped to the text), or at the end when
// there is no selection (a negative end). Nothing changes for an empty emoji.
EmojiInsert insertEmoji(
    const QString &text, int selectionStart, int selectionEnd, std::optional<int> insertOffset, const QString &emoji);

// The panel: its height from the window's, its width from the composer's.
struct PanelGeometry
{
    double width = 0;
    double height = 0;
    double rightInset = 0;

    bool operator==(const PanelGeometry &) const = default;
};
PanelGeometry panelGeometry(double composerWidth, double windowHeight);

// The sticker tab shows a sticker of the chosen pack (none chosen: all) whose
// title, pack name or pack slug holds the query, ignoring case.
bool stickerVisible(const ChatSticker &sticker, const QString &packSlug, const QString &query);

// The sticker pack bar under a mouse wheel: the vertical turn moves it
// sideways when it is the larger one (or either is not a number); otherwise
// the event is left to the list (none).
std::optional<double> chipBarWheelDelta(double dx, double dy);
// Under a trackpad pan: the horizontal part when it is the larger one, else the vertical.
double chipBarPanDelta(double dx, double dy);
// Where the bar goes when scrolled by d: none when it stays (d is 0, or the
// clamped target is where it is); the bar jumps there without animation.
std::optional<double> chipBarScrollTarget(double offset, double d, double minExtent, double maxExtent);

} // namespace ComposerRules
