#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Shows emoji in colour: escapes a plain text and wraps each run of emoji in
// the colour emoji font (the text font would otherwise draw some of them in
// black and white). Show the result with Text.RichText: Qt 6.4's StyledText
// ignores a font face. The text is fully escaped, so the rich text holds no
// markup, links or images of its own.
QString emojiStyledText(const QString &text);
// The same wrapping for the text content of HTML that is already escaped
// (entities are plain ASCII and pass unchanged); nothing else is changed.
QString wrapEmojiRuns(QStringView html);
// Whether a code point starts or continues an emoji (the rule the formatter uses).
bool isEmojiCodePoint(char32_t codePoint);

// QML entry (singleton EmojiText): Text { textFormat: Text.RichText; text: EmojiText.format(t) }
class EmojiTextFormatter : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(EmojiText)
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ emojiFontFamily CONSTANT)

public:
    static EmojiTextFormatter *create(QQmlEngine *, QJSEngine *) { return new EmojiTextFormatter; }

    static QString emojiFontFamily() { return QStringLiteral("Noto Color Emoji"); }
    Q_INVOKABLE QString format(const QString &text) const { return emojiStyledText(text); }
    // The text cut at its end with an ellipsis to fit the width in the font
    // (what a FontMetrics item tells, without one item per text).
    Q_INVOKABLE QString elided(const QString &text, const QFont &font, qreal width) const;
};
