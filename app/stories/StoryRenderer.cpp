#include "stories/StoryRenderer.h"

#include "core/AppPalette.h"
#include "core/EmojiText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double chipPixelSize = 16;
constexpr double chipPaddingX = 14;
constexpr double chipPaddingY = 8;
constexpr double pollCardWidth = 320;
constexpr double pollPadding = 16;
constexpr double pollQuestionSize = 18;
constexpr double pollButtonHeight = 40;
constexpr double pollButtonGap = 8;
constexpr double noticePixelSize = 14;
constexpr double textBackgroundPad = 4;
const QColor chipShade(0, 0, 0, 140);
const QColor cardInk(17, 24, 39);

QFont pixelFont(double pixelSize, int weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont layerTextFont(StoryFont kind)
{
    QFont font = pixelFont(StoryRenderer::textPixelSize, QFont::Bold);
    // The families are not installed here; the style hint lets the font
    // configuration pick the closest face of the same style.
    switch (kind) {
    case StoryFont::Classic:
    case StoryFont::Editorial:
        font.setFamilies({QStringLiteral("Georgia")});
        font.setStyleHint(QFont::Serif);
        font.setItalic(kind == StoryFont::Editorial);
        break;
    case StoryFont::Typewriter:
        font.setFamilies({QStringLiteral("Courier")});
        font.setStyleHint(QFont::TypeWriter);
        break;
    case StoryFont::Signature:
        font.setFamilies({QStringLiteral("cursive")});
        font.setStyleHint(QFont::Cursive);
        break;
    case StoryFont::Modern:
    case StoryFont::Neon:
        break;
    }
    return font;
}

QFont emojiFont(double pixelSize)
{
    QFont font = pixelFont(pixelSize);
    font.setFamilies({EmojiTextFormatter::emojiFontFamily()});
    return font;
}

// Runs of emoji in the colour emoji font, so the text font never draws them
// in black and white.
QList<QTextLayout::FormatRange> emojiRuns(const QString &text)
{
    QList<QTextLayout::FormatRange> runs;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = i;
        char32_t cp = text.at(i).unicode();
        qsizetype width = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        if (!isEmojiCodePoint(cp)) {
            i += width;
            continue;
        }
        qsizetype end = i + width;
        while (end < text.size()) {
            char32_t next = text.at(end).unicode();
            qsizetype w = 1;
            if (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) {
                next = QChar::surrogateToUcs4(text.at(end), text.at(end + 1));
                w = 2;
            }
            if (!isEmojiCodePoint(next))
                break;
            end += w;
        }
        QTextCharFormat format;
        format.setFontFamilies({EmojiTextFormatter::emojiFontFamily()});
        runs.append({int(start), int(end - start), format});
        i = end;
    }
    return runs;
}

// A laid-out text: lines placed from (0, 0), aligned inside `size`.
struct Text
{
    std::unique_ptr<QTextLayout> layout;
    QSizeF size;
    QList<QRectF> lineRects;

    void draw(QPainter *painter, QPointF at, const QColor &color) const
    {
        if (!layout)
            return;
        painter->setPen(color);
        layout->draw(painter, at);
    }
};

Text layOut(const QString &text, const QFont &font, double maxWidth, StoryAlign align, Qt::LayoutDirection direction)
{
    Text out;
    out.layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    out.layout->setTextOption(option);
    out.layout->setFormats(emojiRuns(text));
    out.layout->beginLayout();
    double y = 0;
    double width = 0;
    QList<QTextLine> lines;
    for (QTextLine line = out.layout->createLine(); line.isValid(); line = out.layout->createLine()) {
        line.setLineWidth(qMax(1.0, maxWidth));
        line.setPosition(QPointF(0, y));
        y += line.height();
        width = qMax(width, line.naturalTextWidth());
        lines.append(line);
    }
    out.layout->endLayout();
    width = std::ceil(width);
    const bool startIsLeft = direction == Qt::LeftToRight;
    for (QTextLine &line : lines) {
        const double free = width - line.naturalTextWidth();
        double x = free / 2;
        if (align == StoryAlign::Start)
            x = startIsLeft ? 0 : free;
        else if (align == StoryAlign::End)
            x = startIsLeft ? free : 0;
        line.setPosition(QPointF(x, line.y()));
        out.lineRects.append(QRectF(x, line.y(), line.naturalTextWidth(), line.height()));
    }
    out.size = QSizeF(width, std::ceil(y));
    return out;
}

