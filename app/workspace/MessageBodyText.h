#pragma once

#include <QString>

// The forms of a message body: how it is shown in a bubble and how it is
// copied.

// True when the text, trimmed, holds a "<" (blanks may follow it) and one of
// the message-body tag names (a, p, div, span, br, strong, b, em, i, u, ul,
// ol, li, blockquote, code; any case) as a whole word. A plain "if a < b"
// counts too: the sanitiser keeps such a "<" as text.
bool looksLikeHtml(const QString &text);

// The body as HTML: HTML as it is; any other text escaped, with its web
// addresses ("http://", "https://" or "www.") made links, a "www." link
// pointing at "https://" and the address. A link ends at white space and
// before an escaped "<", ">", double quote or "'", which cannot belong to an
// address. Line feeds become "<br />" in both cases.
//
// This is not yet safe to show: messageBodyRichText is.
QString messageBodyHtml(const QString &text);

// What a bubble shows: messageBodyHtml through the allow-list sanitiser (no
// image or other resource, links only to http, https and mailto), with its
// emoji runs in the colour emoji font.
QString messageBodyRichText(const QString &text);

// The body as plain text, for the clipboard: a text that is not HTML is
// returned as it is; HTML loses its tags ("<br>" and "</p>" become line
// feeds), its common entities (&nbsp; &amp; &lt; &gt; &quot; &#39;) are
// decoded in one pass, so "&amp;lt;" gives "&lt;", and it is trimmed.
QString messageBodyPlainText(const QString &text);
