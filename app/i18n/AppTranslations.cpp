/*
 * Loads the translation tables once from JSON resources, answers keys from them and carries a
 * language switch through the running application. A lookup runs from translate() through
 * textFor() and findText() to the shared tables, trying language with country, then the language
 * alone, then English. switchUiLocale() stores the new locale first, because the translator, the
 * direction test and the re-evaluated QML bindings all read it from there. The translators and
 * attached engines sit in function-local statics as QPointers, so an object destroyed elsewhere
 * reads as null and is skipped or replaced.
 */
#include "i18n/AppTranslations.h"

#include "i18n/I18n.h"
#include "i18n/TableTranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSet>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcI18n, "parlohaus.i18n")

namespace {

// Ties one table resource to the locale codes it answers for. A locale code missing here is never
// matched directly and falls through to the next candidate in findText().
struct Registration
{
    // The resource's base name without ".json"; the value "en" also marks the base table in
    // tables().
    const char *table;
    QList<QString> codes;
};

// In the order of supportedLanguages(); every table but the Brazilian one is
// also registered with the country of its main region.
const QList<Registration> &registrations()
{
    static const QList<Registration> list{
        {"en", {"en", "en_US"}},
        {"ar", {"ar", "ar_SA"}},
        {"fr", {"fr", "fr_FR"}},
        {"es", {"es", "es_ES"}},
        {"pt", {"pt", "pt_PT"}},
        {"pt_BR", {"pt_BR"}},
        {"de", {"de", "de_DE"}},
        {"tr", {"tr", "tr_TR"}},
        {"nl", {"nl", "nl_NL"}},
        {"it", {"it", "it_IT"}},
        {"ru", {"ru", "ru_RU"}},
        {"ro", {"ro", "ro_RO"}},
        {"el", {"el", "el_GR"}},
    };
    return list;
}

// A missing resource is logged and gives an empty list, so the remaining tables are still built.
QList<TranslationTable::Entry> loadTable(const QString &name)
{
    const QString path = QStringLiteral(":/qt/qml/Parlohaus/I18n/translations/%1.json").arg(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcI18n) << "translation table missing:" << path;
        return {};
    }
    const ParsedTable parsed = parseTranslationTable(file.readAll());
    // Problems are only logged here; the entries that the parser did return are used all the same.
    for (const QString &problem : parsed.problems)
        qCWarning(lcI18n).noquote() << "translation table" << name << ":" << problem;
    return parsed.entries;
}

// The same table pointers in two shapes: `map` keeps the registration order for keys(), `byCode`
// serves the lookups.
struct Tables
{
    AppTranslations::LocaleMap map;
    QHash<QString, AppTranslations::TablePointer> byCode;
    AppTranslations::TablePointer english;
};

const Tables &tables()
{
    // The initializer runs once, at the first call, and the result is constant afterwards, so
    // references and pointers into it stay usable between calls.
    static const Tables built = [] {
        Tables result;
        // English has to exist before the loop, since every other table is derived from it. The
        // "en" registration then reuses this pointer instead of loading the file again.
        result.english = TranslationTable::base(loadTable(QStringLiteral("en")));
        for (const Registration &registration : registrations()) {
            const QString name = QString::fromLatin1(registration.table);
            const AppTranslations::TablePointer table
                = name == QLatin1String("en") ? result.english : result.english->derive(loadTable(name));
            // For example, "pt" and "pt_PT" receive one shared table, while "pt_BR" gets its own,
            // derived from English and not from "pt".
            for (const QString &code : registration.codes) {
                result.map.append({code, table});
                result.byCode.insert(code, table);
            }
        }
        return result;
    }();
    return built;
}

// Gives null both for an unregistered code and for a key that find() does not give, so findText()
// can treat the two alike and try its next candidate.
const QString *findIn(const QString &code, const QString &key)
{
    const auto &byCode = tables().byCode;
    const auto it = byCode.constFind(code);
    return it == byCode.constEnd() ? nullptr : it.value()->find(key);
}

QList<QPointer<QQmlEngine>> &attachedEngines()
{
    static QList<QPointer<QQmlEngine>> engines;
    return engines;
}

QPointer<TableTranslator> &installedTranslator()
{
    // The application owns the translator. When it is destroyed this pointer turns null, and
    // ensureTranslatorInstalled() can install a new one for a later application.
    static QPointer<TableTranslator> translator;
    return translator;
}

