#pragma once

#include "i18n/AppLanguage.h"
#include "i18n/TranslationTable.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

class QQmlEngine;

// The translation lookup.
//
// C++ callers use translate() and translateWithParams(). They answer for the
// current UI locale, which switchUiLocale() sets; a C++ object that exposes a
// translated text as a property re-reads it on I18n::instance()'s
// languageChanged() signal (i18n/I18n.h).
//
// Views look texts up with qsTr("key") (see i18n/I18n.h for the QML side):
// the first switchUiLocale() or attachEngine() installs a translator on the
// application that answers every translation key from the current table.
//
// The root view, at start: attachEngine(its engine) (optional for a
// QQuickView), then switchUiLocale() to English and to the saved language.
// Until the first switch every lookup answers with the key itself.
namespace AppTranslations {

using TablePointer = std::shared_ptr<const TranslationTable>;
// Locale code -> table, in registration order.
using LocaleMap = QList<QPair<QString, TablePointer>>;

// The thirteen tables under their 25 locale codes, in registration order.
// The tables are built at the first call and shared afterwards: both codes of
// a language refer to the same table object.
LocaleMap keys();

// The English base table.
TablePointer englishTable();

// The locale whose table is the fallback of every lookup.
AppLocale fallbackLocale();

// The text of `key` for `locale`, or nothing when no locale is given or no
// table holds the key. The language and country are compared by their
// canonical codes.
std::optional<QString> findText(const std::optional<AppLocale> &locale, const QString &key);

// The text of `key` for `locale`; the key itself when findText() finds none.
QString textFor(const std::optional<AppLocale> &locale, const QString &key);

// Replaces, for each parameter in the given order, every "@" + name in `text`
// with the value (verbatim; each step works on the result of the previous one).
QString fillParams(const QString &text, const QList<QPair<QString, QString>> &params);

// fillParams() for a text shown in the current UI language. In a right-to-left
// language a text that starts with a placeholder gets a right-to-left mark
// (U+200F) in front, so that a Latin name at its start does not turn the whole
// line left to right; the values themselves go in verbatim.
QString fillForDisplay(const QString &text, const QList<QPair<QString, QString>> &params);

// Lets switchUiLocale() re-evaluate the translated bindings of `engine`. The
// engines of QQuickViews and of windows created from QML are found without
// it; attaching one twice is harmless. The engine is dropped when destroyed.
void attachEngine(QQmlEngine *engine);

// The language that answers for the current UI locale (English while none is
// set), and whether its script runs right to left.
AppLanguage currentUiLanguage();
bool isRightToLeft();

// Qt's own translation of `language` (standard dialog buttons, the non-native
// file dialog): the files of its catalogs found in `directory`, Qt's
// translation folder by default. Qt translates only some of the thirteen
// languages, and some only in part; the list is empty for English and for a
// language Qt lacks.
// switchUiLocale() loads these for the new language and drops the previous ones.
QStringList qtTranslationFiles(const AppLanguage &language, const QString &directory = {});

} // namespace AppTranslations

// The text of `key` in the current UI locale, with the fallback to English;
// the key itself when no table holds it or no UI locale is set yet.
QString translate(const QString &key);

// translate(key) with its "@name" placeholders filled from `params`, in their
// order. An empty list leaves the placeholders in place.
QString translateWithParams(const QString &key, const QList<QPair<QString, QString>> &params);

// Switches the UI locale: every view looks its texts up again, the
// application's layout direction follows the language, the content of every
// Quick window (popups included) is mirrored for a right-to-left language,
// QLocale's default becomes the locale, and Qt's own translation of the
// language replaces the previous one.
void switchUiLocale(const AppLocale &locale);