QTransform layerTransform(const StoryLayer &layer, QSizeF canvas, QSizeF content)
{
    const double cx = std::clamp(layer.x * canvas.width(), 0.0, canvas.width());
    const double cy = std::clamp(layer.y * canvas.height(), 0.0, canvas.height());
    QTransform t;
    t.translate(cx, cy);
    t.rotate(layer.rotation);
    t.scale(layer.scale, layer.scale);
    t.translate(-content.width() / 2, -content.height() / 2);
    return t;
}

QRectF fitted(QSizeF image, QSizeF box)
{
    if (image.isEmpty())
        return QRectF();
    const QSizeF size = image.scaled(box, Qt::KeepAspectRatio);
    return QRectF(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size);
}

// ---- the base picture's pixels --------------------------------------------------------------
//
// A video frame is fitted and filtered once per frame (about a million
// pixels at the viewer's largest size), so scaling and filtering run as one
// pass over rows that stay in the cache. Where the processor has AVX2 the
// loops are built a second time for it and picked when the library loads.
#if defined(__x86_64__) && defined(__linux__) && defined(__clang__) && __clang_major__ >= 14
#define STORY_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define STORY_PIXEL_LOOP
#endif

// The colour matrix for opaque pixels: float arithmetic on unpacked
// channels, written so the compiler turns each row into vector instructions.
struct ColorFilter
{
    explicit ColorFilter(const StoryColorMatrix &m) : identity(isIdentityColorMatrix(m))
    {
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                k[row * 3 + col] = float(m[row * 5 + col]);
            // The pixels are opaque: the alpha column adds its share of 255.
            offset[row] = float(m[row * 5 + 3] * 255 + m[row * 5 + 4]) + 0.5f;
        }
    }
    quint32 apply(quint32 pixel) const;

    bool identity;
    float k[9];
    float offset[3];
};

// Runs `count` pixels through the filter. The alpha byte of the result is
// the input's under `keepAlpha`, ored with `setAlpha`.
STORY_PIXEL_LOOP void filterRow(
    const ColorFilter &f, const quint32 *in, quint32 *out, int count, quint32 keepAlpha, quint32 setAlpha)
{
    if (f.identity) {
        for (int x = 0; x < count; ++x)
            out[x] = (in[x] & (0x00ffffffu | keepAlpha)) | setAlpha;
        return;
    }
    for (int x = 0; x < count; ++x) {
        const quint32 p = in[x];
        const float r = float(int((p >> 16) & 0xff));
        const float g = float(int((p >> 8) & 0xff));
        const float b = float(int(p & 0xff));
        const float nr = std::clamp(f.k[0] * r + f.k[1] * g + f.k[2] * b + f.offset[0], 0.0f, 255.0f);
        const float ng = std::clamp(f.k[3] * r + f.k[4] * g + f.k[5] * b + f.offset[1], 0.0f, 255.0f);
        const float nb = std::clamp(f.k[6] * r + f.k[7] * g + f.k[8] * b + f.offset[2], 0.0f, 255.0f);
        out[x] = (p & keepAlpha) | setAlpha | (quint32(int(nr)) << 16) | (quint32(int(ng)) << 8) | quint32(int(nb));
    }
}

quint32 ColorFilter::apply(quint32 pixel) const
{
    quint32 out = 0;
    filterRow(*this, &pixel, &out, 1, 0, 0xff000000u);
    return out;
}

// Where an output pixel samples a source axis: the first of the two source
// pixels it blends and the second one's weight out of 256. The pair always
// lies inside the source, which is at least two pixels long.
struct Sample
{
    int index;
    int weight;
};

Sample sampleAt(int pixel, double start, double step, int sourceLength)
{
    const double at = (pixel + 0.5 - start) * step - 0.5;
    const double first = std::floor(at);
    if (!(first >= 0)) // also NaN
        return {0, 0};
    if (first > sourceLength - 2)
        return {sourceLength - 2, 256};
    return {int(first), int(std::lround((at - first) * 256))};
}

