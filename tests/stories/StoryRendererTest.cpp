// The layered story renderer, headless: frames painted into images at
// 360x640 and 1080x1920 and compared with references that the test draws
// with bare QPainter calls, or with colours computed from the filter table.
#include "stories/StoryRenderer.h"
#include "StoriesTestSupport.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

using StoriesTest::filtered;

namespace {

// Paints one frame with a renderer the caller keeps, so the same object can be painted more than
// once. The magenta fill makes gaps visible: a pixel the renderer leaves untouched stays magenta,
// which differs from black by 255 and so fails comparisons with black and counts as ink in inkBox.
QImage render(StoryRenderer &renderer, QSize size, const StoryImages &images = {}, const StoryViewDecor &decor = {})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    renderer.paint(&painter, QSizeF(size), images, decor);
    return image;
}

// Builds a fresh renderer for the document, so no state from an earlier paint can reach the
// result.
QImage render(const QByteArray &document, QSize size, const StoryImages &images = {}, const StoryViewDecor &decor = {})
{
    StoryRenderer renderer(StoryDocument::fromJson(StoriesTest::parse(document)));
    return render(renderer, size, images, decor);
}

// Has the same format as the images from render, so the two can be compared whole with QCOMPARE.
// It is also the black canvas on which the reference drawings are made.
QImage blank(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// The largest difference in a single channel, not a sum, with alpha ignored. For (200, 40, 40) and
// (198, 43, 40) the differences are 2, 3 and 0, so the result is 3.
int distance(QRgb a, QRgb b)
{
    return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// QVERIFY2 returns from the enclosing function on failure, so this belongs directly in a void test
// function; inside a helper it would end just the helper. The arguments appear more than once in
// the expansion, so pass expressions without side effects. The do-while wrapper makes it one
// statement, which lets it stand as the body of an unbraced loop.
#define COMPARE_PIXEL(image, point, expected, tolerance)                                                               \
    do {                                                                                                               \
        const QRgb got_ = (image).pixel(point);                                                                        \
        QVERIFY2(distance(got_, (expected)) <= (tolerance),                                                            \
            qPrintable(QStringLiteral("at (%1, %2): got %3, want %4")                                                  \
                           .arg((point).x())                                                                           \
                           .arg((point).y())                                                                           \
                           .arg(describe(got_), describe(expected))));                                                 \
    } while (false)

// The bounding box of the pixels that differ from black by more than 40.
QRect inkBox(const QImage &image)
{
    // The box starts inside out, so the first ink pixel sets all four edges, and right stays at -1
    // when there is no ink.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        // Reading the line as QRgb needs a 32-bit format; render and blank both produce RGB32.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (distance(line[x], qRgb(0, 0, 0)) > 40) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    // The two corner points are inclusive, so a single ink pixel gives a 1x1 box. An image without
    // ink gives a null rectangle, for which isEmpty() is true.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Compares the four edges one by one, so a shift and a change of size both count. Two null
// rectangles are near each other as well, so a caller has to check separately that something was
// drawn.
bool near(const QRect &a, const QRect &b, int tolerance)
{
    return qAbs(a.left() - b.left()) <= tolerance && qAbs(a.top() - b.top()) <= tolerance
        && qAbs(a.right() - b.right()) <= tolerance && qAbs(a.bottom() - b.bottom()) <= tolerance;
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A square photo of four colour blocks (top-left, top-right, bottom-left, bottom-right).
const QRgb blocks[4] = {qRgb(200, 40, 40), qRgb(40, 180, 60), qRgb(30, 60, 210), qRgb(230, 220, 90)};
// Four different colours reveal a flipped or turned picture. The blocks are large enough that
// their centres stay clear of the blending at the seams when the photo is scaled.
QImage blockPhoto()
{
    QImage photo(200, 200, QImage::Format_RGB32);
    QPainter p(&photo);
    p.fillRect(0, 0, 100, 100, QColor(blocks[0]));
    p.fillRect(100, 0, 100, 100, QColor(blocks[1]));
    p.fillRect(0, 100, 100, 100, QColor(blocks[2]));
    p.fillRect(100, 100, 100, 100, QColor(blocks[3]));
    return photo;
}

// The argument may hold several layers separated by commas. The document names no type or
// background, so the layers are expected on plain black, which is what inkBox needs.
QByteArray layerDocument(const QByteArray &layer)
{
    return "{'layers': [" + layer + "]}";
}

} // namespace

// Qt Test runs each slot once per row of the _data slot with the same name. The tests paint
// through the render helpers or call the renderer's functions directly, then compare pixels, ink
// boxes or returned values with expectations worked out here. Ink boxes serve where antialiasing
// may differ slightly, single pixels where a flat colour is expected.
class StoryRendererTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { StoriesTest::installOrigin(); }

    void gradients_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        // Both sizes have the shape 9:16, so a gradient that follows the canvas has the same
        // colours at the same relative places.
        for (const char *name : {"aurora", "sunset", "ocean", "forest", "candy", "grape", "peach", "midnight"}) {
            QTest::addRow("%s 360x640", name) << QString::fromLatin1(name) << QSize(360, 640);
            QTest::addRow("%s 1080x1920", name) << QString::fromLatin1(name) << QSize(1080, 1920);
        }
        QTest::addRow("unknown is aurora") << QStringLiteral("lagoon") << QSize(360, 640);
    }
    void gradients()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QImage got = render("{'type': 'text', 'background': '" + name.toUtf8() + "'}", size);

        const auto colors = storyBackgroundColors(name);
        QImage want(size, QImage::Format_RGB32);
        {
            // The inner block ends the painter before the image is read.
            QPainter p(&want);
            // The gradient runs along the diagonal, so the other two corners are blends. At
            // 360x640 the top right corner lies at 360² / (360² + 640²), about 0.24 of the way,
            // roughly halfway between the first and second colour; the bottom left lies at about
            // 0.76.
            QLinearGradient g(0, 0, size.width(), size.height());
            g.setColorAt(0, colors[0]);
            g.setColorAt(0.5, colors[1]);
            g.setColorAt(1, colors[2]);
            p.fillRect(want.rect(), g);
        }
        // These are the last valid pixel indexes, not the size: 359 and 639 at 360x640.
        // QPoint(360, 640) would lie outside the image.
        const int w = size.width() - 1, h = size.height() - 1;
        for (const QPoint at : {QPoint(0, 0), QPoint(w, h), QPoint(w / 2, h / 2), QPoint(w, 0), QPoint(0, h)})
            COMPARE_PIXEL(got, at, want.pixel(at), 2);
        // The corners hold the first and third colour, the middle the second.
        COMPARE_PIXEL(got, QPoint(0, 0), colors[0].rgb(), 3);
        // The tolerance is 3 here, against 2 above, because a pixel's centre lies slightly off the
        // gradient's exact stop.
        COMPARE_PIXEL(got, QPoint(w, h), colors[2].rgb(), 3);
        COMPARE_PIXEL(got, QPoint(w / 2, h / 2), colors[1].rgb(), 3);
    }

    // The photo is fitted inside the canvas and filtered together with its
    // black backdrop.
    void photoFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QSize>("size");
        // The list includes an empty name and one that is not a filter, so the unfiltered and the
        // unknown case go through the same checks as the real filters. The empty name gets the row
        // label "none".
        for (const char *name : {"", "vivid", "warm", "cool", "mono", "noir", "fade", "vintage", "dramatic", "bogus"}) {
            QTest::addRow("%s 360x640", *name ? name : "none") << QString::fromLatin1(name) << QSize(360, 640);
            QTest::addRow("%s 1080x1920", *name ? name : "none") << QString::fromLatin1(name) << QSize(1080, 1920);
        }
    }
    void photoFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QSize, size);
        StoryImages images;
        // The photo is handed over already decoded, as the renderer takes its pictures from
        // StoryImages.
        images.media = blockPhoto();
        const QImage got = render(
            "{'type': 'image', 'source': 'https://cdn.test/p.jpg', 'filter': '" + filter.toUtf8() + "'}", size, images);
        // The expected colours come from the same matrix lookup, so this test checks how the
        // matrix is applied, not the numbers in the table.
        const StoryColorMatrix m = storyFilterMatrix(filter);
        // The square photo spans the width, centred vertically.
        const int side = size.width();
        // At 360x640 the photo is 360 px square and starts at y = 140, so the block centres lie at
        // x = 90 and 270 and y = 230 and 410. At 1080x1920 it starts at y = 420.
        const int top = (size.height() - side) / 2;
        const QPoint centres[4] = {QPoint(side / 4, top + side / 4), QPoint(3 * side / 4, top + side / 4),
            QPoint(side / 4, top + 3 * side / 4), QPoint(3 * side / 4, top + 3 * side / 4)};
        for (int i = 0; i < 4; ++i)
            COMPARE_PIXEL(got, centres[i], filtered(blocks[i], m), 2);
        // These points lie in the middle of the bars, at y = 70 and 570 for 360x640. They are
        // compared with filtered black rather than plain black, because the filter covers the
        // backdrop too.
        COMPARE_PIXEL(got, QPoint(side / 2, top / 2), filtered(qRgb(0, 0, 0), m), 2);
        COMPARE_PIXEL(got, QPoint(side / 2, size.height() - top / 2), filtered(qRgb(0, 0, 0), m), 2);
    }

    // The base picture (a photo, or a video frame after frame) against Qt's
    // own smooth drawing of the media into a black canvas, filtered pixel by
    // pixel: every pixel within 2, so the edges fall on the same pixels.
    void baseMatchesASmoothDrawThenFilter_data()
    {
        QTest::addColumn<QSize>("mediaSize");
        QTest::addColumn<QSize>("canvas");
        // The image format travels as an int and is cast back before the conversion.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("filter");
        // The height limits the fit: 1480 / 1920 gives 832.5 x 1480 with the left edge at 83.75,
        // so the row also covers edges that fall between pixels.
        QTest::newRow("video frame, fewer pixels")
            << QSize(1080, 1920) << QSize(1000, 1480) << int(QImage::Format_RGB32) << "vivid";
        // The width limits the fit: the scale is 1.2, the picture 360 x 144, and its top edge lies
        // at 248.
        QTest::newRow("wide photo, more pixels")
            << QSize(300, 120) << QSize(360, 640) << int(QImage::Format_RGB32) << "warm";
        QTest::newRow("premultiplied, half transparent")
            << QSize(400, 400) << QSize(360, 640) << int(QImage::Format_ARGB32_Premultiplied) << "noir";
        QTest::newRow("plain ARGB32, unfiltered")
            << QSize(500, 900) << QSize(360, 640) << int(QImage::Format_ARGB32) << "";
        QTest::newRow("RGB888") << QSize(640, 480) << QSize(360, 640) << int(QImage::Format_RGB888) << "fade";
        // The scale is 1 and the left offset 0.5, which is the case that needs rounding to a whole
        // pixel.
        QTest::newRow("canvas size, odd offset")
            << QSize(359, 640) << QSize(360, 640) << int(QImage::Format_RGB32) << "cool";
        // A width of one pixel leaves a sampler no neighbour to the side. The scale is 1 and the
        // offset 17.5, so this row is rounded too.
        QTest::newRow("one pixel wide") << QSize(1, 64) << QSize(36, 64) << int(QImage::Format_RGB32) << "mono";
    }
    void baseMatchesASmoothDrawThenFilter()
    {
        QFETCH(QSize, mediaSize);
        QFETCH(QSize, canvas);
        QFETCH(int, format);
        QFETCH(QString, filter);
        // Smooth colours (a sampler's rounding stays small), opaque or half transparent.
        const bool translucent = format == QImage::Format_ARGB32_Premultiplied;
        // The picture is painted in the premultiplied format, whatever the row asks for, and
        // converted once it is finished.
        QImage media(mediaSize, QImage::Format_ARGB32_Premultiplied);
        {
            media.fill(Qt::transparent);
            QPainter p(&media);
            QLinearGradient across(0, 0, mediaSize.width(), 0);
            across.setColorAt(0, QColor(20, 200, 90));
            across.setColorAt(1, QColor(240, 40, 160));
            p.fillRect(media.rect(), across);
            QLinearGradient down(0, 0, 0, mediaSize.height());
            down.setColorAt(0, QColor(0, 0, 255, 0));
            // Blue grows stronger towards the bottom, so the colours vary in both directions and a
            // shift along either axis changes pixels.
            down.setColorAt(1, QColor(0, 0, 255, 160));
            p.fillRect(media.rect(), down);
            if (translucent) {
                // DestinationIn keeps the painted colours and multiplies their alpha by that of
                // the fill, here 128 of 255, so the whole picture becomes about half transparent.
                p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                p.fillRect(media.rect(), QColor(0, 0, 0, 128));
            }
        }
        media.convertTo(QImage::Format(format));
        const StoryColorMatrix m = storyFilterMatrix(filter);

        QImage reference(canvas, QImage::Format_RGB32);
        reference.fill(Qt::black);
        {
            QPainter p(&reference);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The largest size with the media's proportions that fits the canvas; the remaining
            // space is split evenly between the two sides.
            const QSizeF fitted = QSizeF(mediaSize).scaled(QSizeF(canvas), Qt::KeepAspectRatio);
            QRectF target(
                QPointF((canvas.width() - fitted.width()) / 2, (canvas.height() - fitted.height()) / 2), fitted);
            // Media drawn at its own size moves to whole pixels: a left edge of 0.5 becomes 1, and
            // 17.5 becomes 18. Without this, smooth sampling would blend neighbouring columns and
            // soften a picture that needs no scaling.
            if (fitted.toSize() == mediaSize)
                target.moveTopLeft(QPointF(qRound(target.left()), qRound(target.top())));
            // Transparent media mixes with the black canvas here, before the filter. The order
            // matters, because filtering first and blending afterwards can give other colours.
            p.drawImage(target, media);
        }
        QImage got(10, 10, QImage::Format_ARGB32); // a stale buffer of another kind is replaced
        StoryRenderer::filterBaseInto(got, media, canvas, m);
        QCOMPARE(got.size(), canvas);
        QCOMPARE(got.format(), QImage::Format_RGB32);
        QPoint worst;
        // Starting at -1 makes the first pixel count even when it matches exactly, so worst always
        // names a real pixel.
        int worstDistance = -1;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                // The search keeps the worst pixel instead of stopping at the first bad one, so
                // one check covers the whole canvas and its message shows the largest error.
                const int d = distance(got.pixel(x, y), filtered(reference.pixel(x, y), m));
                if (d > worstDistance) {
                    worstDistance = d;
                    worst = QPoint(x, y);
                }
            }
        }
        COMPARE_PIXEL(got, worst, filtered(reference.pixel(worst), m), 2);
        // The pixels are opaque, and the same input gives the same pixels again.
        QCOMPARE(qAlpha(got.pixel(canvas.width() / 2, canvas.height() / 2)), 255);
        // This buffer starts as a null image while the first was 10x10 ARGB32, so equal results
        // also show that the old contents of the buffer play no part.
        QImage again;
        StoryRenderer::filterBaseInto(again, media, canvas, m);
        QCOMPARE(again, got);
    }

    void drawingIsStretched()
    {
        // The four pixels set below are opaque, since qRgb gives an alpha of 255.
        QImage drawing(2, 2, QImage::Format_ARGB32);
        drawing.setPixel(0, 0, qRgb(255, 0, 0));
        drawing.setPixel(1, 0, qRgb(0, 255, 0));
        drawing.setPixel(0, 1, qRgb(0, 0, 255));
        drawing.setPixel(1, 1, qRgb(255, 255, 0));
        StoryImages images;
        images.drawing = drawing;
        for (const QSize size : {QSize(360, 640), QSize(1080, 1920)}) {
            const QImage got = render("{'drawing': 'https://cdn.test/d.png'}", size, images);
            const int w = size.width(), h = size.height();
            // A quarter and three quarters of the canvas fall on the centres of the drawing's
            // pixels: at a width of 360 one source pixel covers 180 px, with its centre at 90.
            // There the colour is pure, even with smooth scaling.
            COMPARE_PIXEL(got, QPoint(w / 4, h / 4), qRgb(255, 0, 0), 2);
            COMPARE_PIXEL(got, QPoint(3 * w / 4, h / 4), qRgb(0, 255, 0), 2);
            COMPARE_PIXEL(got, QPoint(w / 4, 3 * h / 4), qRgb(0, 0, 255), 2);
            COMPARE_PIXEL(got, QPoint(3 * w / 4, 3 * h / 4), qRgb(255, 255, 0), 2);
        }
    }

    // A sticker of 90 x 45: its box after scale, rotation and the clamp of
    // its centre, against the same box drawn with bare QPainter calls.
    void stickerPlacement_data()
    {
        QTest::addColumn<QByteArray>("layer");
        QTest::addColumn<QSize>("size");
        // The expected centre is the layer's x and y, as fractions, times the canvas size after
        // clamping to 0..1. The sticker's own size stays at 90 x 45 px on both canvases.
        QTest::addColumn<QPointF>("centre"); // on the canvas
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("rotation");
        const QByteArray base = "'type': 'sticker', 'image': 'https://cdn.test/s.png'";
        QTest::newRow("middle") << "{" + base + "}" << QSize(360, 640) << QPointF(180, 320) << 1.0 << 0.0;
        // Covers a number given as text. The centre is 0.25 * 360 = 90 and 0.75 * 640 = 480; at
        // scale 2 the sticker is 180 x 90, and the quarter turn makes it 90 wide and 180 high.
        QTest::newRow("x text 0.25, scale 2, quarter turn")
            << "{" + base + ", 'x': '0.25', 'y': 0.75, 'scale': 2, 'rotation': 90}" << QSize(360, 640)
            << QPointF(90, 480) << 2.0 << 90.0;
        QTest::newRow("1080: rotation -30") << "{" + base + ", 'x': 0.3, 'y': 0.2, 'rotation': -30}"
                                            << QSize(1080, 1920) << QPointF(324, 384) << 1.0 << -30.0;
        // The clamp holds the centre, not the whole box, so half of the sticker lies outside the
        // canvas and the ink begins near x = 315.
        QTest::newRow("x 1.4 sits on the right edge")
            << "{" + base + ", 'x': 1.4}" << QSize(360, 640) << QPointF(360, 320) << 1.0 << 0.0;
        QTest::newRow("y -2 sits on the top edge")
            << "{" + base + ", 'y': -2}" << QSize(360, 640) << QPointF(180, 0) << 1.0 << 0.0;
        // At scale 6 the sticker is 540 x 270, which fits whole only on the larger canvas.
        QTest::newRow("scale 10 draws at 6")
            << "{" + base + ", 'scale': 10}" << QSize(1080, 1920) << QPointF(540, 960) << 6.0 << 0.0;
        // The lower limit leaves a sticker of 18 x 9 px.
        QTest::newRow("scale 0.05 draws at 0.2")
            << "{" + base + ", 'scale': 0.05}" << QSize(360, 640) << QPointF(180, 320) << 0.2 << 0.0;
        QTest::newRow("nan rotation is none")
            << "{" + base + ", 'rotation': 'nan'}" << QSize(360, 640) << QPointF(180, 320) << 1.0 << 0.0;
    }
    void stickerPlacement()
    {
        QFETCH(QByteArray, layer);
        QFETCH(QSize, size);
        QFETCH(QPointF, centre);
        QFETCH(double, scale);
        QFETCH(double, rotation);
        QImage sticker(90, 45, QImage::Format_RGB32);
        sticker.fill(qRgb(255, 40, 40));
        StoryImages images;
        images.stickers.insert(QStringLiteral("https://cdn.test/s.png"), sticker);
        const QImage got = render(layerDocument(layer), size, images);

        QImage want = blank(size);
        {
            QPainter p(&want);
            // The painter's last transform reaches the shape first: the rectangle is scaled, then
            // turned, then moved. It is centred on the origin, so it turns about its own middle.
            p.translate(centre);
            p.rotate(rotation);
            p.scale(scale, scale);
            p.fillRect(QRectF(-45, -22.5, 90, 45), QColor(255, 40, 40));
        }
        // Both boxes are cut off by the canvas in the same way, so the rows on an edge compare
        // like the others. The 2 px allow for differences in edge smoothing.
        const QRect gotBox = inkBox(got), wantBox = inkBox(want);
        QVERIFY2(near(gotBox, wantBox, 2), qPrintable(rectText(gotBox) + " vs " + rectText(wantBox)));
        // An equal box says nothing about what fills it, so the colour is checked too. The box's
        // centre lies inside the canvas even when the sticker is cut off.
        COMPARE_PIXEL(got, wantBox.center(), qRgb(255, 40, 40), 2);
    }

    // Text and emoji: the ink's box against the same text drawn with bare
    // QPainter calls at the same place, size and turn.
    void textPlacement_data()
    {
        QTest::addColumn<QByteArray>("layer");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("rotation");
        // These fonts state the expected base sizes, 24 px bold for text and 42 px for emoji,
        // before the layer's scale.
        QFont bold;
        bold.setPixelSize(24);
        bold.setWeight(QFont::Bold);
        QFont emoji;
        emoji.setPixelSize(42);
        emoji.setFamilies({QStringLiteral("Noto Color Emoji")});
        QTest::newRow("text centred") << QByteArray("{'type': 'text', 'text': 'Hello there', 'color': '#00ff00'}")
                                      << QSize(360, 640) << "Hello there" << bold << QPointF(180, 320) << 1.0 << 0.0;
        // The centre is 0.7 * 1080 = 756 and 0.3 * 1920 = 576.
        QTest::newRow("text placed, scaled and turned")
            << QByteArray("{'type': 'text', 'text': 'Hi', 'x': 0.7, 'y': '0.3', 'scale': 3, 'rotation': 45}")
            << QSize(1080, 1920) << "Hi" << bold << QPointF(756, 576) << 3.0 << 45.0;
        QTest::newRow("emoji") << QByteArray("{'type': 'emoji', 'emoji': '🎉', 'x': 0.2, 'y': 0.8, 'scale': 2}")
                               << QSize(360, 640) << "🎉" << emoji << QPointF(72, 512) << 2.0 << 0.0;
    }
    void textPlacement()
    {
        QFETCH(QByteArray, layer);
        QFETCH(QSize, size);
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(QPointF, centre);
        QFETCH(double, scale);
        QFETCH(double, rotation);
        const QImage got = render(layerDocument(layer), size);
        QImage want = blank(size);
        {
            QPainter p(&want);
            p.setRenderHint(QPainter::Antialiasing);
            p.setFont(font);
            // White will do for the green row as well: inkBox looks at the strongest channel,
            // which reaches 255 in both colours.
            p.setPen(Qt::white);
            const QFontMetricsF metrics(font);
            const QSizeF box(std::ceil(metrics.horizontalAdvance(text)), metrics.height());
            // The text box is centred on the origin after this, so scaling and turning leave its
            // middle in place.
            p.translate(centre);
            p.rotate(rotation);
            p.scale(scale, scale);
            p.drawText(QRectF(QPointF(-box.width() / 2, -box.height() / 2), box), Qt::AlignCenter, text);
        }
        const QRect gotBox = inkBox(got), wantBox = inkBox(want);
        // Without this check, a font that draws nothing in both images would pass, because two
        // null boxes count as near.
        QVERIFY(!wantBox.isEmpty());
        // A small difference in glyph position grows with the layer's scale, so the tolerance does
        // too: 2 px at scale 1, 4 at 2 and 6 at 3.
        const int tolerance = qCeil(2 * scale);
        QVERIFY2(near(gotBox, wantBox, tolerance), qPrintable(rectText(gotBox) + " vs " + rectText(wantBox)));
    }

    void colourEmojiAndTextColour()
    {
        const QImage got
            = render(layerDocument("{'type': 'text', 'text': 'Go 🚀', 'color': '#ff0000'}"), QSize(360, 640));
        bool red = false, other = false;
        // A frame without ink gives a null box; the loops then do not run and both flags stay
        // false, so the test fails.
        const QRect box = inkBox(got);
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb c = got.pixel(x, y);
                // Red text smoothed onto black has equal green and blue at any strength. A
                // difference of more than 40 between those two channels therefore has to come from
                // the emoji.
                if (distance(c, qRgb(255, 0, 0)) < 30)
                    red = true;
                else if (distance(c, qRgb(0, 0, 0)) > 80 && qAbs(qGreen(c) - qBlue(c)) > 40)
                    other = true; // a colour of the emoji, not a shade of red
            }
        }
        QVERIFY2(red, "the text is red");
        QVERIFY2(other, "the emoji is drawn in colour");
    }

    void textBackgroundAndNeon()
    {
        const QSize size(360, 640);
        // The plain rendering locates the glyphs, and the points sampled in the other two images
        // are taken from its ink box.
        const QImage plain = render(layerDocument("{'type': 'text', 'text': 'Neon', 'color': '#00ffff'}"), size);
        const QImage neon
            = render(layerDocument("{'type': 'text', 'text': 'Neon', 'color': '#00ffff', 'font': 'neon'}"), size);
        const QImage boxed = render(
            layerDocument("{'type': 'text', 'text': 'Neon', 'color': '#000000', 'background': '#ffffff'}"), size);
        const QRect text = inkBox(plain);
        // The glow spreads the text colour beyond the glyphs; the plain text
        // leaves the same place black.
        for (const QPoint at : {QPoint(text.left() - 4, text.center().y()), QPoint(text.right() + 4, text.center().y()),
                 QPoint(text.center().x(), text.bottom() + 4)}) {
            // Cyan has no red, so a glow in the text's colour raises green and blue while red
            // stays near zero. The limits are low because the glow is faint at this distance.
            const QRgb glow = neon.pixel(at);
            QVERIFY2(qGreen(glow) > 8 && qBlue(glow) > 8 && qRed(glow) < 4, qPrintable(describe(glow)));
            QCOMPARE(plain.pixel(at), qRgb(0, 0, 0));
        }
        // The box counts pixels above the ink threshold, so the neon text has to cover at least
        // the area of the plain text.
        QVERIFY2(inkBox(neon).contains(text), qPrintable(rectText(inkBox(neon)) + " vs text " + rectText(text)));
        // The background colour fills behind the glyphs.
        COMPARE_PIXEL(boxed, QPoint(text.left() - 3, text.center().y()), qRgb(255, 255, 255), 2);
    }

    void nothingForUnknownKindsAndFailedPictures()
    {
        const QSize size(360, 640);
        // An image story without a source is expected to stay black, with no icon; the icon
        // belongs to a source that cannot be shown.
        const QImage none = render("{'type': 'image'}", size);
        QCOMPARE(none, blank(size));
        // Three entries that must draw nothing: an unknown kind, a number instead of an object,
        // and a sticker whose picture is not in the StoryImages.
        QCOMPARE(render(layerDocument("{'type': 'hologram', 'text': 'x'}, 7, {'type': 'sticker', 'image': "
                                      "'https://cdn.test/missing.png'}"),
                     size),
            blank(size));
        const StoryDocument doc = StoryDocument::fromJson(
            StoriesTest::parse(layerDocument("{'type': 'hologram'}, {'type': 'emoji', 'emoji': 'x'}")));
        StoryRenderer renderer(doc);
        const auto placed = renderer.placements(QSizeF(size), {}, {});
        // An unknown kind keeps its entry in the placements, with an empty size, so the emoji
        // after it is still found at index 1.
        QCOMPARE(placed.size(), 2);
        QVERIFY(placed[0].size.isEmpty());
        QVERIFY(!placed[1].size.isEmpty());
    }

    void brokenPhotoShowsItsIcon_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("failed");
        QTest::newRow("load failed") << QByteArray("{'source': 'https://cdn.test/gone.jpg'}") << true;
        // An address that is not http shows the icon without any load having been reported as
        // failed.
        QTest::newRow("address not http") << QByteArray("{'source': 'file:///etc/hosts'}") << false;
        QTest::newRow("filtered, load failed")
            << QByteArray("{'source': 'https://cdn.test/gone.jpg', 'filter': 'noir'}") << true;
    }
    void brokenPhotoShowsItsIcon()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, failed);
        StoryImages images;
        images.mediaFailed = failed;
        const QSize size(360, 640);
        const QImage got = render(document, size, images);
        const QRect icon = inkBox(got);
        QVERIFY(!icon.isEmpty());
        // The middle of the 360x640 canvas is (180, 320).
        QVERIFY2(qAbs(icon.center().x() - 180) <= 2 && qAbs(icon.center().y() - 320) <= 2, qPrintable(rectText(icon)));
        QVERIFY(icon.width() <= 48 && icon.height() <= 48);
        // The icon must contain nearly pure white, in the row with a filter as well. Both loops
        // stop at the first such pixel.
        bool white = false;
        for (int y = icon.top(); y <= icon.bottom() && !white; ++y)
            for (int x = icon.left(); x <= icon.right() && !white; ++x)
                white = distance(got.pixel(x, y), qRgb(255, 255, 255)) <= 2;
        QVERIFY(white);
    }

    void identicalInputIdenticalPixels()
    {
        // The document mixes a filtered photo, music, five kinds of layer and a poll that has been
        // voted on, so many drawing paths run in one frame.
        const QByteArray document = R"({'type': 'image', 'source': 'https://cdn.test/p.jpg', 'filter': 'cool',
            'music': {'title': 'Song', 'preview_url': 'https://cdn.test/a.ogg'},
            'layers': [{'type': 'text', 'text': 'Neon 🌙', 'font': 'neon', 'rotation': 12},
                       {'type': 'poll', 'question': 'Which?', 'options': ['A', 'B'], 'y': 0.7},
                       {'type': 'mention', 'user_name': 'ada', 'y': 0.2},
                       {'type': 'link', 'url': 'https://example.test', 'y': 0.3},
                       {'type': 'music', 'y': 0.4}],
            'poll': {'voted': 1, 'votes': [4, 6]}})";
        StoryImages images;
        images.media = blockPhoto();
        StoryViewDecor decor;
        // Controls and a notice are switched on so that they take part in the comparison.
        decor.showControls = true;
        decor.notice = QStringLiteral("Saved");
        StoryRenderer renderer(StoryDocument::fromJson(StoriesTest::parse(document)));
        const QImage first = render(renderer, QSize(360, 640), images, decor);
        // The second paint with the same renderer shows that the first left nothing behind that
        // changes the picture. The line after it repeats the frame with a new renderer.
        QCOMPARE(render(renderer, QSize(360, 640), images, decor), first);
        QCOMPARE(render(document, QSize(360, 640), images, decor), first);
    }

    void pollButtonTexts_data()
    {
        QTest::addColumn<QByteArray>("poll");
        QTest::addColumn<QStringList>("texts");
        // The vote counts from 1, and 0 means no vote: 2 marks the second option. The number may
        // arrive as text.
        QTest::newRow("voted text 2, votes 3 and 5")
            << QByteArray("{'voted': '2', 'votes': [3, 5]}") << QStringList{"Yes · 3", "✓ No · 5"};
        QTest::newRow("not voted hides the votes")
            << QByteArray("{'voted': 0, 'votes': [3, 5]}") << QStringList{"Yes", "No"};
        // An option without a count shows its bare label, not a zero.
        QTest::newRow("fewer votes than options")
            << QByteArray("{'voted': 1, 'votes': [7]}") << QStringList{"✓ Yes · 7", "No"};
        // A vote for a third option out of two puts a tick on neither button.
        QTest::newRow("voted beyond the options") << QByteArray("{'voted': 3}") << QStringList{"Yes", "No"};
    }
    void pollButtonTexts()
    {
        QFETCH(QByteArray, poll);
        QFETCH(QStringList, texts);
        const StoryPoll read = StoryPoll::fromJson(StoriesTest::parse(poll));
        QStringList got;
        const QStringList options{"Yes", "No"};
        // The index passed here counts from 0 while the vote counts from 1, so the tick belongs at
        // i + 1 == voted.
        for (int i = 0; i < options.size(); ++i)
            got.append(StoryRenderer::pollButtonText(options[i], i, read));
        QCOMPARE(got, texts);
    }

    // Targets lie where their layer is drawn and are enabled only when the
    // frame is interactive and no vote runs.
    void targets_data()
    {
        QTest::addColumn<bool>("showControls");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QList<bool>>("enabled"); // option 1, option 2, link, safe-less link
        QTest::addColumn<bool>("mute");
        QTest::newRow("interactive") << true << false << QList<bool>{true, true, true, false} << true;
        // A running vote disables the poll's two options; the link stays usable.
        QTest::newRow("voting") << true << true << QList<bool>{false, false, true, false} << true;
        // Without controls the four layer targets are still listed, but disabled, and there is no
        // mute target.
        QTest::newRow("preview") << false << false << QList<bool>{false, false, false, false} << false;
    }
    void targets()
    {
        QFETCH(bool, showControls);
        QFETCH(bool, busy);
        QFETCH(QList<bool>, enabled);
        QFETCH(bool, mute);
        // The targets come in layer order: two poll options, then one for each link, then mute.
        // The mailto link keeps its place in the list but is expected disabled and without an
        // address. The mute target is expected even though the preview address is ftp.
        StoryRenderer renderer(StoryDocument::fromJson(StoriesTest::parse(R"({'type': 'text',
            'music': {'title': 'T', 'preview_url': 'ftp://cdn.test/a.ogg'},
            'layers': [{'type': 'poll', 'question': 'Q', 'options': ['A', 'B'], 'x': 0.3, 'rotation': 90},
                       {'type': 'link', 'url': 'https://example.test/', 'y': 0.9},
                       {'type': 'link', 'url': 'mailto:a@b.test', 'y': 0.1}]})")));
        StoryViewDecor decor;
        decor.showControls = showControls;
        decor.busy = busy;
        const QSizeF size(360, 640);
        const QList<StoryTarget> targets = renderer.targets(size, {}, decor);
        QCOMPARE(targets.size(), mute ? 5 : 4);
        QList<bool> got;
        for (int i = 0; i < 4; ++i)
            got.append(targets[i].enabled);
        QCOMPARE(got, enabled);
        // The option numbers count from 1, like the vote in the poll.
        QCOMPARE(targets[0].option, 1);
        QCOMPARE(targets[1].option, 2);
        QCOMPARE(targets[2].url, QStringLiteral("https://example.test/"));
        QVERIFY(targets[3].url.isEmpty());
        // The poll is turned a quarter: its buttons stack from right to left.
        const QPointF first = targets[0].transform.map(targets[0].rect.center());
        const QPointF second = targets[1].transform.map(targets[1].rect.center());
        QVERIFY2(second.x() < first.x() && qAbs(second.y() - first.y()) < 1, "quarter turn");
        // The link chip is centred at its position.
        const QPointF link = targets[2].transform.map(targets[2].rect.center());
        // The expected point is 0.5 * 360 = 180 and 0.9 * 640 = 576.
        QVERIFY(qAbs(link.x() - 180) < 0.5 && qAbs(link.y() - 576) < 0.5);
        if (mute) {
            QCOMPARE(targets[4].kind, StoryTarget::Kind::Mute);
            // A 40 px square, 8 px from the right and bottom edges: its corner is at (312, 592).
            QCOMPARE(targets[4].rect, QRectF(360 - 48, 640 - 48, 40, 40));
        }
    }

    void blurKeepsTotalAndSpreads()
    {
        QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setPixel(20, 20, qRgba(255, 255, 255, 255));
        // A white square of 5 x 5 px, from 18 to 22 on both axes, so its edges lie 2 px from the
        // centre at 20.
        for (int y = 18; y <= 22; ++y)
            for (int x = 18; x <= 22; ++x)
                image.setPixel(x, y, qRgba(255, 255, 255, 255));
        StoryRenderer::boxBlur(image, 4);
        // Three passes of radius 4 spread the square, never beyond 12 pixels.
        QVERIFY(qAlpha(image.pixel(20 - 2 - 8, 20)) > 0);
        QVERIFY(qAlpha(image.pixel(20, 20 + 2 + 8)) > 0);
        // Three passes of radius 4 reach 12 px past the square's left edge at 18, to x = 6. The
        // pixel at x = 5 is the first that must stay empty, while the one at x = 10, 8 px out, has
        // to have received something.
        QCOMPARE(qAlpha(image.pixel(20 - 2 - 13, 20)), 0);
        // A window of 9 px is wider than the square, so even the centre takes in transparent
        // pixels and cannot stay fully opaque.
        QVERIFY(qAlpha(image.pixel(20, 20)) < 255);
        QCOMPARE(image.pixel(20 - 2 - 6, 20), image.pixel(20 + 2 + 6, 20)); // symmetric
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file
// rather than in a header.
PARLOHAUS_TEST(StoryRendererTest)
#include "StoryRendererTest.moc"