// Mirrors the whole content of `window` (popups included) for a right-to-left
// language by setting LayoutMirroring on its root item. The attached property
// is resolved through the QML context of the window's own content.
void applyLayoutMirroring(QQuickWindow *window, bool rtl)
{
    QQmlContext *context = qmlContext(window);
    // The root object's context takes precedence over the view's own, because a QQuickView made in
    // C++ has no QML context itself.
    if (auto *view = qobject_cast<QQuickView *>(window); view && view->rootObject())
        context = qmlContext(view->rootObject());
    const QList<QQuickItem *> children = window->contentItem()->childItems();
    // The last resort is the first child item that has a context; the loop does not run when one
    // was already found.
    for (auto it = children.cbegin(); !context && it != children.cend(); ++it)
        context = qmlContext(*it);
    if (!context)
        return;
    QQmlProperty enabled(window->contentItem(), QStringLiteral("LayoutMirroring.enabled"), context);
    QQmlProperty inherit(window->contentItem(), QStringLiteral("LayoutMirroring.childrenInherit"), context);
    // Both properties must resolve before either is written, so a window is never left with only
    // half of the setting.
    if (!enabled.isValid() || !inherit.isValid())
        return;
    // False is written too, which undoes the mirroring when the switch goes from a right-to-left
    // language to a left-to-right one.
    enabled.write(rtl);
    inherit.write(true);
}

void applyLayoutMirroringToAllWindows(bool rtl)
{
    // Without a QGuiApplication, as in a console program, there are no windows to visit.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    for (QWindow *window : QGuiApplication::allWindows())
        if (auto *quickWindow = qobject_cast<QQuickWindow *>(window))
            applyLayoutMirroring(quickWindow, rtl);
}

void ensureTranslatorInstalled()
{
    // Does nothing before the application object exists and nothing on repeated calls, so callers
    // need not check either.
    if (!QCoreApplication::instance() || installedTranslator())
        return;
    auto *translator = new TableTranslator(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator);
    installedTranslator() = translator;
    // A window opened after the last switch takes the current direction when
    // it first gets the focus.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The translator is the connection's context object, so the connection ends with it. The
        // signal passes null when no window has the focus; the cast then yields null and nothing
        // is mirrored.
        QObject::connect(app, &QGuiApplication::focusWindowChanged, translator, [](QWindow *window) {
            if (auto *quickWindow = qobject_cast<QQuickWindow *>(window))
                applyLayoutMirroring(quickWindow, AppTranslations::isRightToLeft());
        });
    }
}

QList<QPointer<QTranslator>> &qtTranslators()
{
    static QList<QPointer<QTranslator>> translators;
    return translators;
}

// Replaces the installed Qt translation with the one of `language`. They are
// installed after the table translator, so they are asked first; they answer
// only Qt's own contexts, never a translation key.
void installQtTranslation(const AppLanguage &language)
{
    // The old translators go even when the new language has no Qt files: a switch from German to
    // English leaves none installed.
    for (const QPointer<QTranslator> &translator : std::as_const(qtTranslators())) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    qtTranslators().clear();
    for (const QString &file : AppTranslations::qtTranslationFiles(language)) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(file) && QCoreApplication::installTranslator(translator)) {
            qtTranslators().append(translator);
        } else {
            // A translator that failed to load or install is deleted at once; otherwise each
            // switch would leave another one behind as a child of the application.
            qCWarning(lcI18n) << "Qt translation not loaded:" << file;
            delete translator;
        }
    }
}

// The engines whose bindings show texts: the attached ones and those behind
// the application's Quick windows.
QList<QQmlEngine *> enginesToRetranslate()
{
    QList<QQmlEngine *> engines;
    // An engine can be attached and also stand behind several windows; the check makes sure it is
    // retranslated once per switch.
    auto add = [&engines](QQmlEngine *engine) {
        if (engine && !engines.contains(engine))
            engines.append(engine);
    };
    attachedEngines().removeAll(nullptr);
    for (const QPointer<QQmlEngine> &engine : std::as_const(attachedEngines()))
        add(engine);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        for (QWindow *window : QGuiApplication::allWindows()) {
            // QQuickView must be tested before its base class QQuickWindow, because the view knows
            // its engine directly while qmlEngine() depends on a QML context.
            if (auto *view = qobject_cast<QQuickView *>(window))
                add(view->engine());
            else if (auto *quickWindow = qobject_cast<QQuickWindow *>(window))
                add(qmlEngine(quickWindow));
        }
    }
    return engines;
}

} // namespace