// The pixels of `rowA` and `rowB` blended with `weight` out of 256 for the second,
// four bytes a pixel.
STORY_PIXEL_LOOP void blendRows(const uchar *rowA, const uchar *rowB, uchar *out, int bytes, int weight)
{
    const auto b = quint16(weight);
    const auto a = quint16(256 - weight);
    for (int i = 0; i < bytes; ++i)
        out[i] = uchar((quint16(rowA[i]) * a + quint16(rowB[i]) * b) >> 8);
}

// `source` (RGB32 or premultiplied ARGB32, at least 2 x 2) sampled
// bilinearly into the pixels of `base` whose centre lies inside `target`,
// then filtered; the rest of `base` is `black` (the filtered backdrop).
STORY_PIXEL_LOOP void scaleAndFilter(
    QImage &base, const QImage &source, const QRectF &target, const ColorFilter &filter, quint32 black)
{
    const int width = base.width();
    const int height = base.height();
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const int left = std::clamp(int(std::ceil(target.left() - 0.5)), 0, width);
    const int right = std::clamp(int(std::ceil(target.right() - 0.5)), left, width);
    const int top = std::clamp(int(std::ceil(target.top() - 0.5)), 0, height);
    const int bottom = std::clamp(int(std::ceil(target.bottom() - 0.5)), top, height);
    const int count = right - left;
    const double stepX = sourceWidth / target.width();
    const double stepY = sourceHeight / target.height();

    std::vector<int> columns(static_cast<size_t>(count));
#if defined(__SSE2__)
    // Per column the weights of its two source pixels, one per channel.
    std::vector<__m128i> weights(static_cast<size_t>(count));
#else
    std::vector<int> weights(static_cast<size_t>(count));
#endif
    for (int i = 0; i < count; ++i) {
        const Sample s = sampleAt(left + i, target.left(), stepX, sourceWidth);
        columns[size_t(i)] = s.index;
#if defined(__SSE2__)
        const auto b = short(s.weight);
        const auto a = short(256 - s.weight);
        weights[size_t(i)] = _mm_setr_epi16(a, a, a, a, b, b, b, b);
#else
        weights[size_t(i)] = s.weight;
#endif
    }
    std::vector<quint32> blended(static_cast<size_t>(sourceWidth));
    std::vector<quint32> sampled(static_cast<size_t>(count));

    for (int y = 0; y < height; ++y) {
        auto *out = reinterpret_cast<quint32 *>(base.scanLine(y));
        if (y < top || y >= bottom || count == 0) {
            std::fill(out, out + width, black);
            continue;
        }
        std::fill(out, out + left, black);
        std::fill(out + right, out + width, black);
        const Sample s = sampleAt(y, target.top(), stepY, sourceHeight);
        const quint32 *row = nullptr;
        if (s.weight == 0 || s.weight == 256) {
            row = reinterpret_cast<const quint32 *>(source.constScanLine(s.index + s.weight / 256));
        } else {
            blendRows(source.constScanLine(s.index), source.constScanLine(s.index + 1),
                reinterpret_cast<uchar *>(blended.data()), sourceWidth * 4, s.weight);
            row = blended.data();
        }
        int i = 0;
#if defined(__SSE2__)
        // Four output pixels at a time: each one's source pair read as eight
        // bytes, widened, weighted, and the two halves added.
        const __m128i zero = _mm_setzero_si128();
        const auto weighted = [&](int j) {
            const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + columns[size_t(j)]));
            return _mm_mullo_epi16(_mm_unpacklo_epi8(pair, zero), weights[size_t(j)]);
        };
        for (; i + 4 <= count; i += 4) {
            const __m128i m0 = weighted(i);
            const __m128i m1 = weighted(i + 1);
            const __m128i m2 = weighted(i + 2);
            const __m128i m3 = weighted(i + 3);
            const __m128i first
                = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(m0, m1), _mm_unpackhi_epi64(m0, m1)), 8);
            const __m128i second
                = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(m2, m3), _mm_unpackhi_epi64(m2, m3)), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(sampled.data() + i), _mm_packus_epi16(first, second));
        }
        for (; i < count; ++i) {
            const int w = _mm_extract_epi16(weights[size_t(i)], 4);
#else
        for (; i < count; ++i) {
            const int w = weights[size_t(i)];
#endif
            const quint32 p = row[columns[size_t(i)]];
            const quint32 q = row[columns[size_t(i)] + 1];
            const auto wq = quint32(w);
            const quint32 wp = 256 - wq;
            const quint32 rb = (((p & 0xff00ffu) * wp + (q & 0xff00ffu) * wq) >> 8) & 0xff00ffu;
            const quint32 ag = (((p >> 8) & 0xff00ffu) * wp + ((q >> 8) & 0xff00ffu) * wq) & 0xff00ff00u;
            sampled[size_t(i)] = rb | ag;
        }
        filterRow(filter, sampled.data(), out + left, count, 0, 0xff000000u);
    }
}

