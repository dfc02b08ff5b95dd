#pragma once

#include "support/SupportTicket.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The text of a status: a translation key, or a text shown as it is.
struct SupportStatusText
{
    QString key;
    QString literal;
};

// Which text a status shows: "all" for the empty value without a label,
// "opened" for "opened" and "open", the key of the same name for the other
// known statuses; otherwise the label when it is non-blank, else the value.
SupportStatusText supportStatusTextParts(const QString &value, const QString &label);
// The same, translated into the current language.
QString supportStatusText(const QString &value, const QString &label);
// The colour of a status chip; the brand colour for "opened" and unknown values.
QColor supportStatusColor(const QString &value, bool dark);

// The list row's preview: the text without tags and with runs of white space
// made one blank; "No message yet" when nothing remains.
QString ticketPreviewText(const SupportTicket &ticket);
// A ticket or reply text as the rich text a view shows: sanitised, with
// web images made links; empty when the text is blank.
QString supportMessageHtml(const QString &text);

// The body of the page: two panes side by side from this width on.
inline constexpr qreal supportWideLayoutMinWidth = 860;
bool supportWideLayout(qreal width);
// The list pane's height when the panes are stacked.
qreal supportStackedListHeight(qreal height);

// The new-ticket form's checks, made when "create" is pressed: the key of the
// failure, or empty.
QString supportSubjectError(const QString &subject);
QString supportMessageError(const QString &message);
// The shortest reply that is sent.
inline constexpr int supportMinReplyLength = 2;

// QML entry (singleton SupportRules).
class SupportRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static SupportRules *create(QQmlEngine *, QJSEngine *) { return new SupportRules; }

    Q_INVOKABLE QString statusKey(const QString &value, const QString &label) const
    {
        return supportStatusTextParts(value, label).key;
    }
    Q_INVOKABLE QString statusLiteral(const QString &value, const QString &label) const
    {
        return supportStatusTextParts(value, label).literal;
    }
    Q_INVOKABLE QColor statusColor(const QString &value, bool dark) const { return supportStatusColor(value, dark); }
    Q_INVOKABLE bool wideLayout(qreal width) const { return supportWideLayout(width); }
    Q_INVOKABLE qreal stackedListHeight(qreal height) const { return supportStackedListHeight(height); }
    Q_INVOKABLE QString subjectError(const QString &subject) const { return supportSubjectError(subject); }
    Q_INVOKABLE QString messageError(const QString &message) const { return supportMessageError(message); }
    // Sanitised rich text with its links drawn in the given colour (rich
    // text takes the link colour from a style sheet, not from the item).
    Q_INVOKABLE QString linkStyled(const QString &html, const QColor &link) const;
    // The brand colour for the page's brightness.
    Q_INVOKABLE QColor brand(bool dark) const;
    // The colour at the given opacity.
    Q_INVOKABLE QColor tint(const QColor &color, qreal alpha) const;
};
