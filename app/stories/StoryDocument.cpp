/*
 * Turns a story frame's loosely typed JSON into a StoryDocument and supplies the colour
 * mathematics its filters need. StoryDocument::fromJson drives the reading: the type picks
 * gradient or media, the music object is read next, and the layers follow because a music chip
 * takes its title from that track. Values that are missing or malformed fall back to defaults
 * rather than raise an error. Filters are built from small rgb matrices that compose() folds into
 * one, so a renderer applies a single matrix per frame.
 */
#include "stories/StoryDocument.h"

#include "chat/model/JsonRead.h"

#include <QJsonArray>

#include <algorithm>
#include <cctype>

#include <cmath>
#include <numbers>

// ---- colours ----------------------------------------------------------------------

QColor parseStoryColor(const QJsonValue &value, const QColor &fallback)
{
    // Numbers, null and a missing key are not converted to text here; they go straight to the
    // fallback.
    if (!value.isString())
        return fallback;
    QString digits = value.toString();
    digits.remove(QLatin1Char('#'));
    // Six hexadecimal digits and nothing else: no "0x", sign or blanks, which
    // a bare base-16 conversion would let through.
    if (digits.size() != 6)
        return fallback;
    for (const QChar c : digits) {
        if (!isxdigit(c.unicode()) || c.unicode() > 0x7f)
            return fallback;
    }
    // The conversion needs no success flag, because the loop has admitted six hexadecimal digits
    // only. "#ff8000" arrives here as "ff8000" and gives 0xff8000.
    const uint rgb = digits.toUInt(nullptr, 16);
    return QColor::fromRgb(static_cast<QRgb>(0xff000000u | rgb));
}

std::array<QColor, 3> storyBackgroundColors(const QString &name)
{
    struct Entry
    {
        const char *name;
        QRgb first, second, third;
    };
    static constexpr Entry table[] = {
        {"aurora", 0x6366F1, 0xA855F7, 0xEC4899},
        {"sunset", 0xFB923C, 0xF43F5E, 0xC026D3},
        {"ocean", 0x22D3EE, 0x0EA5E9, 0x4F46E5},
        {"forest", 0x34D399, 0x14B8A6, 0x0E7490},
        {"candy", 0xF472B6, 0xFB7185, 0xFCD34D},
        {"grape", 0xC026D3, 0x7E22CE, 0x312E81},
        {"peach", 0xFCD34D, 0xFB923C, 0xF43F5E},
        {"midnight", 0x334155, 0x0F172A, 0x000000},
    };
    // Starting at the first entry makes "aurora" the answer for a name the loop does not find, so
    // that entry must stay first. Names are compared with case, so "Ocean" also gives "aurora".
    const Entry *found = &table[0];
    for (const Entry &entry : table) {
        if (name == QLatin1String(entry.name))
            found = &entry;
    }
    const auto opaque = [](QRgb rgb) { return QColor::fromRgb(0xff000000u | rgb); };
    return {opaque(found->first), opaque(found->second), opaque(found->third)};
}

// ---- colour matrices ------------------------------------------------------------------

StoryColorMatrix identityColorMatrix()
{
    StoryColorMatrix m{};
    // The diagonal of a matrix with five columns: row r, column r lies at r * 5 + r, hence 0, 6,
    // 12 and 18.
    m[0] = m[6] = m[12] = m[18] = 1.0;
    return m;
}

bool isIdentityColorMatrix(const StoryColorMatrix &matrix)
{
    // The comparison is exact, so a composed matrix that differs from the identity by a rounding
    // error counts as a filter.
    return matrix == identityColorMatrix();
}

// Both matrices are treated as if they had a fifth row 0 0 0 0 1, which the 4x5 form leaves out.
// That is why a's own offset enters in the last column only.
StoryColorMatrix multiplyColorMatrices(const StoryColorMatrix &a, const StoryColorMatrix &b)
{
    StoryColorMatrix out{};
    for (int j = 0; j < 4; ++j) {
        for (int l = 0; l < 5; ++l) {
            // Offsets of b pass through a's multipliers before a's offset is added. With b as
            // contrast(0.85), offset 19.2, and a as brightness(1.12), offset 0, the result is 1.12
            // * 19.2 = 21.504.
            double sum = l == 4 ? a[j * 5 + 4] : 0.0;
            for (int m = 0; m < 4; ++m)
                sum += a[j * 5 + m] * b[m * 5 + l];
            out[j * 5 + l] = sum;
        }
    }
    return out;
}