void drawBrokenImageIcon(QPainter *painter, QSizeF canvas)
{
    const double s = StoryRenderer::brokenIconSize;
    const QRectF box((canvas.width() - s) / 2, (canvas.height() - s) / 2, s, s);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 3);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QRectF frame = box.adjusted(4, 8, -4, -8);
    // A picture frame torn by a zigzag, with a hill and a sun.
    QPainterPath left;
    left.moveTo(frame.center().x() + 2, frame.top());
    left.lineTo(frame.left(), frame.top());
    left.lineTo(frame.left(), frame.bottom());
    left.lineTo(frame.center().x() - 4, frame.bottom());
    left.lineTo(frame.center().x() + 4, frame.center().y() + 4);
    left.lineTo(frame.center().x() - 4, frame.center().y() - 4);
    left.closeSubpath();
    painter->drawPath(left);
    QPainterPath right;
    right.moveTo(frame.center().x() + 8, frame.top());
    right.lineTo(frame.right(), frame.top());
    right.lineTo(frame.right(), frame.bottom());
    right.lineTo(frame.center().x() + 2, frame.bottom());
    right.lineTo(frame.center().x() + 10, frame.center().y() + 4);
    right.lineTo(frame.center().x() + 2, frame.center().y() - 4);
    right.closeSubpath();
    painter->drawPath(right);
    painter->setBrush(Qt::white);
    painter->drawEllipse(QPointF(frame.left() + 8, frame.top() + 8), 3, 3);
    painter->restore();
}

void drawSpeaker(QPainter *painter, QRectF box, bool muted)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const double u = box.width() / 24.0;
    painter->translate(box.topLeft());
    painter->scale(u, u);
    QPainterPath body;
    body.moveTo(3, 9);
    body.lineTo(7, 9);
    body.lineTo(12, 4);
    body.lineTo(12, 20);
    body.lineTo(7, 15);
    body.lineTo(3, 15);
    body.closeSubpath();
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->drawPath(body);
    QPen pen(Qt::white, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    if (muted) {
        painter->drawLine(QPointF(16, 9), QPointF(22, 15));
        painter->drawLine(QPointF(22, 9), QPointF(16, 15));
    } else {
        painter->drawArc(QRectF(9, 8, 8, 8), -60 * 16, 120 * 16);
        painter->drawArc(QRectF(7, 4, 14, 16), -60 * 16, 120 * 16);
    }
    painter->restore();
}

} // namespace

namespace {

// Device pixels per logical pixel where the painter draws now: the device's
// ratio, or the painter's own scale when the device has none (a painted
// item's image is drawn into at the window's ratio through a scale).
double pixelRatioOf(QPainter *painter)
{
    const QTransform t = painter->deviceTransform();
    const double scale = std::hypot(t.m11(), t.m12());
    const double device = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    return qMax(1.0, qMax(scale, device));
}

} // namespace

QString StoryRenderer::pollButtonText(const QString &option, int index, const StoryPoll &poll)
{
    QString text;
    if (poll.voted == index + 1)
        text += QStringLiteral("✓ ");
    text += option;
    if (poll.voted > 0 && index < poll.votes.size())
        text += QStringLiteral(" · ") + poll.votes.at(index);
    return text;
}

// ---- the cached layout of one document at one size ------------------------------------------

struct StoryRenderer::Layout
{
    QSizeF size;
    double dpr = 0;
    StoryViewDecor decor;
    QList<QSize> stickerSizes;
    bool valid = false;

    struct Button
    {
        QRectF rect;
        Text text;
    };
    struct Item
    {
        StoryLayerPlacement placement;
        Text text;
        QPointF textAt;
        QRectF chip; // chip or card
        QImage glow; // the neon glow at glowDpr, made when first painted
        double glowDpr = 0;
        QRectF glowRect;
        Text question;
        QPointF questionAt;
        std::vector<Button> buttons;
    };
    std::vector<Item> items;
    Text notice;
};

