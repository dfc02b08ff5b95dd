#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// How server HTML becomes the rich text a view may show.
struct HtmlSanitizeOptions
{
    // An <img> whose source is an http or https address becomes a link to it,
    // labelled by its alt text or by this label; other images are dropped.
    // Empty: every image is dropped.
    QString imageLinkLabel;
    // Runs of emoji are wrapped in the colour emoji font.
    bool colourEmoji = true;
};

// The allow-list sanitiser for message, ticket and other server HTML.
//
// Kept: the tags a message body may use (allowedHtmlTags()), without any
// attribute, except an href on <a> whose scheme is http, https or mailto; a
// link without such a target loses its tags and keeps its text.
// Dropped with their content: script, style, head and title; comments,
// declarations and processing instructions. Any other element loses its tags
// and keeps its text. A "<" that does not open a tag, and a "&" that does not
// start an entity, are text; a tag that the input ends inside goes with the
// rest, as in a browser. Tags nested deeper than 64 keep only their text. The
// output is well-formed (every tag it opens is closed, in order) and keeps the
// entities of the input. It takes time linear in the input.
//
// Rich text shown from the output loads nothing by itself: it holds no image,
// style sheet or other resource reference.
QString sanitizeHtml(const QString &html, const HtmlSanitizeOptions &options = {});

// Sanitised rich text with its links drawn in a colour (a Text item's
// linkColor does not reach rich text).
QString withLinkColour(const QString &html, const QColor &link);

// The tag names sanitizeHtml keeps.
const QStringList &allowedHtmlTags();

// The address of a link the sanitiser keeps: an absolute http or https URL
// with a host, or a mailto address; entities in the value are decoded first.
// Empty when the value is none of these.
QString safeLinkTarget(const QString &attributeValue);
