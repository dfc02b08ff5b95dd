// Renders a 1080x1920 layered frame (ten texts, one of them neon; five
// emoji; three stickers; a mention; a poll) over a filtered photo through
// StoryRenderer, and the same content with bare QPainter calls in the same
// run, and prints the milliseconds per render of each. Then it scales and
// filters one 1080x1920 video frame to the viewer's largest canvas (500 x 740
// logical pixels at a device pixel ratio of 2). Nothing is asserted.
#include "stories/StoryRenderer.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>

namespace {

// Divisor for the timed loop only; the warm-up call in msPerRun comes on top, so each workload
// runs 41 times.
constexpr int kRuns = 40;
constexpr double kRatioTarget = 1.3;
constexpr double kVideoTargetMs = 4.0;
const QSize kCanvas(1080, 1920);
const QSize kVideoCanvas(1000, 1480);

QImage photo()
{
    QImage image(1200, 1600, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1200, 1600);
    g.setColorAt(0, QColor(30, 120, 200));
    g.setColorAt(1, QColor(240, 180, 60));
    p.fillRect(image.rect(), g);
    // The moduli keep every 100-pixel square inside the 1200x1600 image: x is at most 1099 and y
    // at most 1499. Square 12, for example, lands at x 1164 % 1100 = 64, y 2076 % 1500 = 576, with
    // hue 444 % 360 = 84.
    for (int i = 0; i < 40; ++i)
        p.fillRect(QRect((i * 97) % 1100, (i * 173) % 1500, 100, 100), QColor::fromHsv((i * 37) % 360, 200, 220));
    return image;
}

QJsonObject document()
{
    QJsonArray layers;
    // The index varies each property so that the texts differ in transform and style. Layer 9 gets
    // x 0.74, y 0.80, scale 1.2, rotation 26 and the classic font; layers 0, 3, 6 and 9 have a
    // black background.
    for (int i = 0; i < 10; ++i) {
        layers.append(QJsonObject{{"type", "text"}, {"text", QStringLiteral("Layer %1 of a story").arg(i)},
            {"x", 0.2 + 0.06 * i}, {"y", 0.08 + 0.08 * i}, {"scale", 1 + 0.2 * (i % 4)}, {"rotation", -10 + 4 * i},
            {"font", i == 0 ? "neon" : (i % 2 ? "classic" : "modern")}, {"color", "#ffffff"},
            {"background", i % 3 == 0 ? "#000000" : ""}});
    }
    const QStringList emoji{"🎉", "🌙", "🔥", "💜", "🚀"};
    for (int i = 0; i < 5; ++i)
        layers.append(
            QJsonObject{{"type", "emoji"}, {"emoji", emoji[i]}, {"x", 0.15 + 0.17 * i}, {"y", 0.85}, {"scale", 1.5}});
    // These addresses must match the keys main() inserts into StoryImages::stickers, s0 to s2.
    for (int i = 0; i < 3; ++i)
        layers.append(QJsonObject{{"type", "sticker"}, {"image", QStringLiteral("https://cdn.test/s%1.png").arg(i)},
            {"x", 0.2 + 0.3 * i}, {"y", 0.72}, {"scale", 2}, {"rotation", 15 * i}});
    layers.append(QJsonObject{{"type", "mention"}, {"user_name", "ada"}, {"x", 0.5}, {"y", 0.93}});
    layers.append(QJsonObject{{"type", "poll"}, {"question", "Coffee or tea?"},
        {"options", QJsonArray{"Coffee", "Tea"}}, {"x", 0.5}, {"y", 0.6}, {"scale", 1.5}});
    // The votes sit beside the layers rather than in the poll layer, so the button labels need
    // both the layer's option and doc.poll().
    return QJsonObject{{"type", "image"}, {"source", "https://cdn.test/p.jpg"}, {"filter", "vivid"}, {"layers", layers},
        {"poll", QJsonObject{{"voted", 1}, {"votes", QJsonArray{12, 30}}}}};
}

// Pixel sizes are cut to whole numbers, and without a family the application's default font stays
// in use.
QFont font(double px, int weight, const QString &family = {})
{
    QFont f;
    if (!family.isEmpty())
        f.setFamilies({family});
    f.setPixelSize(int(px));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The same content with plain QPainter calls: the filtered photo and the
// glow are made once beforehand (content, not drawing), every text is drawn
// with drawText at its transform.
struct BareDraw
{
    QImage base;
    QImage glow;
    QImage sticker;
    StoryDocument doc;

    // Layers are drawn in document order, so later ones cover earlier ones.
    void paint(QPainter &p) const
    {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), kCanvas), base);
        for (const StoryLayer &layer : doc.layers()) {
            // Transform, font, pen and brush all change below; without this save and the matching
            // restore, each layer's transform would add to the one before.
            p.save();
            // Positions are fractions of the canvas and name the layer's centre. Translating
            // before rotating and scaling makes the layer turn and grow around that centre. The
            // poll at 0.5, 0.6 is centred on pixel 540, 1152, and its scale of 1.5 makes the
            // 320-unit card 480 pixels wide.
            p.translate(layer.x * kCanvas.width(), layer.y * kCanvas.height());
            p.rotate(layer.rotation);
            p.scale(layer.scale, layer.scale);
            switch (layer.kind) {
            case StoryLayerKind::Text: {
                const QFont f = font(24, QFont::Bold);
                p.setFont(f);
                const QFontMetricsF m(f);
                const QRectF box(
                    -m.horizontalAdvance(layer.text) / 2, -m.height() / 2, m.horizontalAdvance(layer.text), m.height());
                if (layer.background.alpha())
                    p.fillRect(box, layer.background);
                // The glow image is stretched to the text box plus 12 units on each side, and has
                // to go down before the text to lie behind it.
                if (layer.font == StoryFont::Neon)
                    p.drawImage(box.adjusted(-12, -12, 12, 12), glow);
                p.setPen(layer.color);
                p.drawText(box, Qt::AlignCenter, layer.text);
                break;
            }
            case StoryLayerKind::Emoji:
                p.setFont(font(42, QFont::Normal, QStringLiteral("Noto Color Emoji")));
                p.drawText(QRectF(-40, -30, 80, 60), Qt::AlignCenter, layer.text);
                break;
            case StoryLayerKind::Sticker:
                p.drawImage(QRectF(-45, -45, 90, 90), sticker);
                break;
            case StoryLayerKind::Mention:
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, 140));
                p.drawRoundedRect(QRectF(-40, -18, 80, 36), 18, 18);
                p.setFont(font(16, QFont::DemiBold));
                p.setPen(Qt::white);
                p.drawText(QRectF(-40, -18, 80, 36), Qt::AlignCenter, layer.text);
                break;
            case StoryLayerKind::Poll: {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, 40));
                // The shadow is the card's shape 3 units lower, drawn first so that the card
                // leaves just its lower edge showing.
                p.drawRoundedRect(QRectF(-160, -77, 320, 160), 18, 18);
                p.setBrush(Qt::white);
                p.drawRoundedRect(QRectF(-160, -80, 320, 160), 16, 16);
                p.setFont(font(18, QFont::Bold));
                p.setPen(QColor(17, 24, 39));
                p.drawText(QRectF(-144, -64, 288, 24), Qt::AlignCenter, layer.text);
                p.setFont(font(16, QFont::DemiBold));
                for (int i = 0; i < layer.options.size(); ++i) {
                    // Buttons are 40 units high with gaps of 8: the first spans -28 to 12, the
                    // second 20 to 60. The card ends at 80, so its fixed height suits two options.
                    const QRectF button(-144, -28 + 48 * i, 288, 40);
                    p.setPen(Qt::NoPen);
                    p.setBrush(QColor(99, 102, 241, 30));
                    p.drawRoundedRect(button, 10, 10);
                    p.setPen(QColor(99, 102, 241));
                    // The label comes from the renderer's own function, so both sides of the
                    // comparison show the same wording.
                    p.drawText(button, Qt::AlignCenter, StoryRenderer::pollButtonText(layer.options[i], i, doc.poll()));
                }
                break;
            }
            default:
                break;
            }
            p.restore();
        }
    }
};

