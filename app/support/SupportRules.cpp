/*
 * Holds the display rules of the support pages: status texts and colours, previews, message HTML,
 * layout sizes and form checks. They are free functions that keep no state of their own, and the
 * QML singleton forwards to them. Status values are trimmed and lower-cased before they are
 * compared, so letter case does not matter. Form checks return a key for the failure, and an empty
 * string means the input passed.
 */
#include "support/SupportRules.h"

#include "core/AppPalette.h"
#include "core/HtmlSanitizer.h"
#include "i18n/AppTranslations.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

SupportStatusText supportStatusTextParts(const QString &value, const QString &label)
{
    const QString key = value.trimmed().toLower();
    const bool hasLabel = !label.trimmed().isEmpty();
    // For a blank value a given label is shown as it is, and only without one does the "all" key
    // apply.
    if (key.isEmpty())
        return hasLabel ? SupportStatusText{QString(), label} : SupportStatusText{QStringLiteral("all"), QString()};
    // Known statuses ignore the label, so their text follows the app's language and not the
    // wording that was passed in.
    if (key == QLatin1String("opened") || key == QLatin1String("open"))
        return {QStringLiteral("opened"), QString()};
    if (key == QLatin1String("in_progress") || key == QLatin1String("pending") || key == QLatin1String("solved")
        || key == QLatin1String("closed")) {
        return {key, QString()};
    }
    return {QString(), hasLabel ? label : value};
}

QString supportStatusText(const QString &value, const QString &label)
{
    const SupportStatusText parts = supportStatusTextParts(value, label);
    // An empty key marks the literal as the text to show; only keys are translated.
    return parts.key.isEmpty() ? parts.literal : translate(parts.key);
}

QColor supportStatusColor(const QString &value, bool dark)
{
    const QString key = value.trimmed().toLower();
    if (key == QLatin1String("solved"))
        return QColor(0x16, 0xA3, 0x4A);
    if (key == QLatin1String("closed"))
        return dark ? QColor(0x94, 0xA3, 0xB8) : QColor(0x64, 0x74, 0x8B);
    if (key == QLatin1String("pending"))
        return QColor(0xD9, 0x77, 0x06);
    if (key == QLatin1String("in_progress"))
        return QColor(0x25, 0x63, 0xEB);
    return AppPalette::brand(dark);
}

QString ticketPreviewText(const SupportTicket &ticket)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString text = ticket.text();
    // A tag becomes a blank, not nothing, so neighbouring blocks stay apart: "<p>a</p><p>b</p>"
    // turns into " a  b ", then " a b ", and after trimming "a b". White space must be collapsed
    // after this step, because the step adds blanks.
    text.replace(tag, QStringLiteral(" "));
    text.replace(space, QStringLiteral(" "));
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("No message yet") : text;
}

QString supportMessageHtml(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    HtmlSanitizeOptions options;
    options.imageLinkLabel = QStringLiteral("Image");
    return sanitizeHtml(trimmed, options);
}

bool supportWideLayout(qreal width)
{
    // The limit itself is wide: 860 gives two panes, 859 stacks them.
    return std::isinf(width) || width >= supportWideLayoutMinWidth;
}

qreal supportStackedListHeight(qreal height)
{
    // The list takes 42 percent of the height within fixed bounds: 500 gives 210, raised to 250;
    // 700 gives 294; 900 gives 378, cut to 360.
    return std::clamp(height * 0.42, 250.0, 360.0);
}

QString supportSubjectError(const QString &subject)
{
    // Blanks at the ends do not count, so " ab " has length 2 and fails.
    return subject.trimmed().size() < 3 ? QStringLiteral("subject_too_short") : QString();
}

QString supportMessageError(const QString &message)
{
    return message.trimmed().size() < 10 ? QStringLiteral("message_too_short") : QString();
}

QString SupportRules::linkStyled(const QString &html, const QColor &link) const
{
    return withLinkColour(html, link);
}

QColor SupportRules::brand(bool dark) const
{
    return AppPalette::brand(dark);
}

QColor SupportRules::tint(const QColor &color, qreal alpha) const
{
    QColor tinted = color;
    // The given alpha replaces the colour's own opacity and is not multiplied with it; the work is
    // done on a copy.
    tinted.setAlphaF(float(alpha));
    return tinted;
}