struct StoryRenderer::BaseCache
{
    qint64 key = 0;
    QSize pixelSize;
    StoryColorMatrix matrix{};
    QImage image;
};

StoryRenderer::StoryRenderer() : StoryRenderer(StoryDocument())
{ }

StoryRenderer::StoryRenderer(StoryDocument document)
    : m_document(std::move(document)), m_layout(std::make_unique<Layout>()), m_base(std::make_unique<BaseCache>())
{ }

StoryRenderer::~StoryRenderer() = default;

void StoryRenderer::setDocument(StoryDocument document)
{
    if (document == m_document)
        return;
    const bool sameMedia = document.sourceUrl() == m_document.sourceUrl() && document.filter() == m_document.filter();
    m_document = std::move(document);
    m_layout->valid = false;
    if (!sameMedia)
        *m_base = BaseCache();
}

namespace {

QList<QSize> stickerSizesOf(const StoryDocument &document, const StoryImages &images)
{
    QList<QSize> sizes;
    for (const StoryLayer &layer : document.layers()) {
        if (layer.kind == StoryLayerKind::Sticker)
            sizes.append(images.stickers.value(layer.url).size());
    }
    return sizes;
}

} // namespace

StoryRenderer::Layout &StoryRenderer::layoutFor(QSizeF size, const StoryImages &images, const StoryViewDecor &decor)
{
    Layout &cache = *m_layout;
    const QList<QSize> stickerSizes = stickerSizesOf(m_document, images);
    if (cache.valid && cache.size == size && cache.decor == decor && cache.stickerSizes == stickerSizes)
        return cache;
    cache = Layout();
    cache.size = size;
    cache.decor = decor;
    cache.stickerSizes = stickerSizes;
    cache.valid = true;

    const double maxWidth = 0.8 * size.width();
    const StoryPoll &poll = decor.poll ? *decor.poll : m_document.poll();
    int sticker = 0;
    for (const StoryLayer &layer : m_document.layers()) {
        Layout::Item item;
        QSizeF content;
        switch (layer.kind) {
        case StoryLayerKind::Text: {
            item.text = layOut(layer.text, layerTextFont(layer.font), maxWidth, layer.align, decor.direction);
            content = item.text.size;
            break;
        }
        case StoryLayerKind::Emoji:
            item.text = layOut(layer.text, emojiFont(emojiPixelSize), maxWidth, StoryAlign::Center, decor.direction);
            content = item.text.size;
            break;
        case StoryLayerKind::Sticker: {
            const QSize picture = stickerSizes.value(sticker++);
            const double width = qMin(stickerWidth, maxWidth);
            content
                = picture.isEmpty() ? QSizeF(width, width) : QSizeF(width, width * picture.height() / picture.width());
            break;
        }
        case StoryLayerKind::Mention:
        case StoryLayerKind::Link:
        case StoryLayerKind::Music: {
            QString label = layer.text;
            if (layer.kind == StoryLayerKind::Music)
                label = QStringLiteral("♪  ") + (layer.musicMissing ? decor.musicFallbackLabel : layer.text);
            item.text = layOut(label, pixelFont(chipPixelSize, QFont::DemiBold), maxWidth - 2 * chipPaddingX,
                StoryAlign::Center, decor.direction);
            content = QSizeF(item.text.size.width() + 2 * chipPaddingX, item.text.size.height() + 2 * chipPaddingY);
            item.textAt = QPointF(chipPaddingX, chipPaddingY);
            item.chip = QRectF(QPointF(0, 0), content);
            break;
        }
        case StoryLayerKind::Poll: {
            const double width = qMin(pollCardWidth, maxWidth);
            const double inner = width - 2 * pollPadding;
            item.question = layOut(
                layer.text, pixelFont(pollQuestionSize, QFont::Bold), inner, StoryAlign::Center, decor.direction);
            item.questionAt = QPointF(pollPadding + (inner - item.question.size.width()) / 2, pollPadding);
            double y = pollPadding + item.question.size.height() + 12;
            for (int i = 0; i < layer.options.size(); ++i) {
                Layout::Button button;
                button.rect = QRectF(pollPadding, y, inner, pollButtonHeight);
                button.text = layOut(pollButtonText(layer.options.at(i), i, poll),
                    pixelFont(chipPixelSize, QFont::DemiBold), inner - 16, StoryAlign::Center, decor.direction);
                if (button.text.size.height() + 8 > pollButtonHeight)
                    button.rect.setHeight(button.text.size.height() + 8);
                y += button.rect.height() + pollButtonGap;
                item.buttons.push_back(std::move(button));
            }
            y += pollPadding - (layer.options.isEmpty() ? 0 : pollButtonGap);
            content = QSizeF(width, y);
            item.chip = QRectF(QPointF(0, 0), content);
            break;
        }
        case StoryLayerKind::Unknown:
            break;
        }
        item.placement.size = content;
        item.placement.transform = layerTransform(layer, size, content);
        cache.items.push_back(std::move(item));
    }
    if (!decor.notice.isEmpty()) {
        cache.notice = layOut(decor.notice, pixelFont(noticePixelSize, QFont::Medium), size.width() - 2 * noticeSide,
            StoryAlign::Start, decor.direction);
    }
    return cache;
}

