/*
 * Looks each source text up as a translation key; a null string lets Qt ask further translators.
 */
#include "i18n/TableTranslator.h"

#include "i18n/AppTranslations.h"

QString TableTranslator::translate(const char *, const char *sourceText, const char *, int) const
{
    if (!sourceText)
        return QString();
    return AppTranslations::findText(AppTranslations::currentUiLocale(), QString::fromUtf8(sourceText))
        .value_or(QString());
}