template<typename F>
double msPerRun(F &&run)
{
    // One untimed call first, so that one-time work such as loading fonts and glyphs stays out of
    // the average.
    run(); // warm
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRuns; ++i)
        run();
    // Nanoseconds to milliseconds, then per run: 80,000,000 ns over 40 runs gives 2 ms.
    return double(timer.nsecsElapsed()) / 1e6 / kRuns;
}

} // namespace

int main(int argc, char **argv)
{
    // Fonts and text drawing need the application object, so it comes before any of them.
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);

    const StoryDocument doc = StoryDocument::fromJson(document());
    StoryImages images;
    images.media = photo();
    QImage sticker(180, 180, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be filled. At 180 pixels square it
    // matches the 90-unit sticker box at the layers' scale of 2.
    sticker.fill(QColor(250, 200, 40));
    for (int i = 0; i < 3; ++i)
        images.stickers.insert(QStringLiteral("https://cdn.test/s%1.png").arg(i), sticker);

    QImage target(kCanvas, QImage::Format_RGB32);
    // Built once outside the timed lambda, so its construction is not measured and its state
    // carries over from run to run.
    StoryRenderer renderer(doc);
    StoryViewDecor decor;
    decor.showControls = true;
    const double rendered = msPerRun([&] {
        // The painter is created and ended within each run, here and in the bare version, so both
        // figures include that cost.
        QPainter p(&target);
        renderer.paint(&p, QSizeF(kCanvas), images, decor);
    });

    // Filtering the photo happens here, outside the timed part; the glow is filled in just below,
    // before the first paint.
    BareDraw bare{StoryRenderer::filteredBase(images.media, kCanvas, doc.filter()), QImage(), sticker, doc};
    bare.glow = QImage(300, 60, QImage::Format_ARGB32_Premultiplied);
    bare.glow.fill(QColor(255, 255, 255, 60));
    const double plain = msPerRun([&] {
        QPainter p(&target);
        bare.paint(p);
    });

    // scaled() ignores the aspect ratio by default, so the 3:4 photo is stretched to exactly
    // 1080x1920.
    QImage frame = photo().scaled(1080, 1920);
    const double video = msPerRun([&] {
        frame.detach(); // a new frame each time: nothing is cached
        const QImage filtered = StoryRenderer::filteredBase(frame, kVideoCanvas, doc.filter());
        Q_UNUSED(filtered);
    });
    // Same frame and output size, with the identity matrix in place of the document's filter.
    const double scaleOnly = msPerRun([&] {
        const QImage scaled = StoryRenderer::filteredBase(frame, kVideoCanvas, identityColorMatrix());
        Q_UNUSED(scaled);
    });

    // The layer count is fixed text: 10 texts, 5 emoji, 3 stickers, a mention and a poll. Change
    // it along with document().
    out << "story frame 1080x1920, 20 layers over a filtered photo\n";
    out << QStringLiteral("  StoryRenderer:     %1 ms per render\n").arg(rendered, 0, 'f', 2);
    out << QStringLiteral("  bare QPainter:     %1 ms per render\n").arg(plain, 0, 'f', 2);
    // Above 1 the renderer is slower than the bare calls; 13 ms against 10 ms would print 1.30,
    // right at the target.
    out << QStringLiteral("  ratio:             %1 (target within %2)\n")
               .arg(rendered / plain, 0, 'f', 2)
               .arg(kRatioTarget);
    out << "video frame 1080x1920 to 1000x1480 pixels\n";
    out << QStringLiteral("  scale and filter:  %1 ms (target under %2 ms)\n")
               .arg(video, 0, 'f', 2)
               .arg(kVideoTargetMs);
    out << QStringLiteral("  scale only:        %1 ms\n").arg(scaleOnly, 0, 'f', 2);
    return 0;
}