QList<StoryLayerPlacement> StoryRenderer::placements(
    QSizeF size, const StoryImages &images, const StoryViewDecor &decor)
{
    QList<StoryLayerPlacement> out;
    for (const Layout::Item &item : layoutFor(size, images, decor).items)
        out.append(item.placement);
    return out;
}

QList<StoryTarget> StoryRenderer::targets(QSizeF size, const StoryImages &images, const StoryViewDecor &decor)
{
    QList<StoryTarget> out;
    const Layout &layout = layoutFor(size, images, decor);
    for (int i = 0; i < m_document.layers().size(); ++i) {
        const StoryLayer &layer = m_document.layers().at(i);
        const Layout::Item &item = layout.items.at(i);
        if (layer.kind == StoryLayerKind::Link) {
            out.append({StoryTarget::Kind::Link, i, 0, item.chip, item.placement.transform, layer.url,
                decor.showControls && !layer.url.isEmpty()});
        } else if (layer.kind == StoryLayerKind::Poll) {
            for (int b = 0; b < int(item.buttons.size()); ++b) {
                out.append({StoryTarget::Kind::PollOption, i, b + 1, item.buttons.at(b).rect, item.placement.transform,
                    QString(), decor.showControls && !decor.busy});
            }
        }
    }
    if (m_document.music() && decor.showControls) {
        const QRectF mute(
            size.width() - muteMargin - muteSize, size.height() - muteMargin - muteSize, muteSize, muteSize);
        out.append({StoryTarget::Kind::Mute, -1, 0, mute, QTransform(), QString(), true});
    }
    return out;
}

// ---- painting ------------------------------------------------------------------------------

