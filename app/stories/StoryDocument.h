#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <optional>

// A layered story frame, read from the string-keyed document that the
// composer writes and the server returns. Reading never fails: a missing key
// or a scalar of the wrong kind takes the key's default; "layers", a poll's
// "options" and the poll's "votes" read as empty when present but not lists;
// "music" and "poll" count only when they are objects; entries of "layers"
// that are not objects are skipped. Every address (the photo or video, the
// drawing, a sticker, the music, a link) is made absolute against the site
// origin like chat media and kept only when it is http or https; an address
// that was given but is unusable reads as "" and counts as a failed load.

// A 4x5 colour matrix, row by row (red, green, blue, alpha rows); columns 1 to
// 4 multiply the old red, green, blue and alpha, column 5 adds an offset in
// channel units of 0 to 255.
using StoryColorMatrix = std::array<double, 20>;

// A colour given as "#" and six hexadecimal digits (every "#" removed first);
// anything else gives the fallback.
QColor parseStoryColor(const QJsonValue &value, const QColor &fallback);
// The three gradient colours of a text frame's background; unknown names give
// "aurora".
std::array<QColor, 3> storyBackgroundColors(const QString &name);
// The composed matrix of a named filter; unknown names and "" give the identity.
StoryColorMatrix storyFilterMatrix(const QString &name);
// The matrix that applies b first and then a.
StoryColorMatrix multiplyColorMatrices(const StoryColorMatrix &a, const StoryColorMatrix &b);
StoryColorMatrix identityColorMatrix();
bool isIdentityColorMatrix(const StoryColorMatrix &matrix);
// A number: the value's text form, trimmed, read as an integer, else as a
// decimal; no result, NaN or an infinity gives the fallback.
double readStoryNumber(const QJsonValue &value, double fallback);

enum class StoryLayerKind { Text, Emoji, Sticker, Mention, Link, Poll, Music, Unknown };
enum class StoryFont { Modern, Classic, Editorial, Typewriter, Signature, Neon };
enum class StoryAlign { Start, Center, End };

struct StoryLayer
{
    StoryLayerKind kind = StoryLayerKind::Unknown;
    // Position of the centre as fractions of the canvas (not clamped here:
    // the renderer clamps the products), scale clamped to 0.2..6, degrees
    // clockwise.
    double x = 0.5;
    double y = 0.5;
    double scale = 1.0;
    double rotation = 0.0;
    // What the layer reads: the text of a text, emoji or mention ("@" and the
    // name) layer; a link's label, else its address as given; a poll's
    // question; a music chip's track title.
    QString text;
    QColor color = Qt::white;
    QColor background = Qt::transparent;
    StoryFont font = StoryFont::Modern;
    StoryAlign align = StoryAlign::Center;
    // A sticker's image or a link's target (usable http or https only).
    QString url;
    // A sticker's image address was given (so "" in url means it failed).
    bool hasUrl = false;
    QStringList options;
    // A music chip whose document has no music object (it reads "desktop_music").
    bool musicMissing = false;

    bool operator==(const StoryLayer &) const = default;
};

struct StoryPoll
{
    // The 1-based option the viewer chose; 0 when not voted.
    qint64 voted = 0;
    QStringList votes;

    static StoryPoll fromJson(const QJsonObject &json);
    bool operator==(const StoryPoll &) const = default;
};

struct StoryMusic
{
    QString id;
    QString title; // "title", else "name"
    QString previewUrl; // usable http or https only
    bool operator==(const StoryMusic &) const = default;
};

class StoryDocument
{
public:
    enum class Base { Gradient, Photo, Video };

    StoryDocument() = default;
    static StoryDocument fromJson(const QJsonObject &json);
    static StoryDocument fromVariant(const QVariantMap &map);

    Base base() const { return m_base; }
    // The frame's identity ("id" as text, "" when absent) and the story id
    // that a vote sends: "id" when present, else "story_id".
    const QString &id() const { return m_id; }
    const QJsonValue &voteStoryId() const { return m_voteStoryId; }
    const std::array<QColor, 3> &gradient() const { return m_gradient; }
    const QString &filterName() const { return m_filterName; }
    const StoryColorMatrix &filter() const { return m_filter; }
    // The photo or video: "" without one (a black base) and when unusable.
    const QString &sourceUrl() const { return m_sourceUrl; }
    // "source" was given but is not a usable address: the failure look.
    bool sourceUnusable() const { return m_sourceGiven && m_sourceUrl.isEmpty(); }
    const QString &drawingUrl() const { return m_drawingUrl; }
    const QList<StoryLayer> &layers() const { return m_layers; }
    const StoryPoll &poll() const { return m_poll; }
    const std::optional<StoryMusic> &music() const { return m_music; }
    bool canReact() const { return m_canReact; }
    bool canReply() const { return m_canReply; }
    bool canHighlight() const { return m_canHighlight; }

    // A copy whose poll is the given one (the answer to a vote).
    StoryDocument withPoll(const StoryPoll &poll) const;

    bool operator==(const StoryDocument &) const = default;

private:
    Base m_base = Base::Photo;
    QString m_id;
    QJsonValue m_voteStoryId;
    std::array<QColor, 3> m_gradient = storyBackgroundColors(QString());
    QString m_filterName;
    StoryColorMatrix m_filter = identityColorMatrix();
    QString m_sourceUrl;
    bool m_sourceGiven = false;
    QString m_drawingUrl;
    QList<StoryLayer> m_layers;
    StoryPoll m_poll;
    std::optional<StoryMusic> m_music;
    bool m_canReact = true;
    bool m_canReply = true;
    bool m_canHighlight = false;
};