namespace AppTranslations {

LocaleMap keys()
{
    return tables().map;
}

TablePointer englishTable()
{
    return tables().english;
}

AppLocale fallbackLocale()
{
    return AppLocale{QStringLiteral("en"), QString()};
}

std::optional<QString> findText(const std::optional<AppLocale> &locale, const QString &key)
{
    if (!locale)
        return std::nullopt;
    const QString language = canonicalLanguageCode(locale->languageCode);
    const QString country = canonicalCountryCode(locale->countryCode);
    // With the canonical codes "de" and "AT", "de_AT" is not registered, so the lookup goes on to
    // "de". With "pt" and "BR" the Brazilian table is asked first.
    if (!country.isEmpty()) {
        if (const QString *text = findIn(language + QLatin1Char('_') + country, key))
            return *text;
    }
    if (const QString *text = findIn(language, key))
        return *text;
    if (const QString *text = findIn(fallbackLocale().languageCode, key))
        return *text;
    return std::nullopt;
}

QString textFor(const std::optional<AppLocale> &locale, const QString &key)
{
    return findText(locale, key).value_or(key);
}

QString fillParams(const QString &text, const QList<QPair<QString, QString>> &params)
{
    QString result = text;
    // This is plain text replacement: "@count of @total" with count 2 and total 5 becomes "2 of
    // @total", then "2 of 5". A name that begins another one, such as "user" and "userLabel", has
    // to come after the longer one.
    for (const auto &[name, value] : params)
        result.replace(QLatin1Char('@') + name, value);
    return result;
}

QString fillForDisplay(const QString &text, const QList<QPair<QString, QString>> &params)
{
    QString filled = fillParams(text, params);
    // The test looks at the unfilled text, since after filling the placeholder is gone and the
    // value stands at the start.
    if (text.startsWith(QLatin1Char('@')) && isRightToLeft())
        filled.prepend(QChar(0x200F));
    return filled;
}

void attachEngine(QQmlEngine *engine)
{
    if (!engine)
        return;
    ensureTranslatorInstalled();
    attachedEngines().removeAll(nullptr);
    if (!attachedEngines().contains(engine))
        attachedEngines().append(engine);
}

AppLanguage currentUiLanguage()
{
    if (const auto locale = currentUiLocale())
        return languageForLocale(*locale);
    return supportedLanguages().first();
}

bool isRightToLeft()
{
    // The direction comes from the language that supplies the texts, not from the raw UI locale,
    // so the layout agrees with what is shown.
    return QLocale(currentUiLanguage().locale.name()).textDirection() == Qt::RightToLeft;
}

QStringList qtTranslationFiles(const AppLanguage &language, const QString &directory)
{
    // Qt's own texts are English.
    if (language.code == QLatin1String("en"))
        return {};
    const QDir folder(directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : directory);
    // European Portuguese comes as pt_PT; a bare "pt" must never find the
    // Brazilian files.
    const QStringList suffixes = language.code == QLatin1String("pt")
        ? QStringList{QStringLiteral("pt_PT"), QStringLiteral("pt")}
        : QStringList{language.code};
    // "qt" gathers the base and multimedia catalogs; the Quick dialogs have their own.
    QStringList files;
    for (const char *catalog : {"qt", "qtdeclarative"}) {
        // Each catalog takes the first suffix that exists and then stops. For "de" the candidates
        // are qt_de.qm and qtdeclarative_de.qm, and either may be absent without affecting the
        // other.
        for (const QString &suffix : suffixes) {
            const QString file = folder.filePath(QStringLiteral("%1_%2.qm").arg(QLatin1String(catalog), suffix));
            if (QFileInfo::exists(file)) {
                files.append(file);
                break;
            }
        }
    }
    return files;
}

} // namespace AppTranslations

QString translate(const QString &key)
{
    return AppTranslations::textFor(AppTranslations::currentUiLocale(), key);
}

QString translateWithParams(const QString &key, const QList<QPair<QString, QString>> &params)
{
    const QString text = translate(key);
    // Without parameters the right-to-left mark is not added either.
    return params.isEmpty() ? text : AppTranslations::fillForDisplay(text, params);
}

void switchUiLocale(const AppLocale &locale)
{
    AppTranslations::setCurrentUiLocale(locale);
    QLocale::setDefault(QLocale(locale.name()));
    ensureTranslatorInstalled();
    if (QCoreApplication::instance())
        installQtTranslation(AppTranslations::currentUiLanguage());
    const bool rtl = AppTranslations::isRightToLeft();
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    applyLayoutMirroringToAllWindows(rtl);
    // The engines come after the translators and the locale, because retranslate() evaluates the
    // bindings at once and would otherwise fetch the old texts.
    for (QQmlEngine *engine : enginesToRetranslate())
        engine->retranslate();
    // Comes last, so that slots reading texts, direction or language code find the switch
    // complete.
    I18n::instance()->notifyLanguageChanged();
}