void StoryRenderer::paint(QPainter *painter, QSizeF size, const StoryImages &images, const StoryViewDecor &decor)
{
    if (size.isEmpty())
        return;
    Layout &layout = layoutFor(size, images, decor);
    const double dpr = pixelRatioOf(painter);
    painter->save();
    painter->setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    paintBase(painter, size, images);

    if (!images.drawing.isNull())
        painter->drawImage(QRectF(QPointF(0, 0), size), images.drawing);

    const QColor primary = AppPalette::primary();
    for (int i = 0; i < m_document.layers().size(); ++i) {
        const StoryLayer &layer = m_document.layers().at(i);
        Layout::Item &item = layout.items.at(i);
        if (item.placement.size.isEmpty())
            continue;
        painter->save();
        painter->setTransform(item.placement.transform, true);
        painter->setRenderHint(QPainter::Antialiasing);
        switch (layer.kind) {
        case StoryLayerKind::Text:
            if (layer.background.alpha() > 0) {
                for (const QRectF &line : item.text.lineRects)
                    painter->fillRect(line.adjusted(-textBackgroundPad, 0, textBackgroundPad, 0), layer.background);
            }
            if (layer.font == StoryFont::Neon) {
                const double scale = dpr * layer.scale;
                if (item.glow.isNull() || item.glowDpr != scale) {
                    const double pad = neonBlurRadius;
                    item.glowRect
                        = QRectF(-pad, -pad, item.text.size.width() + 2 * pad, item.text.size.height() + 2 * pad);
                    QImage glow((item.glowRect.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
                    glow.fill(Qt::transparent);
                    {
                        QPainter g(&glow);
                        g.scale(scale, scale);
                        item.text.draw(&g, QPointF(pad, pad), layer.color);
                    }
                    // Three passes whose reach adds up to the glow's radius.
                    boxBlur(glow, qMax(1, qRound(neonBlurRadius * scale / 3)));
                    item.glow = glow;
                    item.glowDpr = scale;
                }
                painter->drawImage(item.glowRect, item.glow);
            }
            item.text.draw(painter, QPointF(0, 0), layer.color);
            break;
        case StoryLayerKind::Emoji:
            item.text.draw(painter, QPointF(0, 0), Qt::white);
            break;
        case StoryLayerKind::Sticker: {
            const QImage picture = images.stickers.value(layer.url);
            if (!picture.isNull())
                painter->drawImage(QRectF(QPointF(0, 0), item.placement.size), picture);
            break;
        }
        case StoryLayerKind::Mention:
        case StoryLayerKind::Music: {
            const double radius = item.chip.height() / 2;
            painter->setPen(Qt::NoPen);
            painter->setBrush(chipShade);
            painter->drawRoundedRect(item.chip, radius, radius);
            item.text.draw(painter, item.textAt, Qt::white);
            break;
        }
        case StoryLayerKind::Link: {
            const double radius = item.chip.height() / 2;
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::white);
            painter->drawRoundedRect(item.chip, radius, radius);
            item.text.draw(painter, item.textAt, primary);
            break;
        }
        case StoryLayerKind::Poll: {
            painter->setPen(Qt::NoPen);
            // The elevation: a soft edge under the card.
            painter->setBrush(QColor(0, 0, 0, 40));
            painter->drawRoundedRect(item.chip.translated(0, 3), 18, 18);
            painter->setBrush(QColor(0, 0, 0, 30));
            painter->drawRoundedRect(item.chip.translated(0, 1), 17, 17);
            painter->setBrush(Qt::white);
            painter->drawRoundedRect(item.chip, 16, 16);
            item.question.draw(painter, item.questionAt, cardInk);
            const bool enabled = decor.showControls && !decor.busy;
            for (const Layout::Button &button : item.buttons) {
                QColor fill = primary;
                fill.setAlphaF(enabled ? 0.12 : 0.06);
                painter->setPen(Qt::NoPen);
                painter->setBrush(fill);
                painter->drawRoundedRect(button.rect, 10, 10);
                QColor ink = primary;
                if (!enabled)
                    ink.setAlphaF(0.55);
                const QPointF at(button.rect.left() + (button.rect.width() - button.text.size.width()) / 2,
                    button.rect.top() + (button.rect.height() - button.text.size.height()) / 2);
                button.text.draw(painter, at, ink);
            }
            break;
        }
        case StoryLayerKind::Unknown:
            break;
        }
        painter->restore();
    }

    if (m_document.music() && decor.showControls) {
        const QRectF mute(
            size.width() - muteMargin - muteSize, size.height() - muteMargin - muteSize, muteSize, muteSize);
        drawSpeaker(painter, mute.adjusted(8, 8, -8, -8), decor.muted);
    }
    if (layout.notice.layout) {
        const QPointF at(noticeSide, size.height() - noticeBottom - layout.notice.size.height());
        layout.notice.draw(painter, at, Qt::white);
    }
    painter->restore();
}

void StoryRenderer::paintBase(QPainter *painter, QSizeF size, const StoryImages &images)
{
    const QRectF canvas(QPointF(0, 0), size);
    if (m_document.base() == StoryDocument::Base::Gradient) {
        const auto colors = m_document.gradient();
        QLinearGradient gradient(canvas.topLeft(), canvas.bottomRight());
        gradient.setColorAt(0, colors[0]);
        gradient.setColorAt(0.5, colors[1]);
        gradient.setColorAt(1, colors[2]);
        painter->fillRect(canvas, gradient);
        return;
    }
    painter->fillRect(canvas, Qt::black);
    if (images.mediaFailed || m_document.sourceUnusable()) {
        drawBrokenImageIcon(painter, size);
        return;
    }
    if (images.media.isNull())
        return;
    // The filter runs over the media fitted into the canvas at the device's
    // pixels, so one filtered picture serves every repaint at this size.
    const double dpr = pixelRatioOf(painter);
    const QSize pixels(qCeil(size.width() * dpr), qCeil(size.height() * dpr));
    BaseCache &cache = *m_base;
    if (cache.image.isNull() || cache.key != images.media.cacheKey() || cache.pixelSize != pixels
        || cache.matrix != m_document.filter()) {
        cache.key = images.media.cacheKey();
        cache.pixelSize = pixels;
        cache.matrix = m_document.filter();
        filterBaseInto(cache.image, images.media, pixels, cache.matrix);
    }
    painter->drawImage(canvas, cache.image);
}

// ---- pixels -----------------------------------------------------------------------------------

QImage StoryRenderer::filteredBase(const QImage &media, QSize pixelSize, const StoryColorMatrix &matrix)
{
    QImage base;
    filterBaseInto(base, media, pixelSize, matrix);
    return base;
}

void StoryRenderer::filterBaseInto(QImage &base, const QImage &media, QSize pixelSize, const StoryColorMatrix &matrix)
{
    // A fresh 1080 x 1920 buffer a frame costs more than filling it: keep
    // the last one when it is ours alone.
    if (base.size() != pixelSize || base.format() != QImage::Format_RGB32 || !base.isDetached())
        base = QImage(pixelSize, QImage::Format_RGB32);
    if (base.isNull())
        return;
    const ColorFilter filter(matrix);
    const quint32 black = filter.apply(0xff000000u);
    QRectF target = media.isNull() ? QRectF() : fitted(QSizeF(media.size()), QSizeF(pixelSize));
    if (target.isEmpty()) {
        base.fill(black);
        return;
    }
    // Media of the canvas's own size lands on whole pixels, unblurred.
    if (target.size().toSize() == media.size())
        target = QRectF(QPointF(qRound(target.left()), qRound(target.top())), QSizeF(media.size()));
    // The sampler reads RGB32 or premultiplied ARGB32 (over black, a
    // premultiplied pixel is its own colour) of at least 2 x 2 pixels.
    QImage source = media;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32_Premultiplied)
        source.convertTo(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (source.width() < 2 || source.height() < 2)
        source = source.scaled(qMax(2, source.width()), qMax(2, source.height()));
    scaleAndFilter(base, source, target, filter, black);
}

void StoryRenderer::applyColorMatrix(QImage &image, const StoryColorMatrix &matrix)
{
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_RGB32);
    const ColorFilter filter(matrix);
    // Each row from a copy: a row read and written in place keeps the
    // compiler from its vector loop.
    std::vector<quint32> row(static_cast<size_t>(image.width()));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        std::copy(line, line + image.width(), row.begin());
        filterRow(filter, row.data(), line, image.width(), 0xff000000u, 0);
    }
}