namespace {

// A matrix from its red, green and blue rows (three multipliers each; the
// alpha multiplier is 0) with one offset for all three; the alpha row keeps alpha.
StoryColorMatrix rgbMatrix(std::array<double, 9> rows, double offset = 0.0)
{
    StoryColorMatrix m{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            m[row * 5 + col] = rows[row * 3 + col];
        m[row * 5 + 4] = offset;
    }
    // Without this the alpha row would be all zero and the filtered picture fully transparent.
    m[18] = 1.0;
    return m;
}

// An s of 1 gives the identity and 0 gives grayscale(). Each row adds up to 1 for any s, so greys
// keep their value.
StoryColorMatrix saturation(double s)
{
    return rgbMatrix({0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s, //
        0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s, //
        0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s});
}

// The offset holds the middle value 128 still and scales distances from it. With c = 1.1 the
// offset is -12.8, so 228 becomes 250.8 - 12.8 = 238, which is 128 + 100 * 1.1.
StoryColorMatrix contrast(double c)
{
    return rgbMatrix({c, 0, 0, 0, c, 0, 0, 0, c}, 128.0 * (1.0 - c));
}

StoryColorMatrix brightness(double b)
{
    return rgbMatrix({b, 0, 0, 0, b, 0, 0, 0, b});
}

StoryColorMatrix sepia(double amount)
{
    const double k = 1.0 - amount;
    return rgbMatrix({0.393 + 0.607 * k, 0.769 - 0.769 * k, 0.189 - 0.189 * k, //
        0.349 - 0.349 * k, 0.686 + 0.314 * k, 0.168 - 0.168 * k, //
        0.272 - 0.272 * k, 0.534 - 0.534 * k, 0.131 + 0.869 * k});
}

// The three rows are equal, so red, green and blue come out as the same weighted sum.
StoryColorMatrix grayscale()
{
    return rgbMatrix({0.213, 0.715, 0.072, 0.213, 0.715, 0.072, 0.213, 0.715, 0.072});
}

// At 0 degrees c is 1 and s is 0, which gives the identity. The s terms of each row cancel out and
// the rest adds up to 1, so greys do not take on a tint.
StoryColorMatrix hueRotation(double degrees)
{
    const double angle = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return rgbMatrix({0.213 + 0.787 * c - 0.213 * s, 0.715 - 0.715 * c - 0.715 * s, 0.072 - 0.072 * c + 0.928 * s,
        0.213 - 0.213 * c + 0.143 * s, 0.715 + 0.285 * c + 0.140 * s, 0.072 - 0.072 * c - 0.283 * s,
        0.213 - 0.213 * c - 0.787 * s, 0.715 - 0.715 * c + 0.715 * s, 0.072 + 0.928 * c + 0.072 * s});
}

// Each primitive is multiplied on the left, so the list reads in the order of application. The
// order matters once an offset is involved: contrast(0.85) and then brightness(1.12) gives offset
// 21.504, the reverse order 19.2.
StoryColorMatrix compose(std::initializer_list<StoryColorMatrix> primitives)
{
    StoryColorMatrix m = identityColorMatrix();
    for (const StoryColorMatrix &primitive : primitives)
        m = multiplyColorMatrices(primitive, m);
    return m;
}

} // namespace

// Because the steps are folded into one matrix, channel values are not clamped between them: a
// contrast that goes past 255 can still be brought back by a following brightness below 1.
StoryColorMatrix storyFilterMatrix(const QString &name)
{
    if (name == QLatin1String("vivid"))
        return compose({saturation(1.5), contrast(1.1)});
    if (name == QLatin1String("warm"))
        return compose({sepia(0.3), saturation(1.3), brightness(1.05)});
    if (name == QLatin1String("cool"))
        return compose({saturation(1.1), hueRotation(15), brightness(1.05)});
    if (name == QLatin1String("mono"))
        return grayscale();
    if (name == QLatin1String("noir"))
        return compose({grayscale(), contrast(1.35), brightness(0.9)});
    if (name == QLatin1String("fade"))
        return compose({contrast(0.85), brightness(1.12), saturation(0.8)});
    if (name == QLatin1String("vintage"))
        return compose({sepia(0.55), contrast(0.95), saturation(0.9)});
    if (name == QLatin1String("dramatic"))
        return compose({contrast(1.4), saturation(1.2), brightness(0.92)});
    return identityColorMatrix();
}

// ---- reading ---------------------------------------------------------------------------

