/*
 * Exposes the translation lookup to QML through one process-wide object. Each engine gets that
 * object from create(), which also attaches the engine for later switches. The properties read the
 * current locale on demand, so notifyLanguageChanged() only has to emit.
 */
#include "i18n/I18n.h"

#include "i18n/AppTranslations.h"

#include <QCoreApplication>
#include <QJSValueIterator>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

I18n *I18n::instance()
{
    // The application is the parent and deletes the object; the QPointer then turns null and the
    // next call makes a new one.
    static QPointer<I18n> instance;
    if (!instance)
        instance = new I18n(QCoreApplication::instance());
    return instance;
}

I18n *I18n::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    I18n *object = instance();
    // Engines share this object, so none of them may delete it.
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    AppTranslations::attachEngine(qmlEngine);
    return object;
}

QString I18n::languageCode() const
{
    return AppTranslations::currentUiLanguage().code;
}

QString I18n::localeName() const
{
    const auto locale = AppTranslations::currentUiLocale();
    return locale ? locale->name() : QString();
}

bool I18n::rtl() const
{
    return AppTranslations::isRightToLeft();
}

Qt::LayoutDirection I18n::layoutDirection() const
{
    return rtl() ? Qt::RightToLeft : Qt::LeftToRight;
}

QVariantList I18n::languages() const
{
    QVariantList list;
    for (const AppLanguage &language : supportedLanguages()) {
        list.append(QVariantMap{
            {QStringLiteral("code"), language.code},
            {QStringLiteral("nativeName"), language.nativeName},
            {QStringLiteral("englishName"), language.englishName},
            {QStringLiteral("locale"), language.locale.name()},
            {QStringLiteral("tag"), language.tag},
        });
    }
    return list;
}

QString I18n::fill(const QString &text, const QJSValue &params) const
{
    // This early return also skips the right-to-left mark.
    if (!params.isObject())
        return text;
    QList<QPair<QString, QString>> ordered;
    // A list keeps the property order, on which fillParams() depends.
    for (QJSValueIterator it(params); it.hasNext();) {
        it.next();
        ordered.append({it.name(), it.value().toString()});
    }
    return AppTranslations::fillForDisplay(text, ordered);
}

void I18n::notifyLanguageChanged()
{
    emit languageChanged();
}