void StoryRenderer::boxBlur(QImage &image, int radius, int passes)
{
    if (radius < 1 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const int window = 2 * radius + 1;
    std::vector<QRgb> buffer(size_t(qMax(w, h)));
    // One pass along a row or column: a running sum over the window, the
    // pixels beyond the edges counted as transparent.
    const auto blurLine = [&](QRgb *start, int count, int stride) {
        for (int i = 0; i < count; ++i)
            buffer[size_t(i)] = start[i * stride];
        int sum[4] = {0, 0, 0, 0};
        const auto add = [&](QRgb p, int sign) {
            sum[0] += sign * int(qAlpha(p));
            sum[1] += sign * int(qRed(p));
            sum[2] += sign * int(qGreen(p));
            sum[3] += sign * int(qBlue(p));
        };
        for (int i = 0; i < qMin(radius, count); ++i)
            add(buffer[size_t(i)], 1);
        for (int i = 0; i < count; ++i) {
            if (i + radius < count)
                add(buffer[size_t(i + radius)], 1);
            if (i - radius - 1 >= 0)
                add(buffer[size_t(i - radius - 1)], -1);
            const int half = window / 2; // rounded, so faint edges are not cut short
            start[i * stride] = qRgba(
                (sum[1] + half) / window, (sum[2] + half) / window, (sum[3] + half) / window, (sum[0] + half) / window);
        }
    };
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y)
            blurLine(reinterpret_cast<QRgb *>(image.scanLine(y)), w, 1);
        const int stride = int(image.bytesPerLine() / 4);
        auto *bits = reinterpret_cast<QRgb *>(image.bits());
        for (int x = 0; x < w; ++x)
            blurLine(bits + x, h, stride);
    }
}