double readStoryNumber(const QJsonValue &value, double fallback)
{
    if (!JsonRead::isPresent(value))
        return fallback;
    const QString text = JsonRead::textForm(value).trimmed();
    if (const auto whole = JsonRead::parseDecimalInteger(text))
        return static_cast<double>(*whole);
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

namespace {

// A list under the key; anything that is not a list reads as empty.
QJsonArray listOrEmpty(const QJsonObject &json, QStringView key)
{
    const QJsonValue value = json.value(key);
    return value.isArray() ? value.toArray() : QJsonArray();
}

// A usable address, or "" (also for a given but unusable one).
QString addressOf(const QJsonValue &value)
{
    return JsonRead::mediaUrl(value).value_or(QString());
}

// Tells an address that was left out or blank from one that was supplied. Together with an empty
// addressOf() result it marks a failed load instead of a frame or sticker without a picture.
bool isGiven(const QJsonValue &value)
{
    return !JsonRead::textForm(value).trimmed().isEmpty();
}

StoryLayerKind kindOf(const QString &type)
{
    static const QList<std::pair<QLatin1String, StoryLayerKind>> kinds{
        {QLatin1String("text"), StoryLayerKind::Text},
        {QLatin1String("emoji"), StoryLayerKind::Emoji},
        {QLatin1String("sticker"), StoryLayerKind::Sticker},
        {QLatin1String("mention"), StoryLayerKind::Mention},
        {QLatin1String("link"), StoryLayerKind::Link},
        {QLatin1String("poll"), StoryLayerKind::Poll},
        {QLatin1String("music"), StoryLayerKind::Music},
    };
    for (const auto &[name, kind] : kinds) {
        if (type == name)
            return kind;
    }
    // A layer of an unrecognised type is kept as Unknown, not dropped, so the remaining layers
    // keep their positions in the list.
    return StoryLayerKind::Unknown;
}

StoryFont fontOf(const QString &name)
{
    if (name == QLatin1String("classic"))
        return StoryFont::Classic;
    if (name == QLatin1String("editorial"))
        return StoryFont::Editorial;
    if (name == QLatin1String("typewriter"))
        return StoryFont::Typewriter;
    if (name == QLatin1String("signature"))
        return StoryFont::Signature;
    if (name == QLatin1String("neon"))
        return StoryFont::Neon;
    // Covers "modern" itself as well as an empty or unrecognised name.
    return StoryFont::Modern;
}

StoryAlign alignOf(const QString &name)
{
    if (name == QLatin1String("start"))
        return StoryAlign::Start;
    if (name == QLatin1String("end"))
        return StoryAlign::End;
    return StoryAlign::Center;
}

// Reads the placement that all kinds share, then only the keys of the layer's own kind; the other
// fields keep the defaults of StoryLayer. The music argument is the document's track, so the
// caller must have read it beforehand.
StoryLayer readLayer(const QJsonObject &json, const std::optional<StoryMusic> &music)
{
    StoryLayer layer;
    layer.kind = kindOf(JsonRead::text(json, u"type"));
    layer.x = readStoryNumber(json.value(u"x"), 0.5);
    layer.y = readStoryNumber(json.value(u"y"), 0.5);
    // A scale of 10 becomes 6 and one of 0.05 becomes 0.2, while position and rotation are taken
    // as they are.
    layer.scale = std::clamp(readStoryNumber(json.value(u"scale"), 1.0), 0.2, 6.0);
    layer.rotation = readStoryNumber(json.value(u"rotation"), 0.0);
    switch (layer.kind) {
    case StoryLayerKind::Text:
        layer.text = JsonRead::text(json, u"text");
        layer.color = parseStoryColor(json.value(u"color"), Qt::white);
        layer.background = parseStoryColor(json.value(u"background"), Qt::transparent);
        layer.font = fontOf(JsonRead::text(json, u"font"));
        layer.align = alignOf(JsonRead::text(json, u"align"));
        break;
    case StoryLayerKind::Emoji:
        layer.text = JsonRead::text(json, u"emoji");
        break;
    case StoryLayerKind::Sticker:
        layer.hasUrl = isGiven(json.value(u"image"));
        layer.url = addressOf(json.value(u"image"));
        break;
    case StoryLayerKind::Mention:
        layer.text = QStringLiteral("@") + JsonRead::text(json, u"user_name");
        break;
    case StoryLayerKind::Link: {
        const QString label = JsonRead::text(json, u"label");
        // The address is shown as written, even when addressOf() below rejects it as a target.
        layer.text = label.isEmpty() ? JsonRead::text(json, u"url") : label;
        layer.hasUrl = isGiven(json.value(u"url"));
        layer.url = addressOf(json.value(u"url"));
        break;
    }
    case StoryLayerKind::Poll:
        layer.text = JsonRead::text(json, u"question");
        for (const QJsonValue &option : listOrEmpty(json, u"options"))
            layer.options.append(JsonRead::textForm(option));
        break;
    case StoryLayerKind::Music:
        // The chip shows the document's track and not keys of its own, so without a music object
        // it has no title and is flagged instead.
        layer.musicMissing = !music;
        layer.text = music ? music->title : QString();
        break;
    case StoryLayerKind::Unknown:
        break;
    }
    return layer;
}

} // namespace

StoryPoll StoryPoll::fromJson(const QJsonObject &json)
{
    StoryPoll poll;
    const qint64 voted = JsonRead::integerOf(json.value(u"voted"), 0);
    // A negative number counts as not voted. There is no upper limit here, since the options
    // belong to the poll layer and are unknown to this object.
    poll.voted = voted > 0 ? voted : 0;
    for (const QJsonValue &entry : listOrEmpty(json, u"votes"))
        poll.votes.append(JsonRead::textForm(entry));
    return poll;
}

StoryDocument StoryDocument::fromJson(const QJsonObject &json)
{
    StoryDocument doc;
    const QString type = JsonRead::text(json, u"type");
    // A missing or unrecognised type reads as a photo.
    doc.m_base = type == QLatin1String("text") ? Base::Gradient
        : type == QLatin1String("video")       ? Base::Video
                                               : Base::Photo;
    doc.m_id = JsonRead::text(json, u"id");
    // Kept as the JSON value it came as, so that a numeric id goes back as a number; m_id holds
    // the text form for comparing.
    doc.m_voteStoryId = JsonRead::isPresent(json.value(u"id")) ? json.value(u"id") : json.value(u"story_id");
    // A gradient frame ignores "filter" and "source": its filter stays the identity, and
    // sourceUnusable() stays false even if a source was sent.
    if (doc.m_base == Base::Gradient) {
        doc.m_gradient = storyBackgroundColors(JsonRead::text(json, u"background"));
    } else {
        doc.m_filterName = JsonRead::text(json, u"filter");
        doc.m_filter = storyFilterMatrix(doc.m_filterName);
        doc.m_sourceGiven = isGiven(json.value(u"source"));
        doc.m_sourceUrl = addressOf(json.value(u"source"));
    }
    doc.m_drawingUrl = addressOf(json.value(u"drawing"));
    // This has to come before the layers, because readLayer copies the title into music chips.
    if (const QJsonValue music = json.value(u"music"); music.isObject()) {
        const QJsonObject object = music.toObject();
        StoryMusic track;
        track.id = JsonRead::text(object, u"id");
        // The first that is not blank: a picked library item may carry "" under
        // one key and the address under the next.
        track.title = JsonRead::firstNonBlank(object, {u"title", u"name"});
        track.previewUrl = addressOf(JsonRead::firstNonBlank(object, {u"preview_url", u"source", u"preview"}));
        doc.m_music = track;
    }
    for (const QJsonValue &entry : listOrEmpty(json, u"layers")) {
        if (entry.isObject())
            doc.m_layers.append(readLayer(entry.toObject(), doc.m_music));
    }
    if (const QJsonValue poll = json.value(u"poll"); poll.isObject())
        doc.m_poll = StoryPoll::fromJson(poll.toObject());
    // Reacting and replying are allowed unless the value is exactly false, so a missing key, 0 or
    // "false" allows them. Highlighting is the opposite: only exactly true turns it on.
    doc.m_canReact = json.value(u"can_react") != QJsonValue(false);
    doc.m_canReply = json.value(u"can_reply") != QJsonValue(false);
    doc.m_canHighlight = json.value(u"can_highlight") == QJsonValue(true);
    return doc;
}

// Goes through JSON so that a document held by the view follows the same defaults as one from the
// server.
StoryDocument StoryDocument::fromVariant(const QVariantMap &map)
{
    return fromJson(QJsonObject::fromVariantMap(map));
}

// The receiver stays untouched, so a holder can compare the two documents and see a change only if
// the poll differs.
StoryDocument StoryDocument::withPoll(const StoryPoll &poll) const
{
    StoryDocument copy = *this;
    copy.m_poll = poll;
    return copy;
}
