#pragma once

#include "stories/StoryDocument.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>

class QPainter;

// The pictures a frame shows, loaded by whoever shows it.
struct StoryImages
{
    // The photo, or the current video frame; null while loading.
    QImage media;
    // The photo or video failed to load (or its address is unusable).
    bool mediaFailed = false;
    QImage drawing;
    // Sticker pictures by address; one missing draws nothing.
    QHash<QString, QImage> stickers;
};

// What the showing view adds to the document.
struct StoryViewDecor
{
    bool showControls = false;
    bool busy = false; // a vote runs: the poll buttons look disabled
    bool muted = false;
    QString notice;
    // The answer to the last vote, shown in place of the document's poll.
    std::optional<StoryPoll> poll;
    // What a music chip reads when the document has no music.
    QString musicFallbackLabel;
    Qt::LayoutDirection direction = Qt::LeftToRight;

    bool operator==(const StoryViewDecor &) const = default;
};

// A place of the frame that takes presses: a poll option, a link chip or the
// mute toggle. `rect` is in the layer's own coordinates and `transform` maps
// them onto the canvas (the layer's scale, rotation and position).
struct StoryTarget
{
    enum class Kind { PollOption, Link, Mute };
    Kind kind = Kind::PollOption;
    int layer = -1; // -1 for the mute toggle
    int option = 0; // 1-based option of a poll button
    QRectF rect;
    QTransform transform;
    QString url; // a link's usable address ("" when it has none)
    bool enabled = false;
};

// Where a layer lies: its content box (origin at the box's top-left) and
// the transform onto the canvas. An unknown kind has an empty box.
struct StoryLayerPlacement
{
    QSizeF size;
    QTransform transform;
};

// Paints one layered frame into any QPainter, W x H logical pixels, from the
// document and the pictures already loaded: the one drawing path of the live
// view, the tests and the benchmark. Text layouts are kept per size (and per
// poll state and direction); the filtered base is kept per picture, pixel
// size and filter. Not thread-safe; one renderer per shown frame.
class StoryRenderer
{
public:
    StoryRenderer();
    explicit StoryRenderer(StoryDocument document);
    ~StoryRenderer();
    StoryRenderer(const StoryRenderer &) = delete;
    StoryRenderer &operator=(const StoryRenderer &) = delete;

    void setDocument(StoryDocument document);
    const StoryDocument &document() const { return m_document; }

    void paint(QPainter *painter, QSizeF size, const StoryImages &images, const StoryViewDecor &decor);

    QList<StoryLayerPlacement> placements(QSizeF size, const StoryImages &images, const StoryViewDecor &decor);
    QList<StoryTarget> targets(QSizeF size, const StoryImages &images, const StoryViewDecor &decor);

    // The media fitted inside a black canvas of `pixelSize` and run through
    // the matrix (the video path calls this once per frame).
    static QImage filteredBase(const QImage &media, QSize pixelSize, const StoryColorMatrix &matrix);
    // Applies the matrix to every pixel of an opaque image, in place.
    static void applyColorMatrix(QImage &image, const StoryColorMatrix &matrix);
    // Three box-blur passes of the given radius over the alpha (and colour)
    // of a premultiplied ARGB image, in place.
    static void boxBlur(QImage &image, int radius, int passes = 3);

    // What poll button `index` (from 0) reads: "✓ " on the chosen option,
    // the option, and " · " with its votes entry once the viewer has voted.
    static QString pollButtonText(const QString &option, int index, const StoryPoll &poll);

    // Sizes and colours of the decoration, in logical pixels.
    static constexpr double textPixelSize = 24;
    static constexpr double emojiPixelSize = 42;
    static constexpr double stickerWidth = 90;
    static constexpr double neonBlurRadius = 12;
    static constexpr double muteMargin = 8;
    static constexpr double muteSize = 40;
    static constexpr double noticeSide = 8;
    static constexpr double noticeBottom = 40;
    static constexpr double brokenIconSize = 48;

private:
    struct Layout;
    struct BaseCache;
    Layout &layoutFor(QSizeF size, const StoryImages &images, const StoryViewDecor &decor);
    void paintBase(QPainter *painter, QSizeF size, const StoryImages &images);

    StoryDocument m_document;
    std::unique_ptr<Layout> m_layout;
    std::unique_ptr<BaseCache> m_base;
};
