// i18n-check: checks the translation tables, keeps their files in English key
// order and writes the sheets a reviewer reads.
//
//   i18n-check [--dir DIR] [LANG...]             check (all twelve tables by default)
//   i18n-check --format [--dir DIR] [LANG...]    rewrite the tables in English key order
//   i18n-check --sheet [--out DIR] [LANG...]     review sheets (key, area, English, translation)
//   i18n-check --counts [--out DIR] [LANG...]    every count text filled with the sample counts
//
// Checking exits with 1 when a table has an error; warnings alone exit with 0.
// Sheets go to standard output, or to DIR/<lang>.tsv with --out.

#include "i18n/TranslationCheck.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

// Sheets are written here without an explicit flush; what is still buffered goes out when the
// static stream is destroyed at exit.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// nullopt means the file could not be opened. An empty file gives an empty byte array instead,
// which a caller must not take for failure.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err() << "i18n-check: cannot read " << path << ": " << file.errorString() << Qt::endl;
        return std::nullopt;
    }
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If an earlier
    // step fails, the old file stays whole, which matters for --format because it rewrites the
    // very file it has just read.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        err() << "i18n-check: cannot write " << path << ": " << file.errorString() << Qt::endl;
        return false;
    }
    return true;
}

QString tablePath(const QString &dir, const QString &language)
{
    return QDir(dir).filePath(language + QStringLiteral(".json"));
}

// nullopt stands for an unreadable file only. Bad JSON or bad rows come back in `problems`, so
// each mode decides for itself how to treat them.
std::optional<ParsedTable> readTable(const QString &dir, const QString &language)
{
    const auto data = readFile(tablePath(dir, language));
    if (!data)
        return std::nullopt;
    return parseTranslationTable(*data);
}

// Writes a sheet to standard output, or as DIR/<lang>.tsv.
bool writeSheet(const QString &outDir, const QString &language, const QString &sheet)
{
    // With several languages and no --out, the sheets follow one another on standard output.
    if (outDir.isEmpty()) {
        out() << sheet;
        return true;
    }
    // mkpath() also succeeds when the folder exists, so calling it again for each language does no
    // harm.
    if (!QDir().mkpath(outDir)) {
        err() << "i18n-check: cannot create " << outDir << Qt::endl;
        return false;
    }
    return writeFile(QDir(outDir).filePath(language + QStringLiteral(".tsv")), sheet.toUtf8());
}

} // namespace

// Settles the mode and the languages, loads English, then takes one of three paths: format, sheets
// or check. The code returns 2 for wrong usage or a file that cannot be read or written, 1 for
// problems in the data and 0 otherwise.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("i18n-check"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Checks the translation tables against English."));
    parser.addHelpOption();
    // The default folder is a macro that must expand to a string literal, since QStringLiteral
    // builds its data at compile time.
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("The folder of the tables."),
        QStringLiteral("dir"), QStringLiteral(PARLOHAUS_I18N_TABLE_DIR));
    const QCommandLineOption formatOption(
        QStringLiteral("format"), QStringLiteral("Rewrite the tables in English key order."));
    const QCommandLineOption sheetOption(QStringLiteral("sheet"), QStringLiteral("Write review sheets."));
    const QCommandLineOption countsOption(QStringLiteral("counts"), QStringLiteral("Write the count texts filled."));
    const QCommandLineOption outOption(
        QStringLiteral("out"), QStringLiteral("Write sheets as <dir>/<lang>.tsv."), QStringLiteral("dir"));
    parser.addOptions({dirOption, formatOption, sheetOption, countsOption, outOption});
    parser.addPositionalArgument(
        QStringLiteral("languages"), QStringLiteral("Table codes (default: all twelve)."), QStringLiteral("[lang...]"));
    // process() deals with --help and unknown options itself and ends the program there, so the
    // code below sees only options that were parsed.
    parser.process(app);

    // Counts the mode flags: --format with --sheet gives 2 and is refused, while 0 means the plain
    // check.
    const int modes
        = int(parser.isSet(formatOption)) + int(parser.isSet(sheetOption)) + int(parser.isSet(countsOption));
    if (modes > 1) {
        err() << "i18n-check: give at most one of --format, --sheet and --counts" << Qt::endl;
        return 2;
    }

    const QString dir = parser.value(dirOption);
    QStringList languages = parser.positionalArguments();
    // "all" has this meaning only as the sole argument; in "all de" it is looked up as a table
    // code like any other.
    if (languages.isEmpty() || languages == QStringList{QStringLiteral("all")})
        languages = TranslationCheck::derivedLanguages();
    // Every code is tested before a table is read, so a mistyped last code cannot stop a --format
    // run after the first files were rewritten.
    for (const QString &language : std::as_const(languages)) {
        if (!TranslationCheck::derivedLanguages().contains(language)) {
            err() << "i18n-check: unknown table \"" << language << "\"; the tables are "
                  << TranslationCheck::derivedLanguages().join(QLatin1Char(' ')) << Qt::endl;
            return 2;
        }
    }

    // Each mode measures against the English entries or takes its key order from them, so an
    // unreadable or faulty English table ends the run before the other tables are opened.
    const auto englishTable = readTable(dir, QStringLiteral("en"));
    if (!englishTable)
        return 2;
    if (!englishTable->problems.isEmpty()) {
        for (const QString &problem : englishTable->problems)
            err() << "en.json: error: " << problem << Qt::endl;
        return 1;
    }
    const TranslationCheck::Entries &english = englishTable->entries;

    int status = 0;
    if (parser.isSet(formatOption)) {
        for (const QString &language : std::as_const(languages)) {
            const auto table = readTable(dir, language);
            if (!table)
                return 2;
            if (!table->problems.isEmpty()) {
                // Rewriting would drop what could not be read.
                for (const QString &problem : table->problems)
                    err() << language << ".json: error: " << problem << Qt::endl;
                err() << language << ".json: not rewritten" << Qt::endl;
                // Bad content only marks the run as failed and the next language still gets its
                // turn. A file that cannot be read or written ends the run at once, and tables
                // rewritten before that stay rewritten.
                status = 1;
                continue;
            }
            if (!writeFile(tablePath(dir, language), TranslationCheck::formatted(english, table->entries)))
                return 2;
        }
        return status;
    }

    if (parser.isSet(sheetOption) || parser.isSet(countsOption)) {
        for (const QString &language : std::as_const(languages)) {
            const auto table = readTable(dir, language);
            if (!table)
                return 2;
            // One of the two flags is set here and not both, so without --sheet it must be
            // --counts.
            const QString sheet = parser.isSet(sheetOption)
                ? TranslationCheck::reviewSheet(language, english, table->entries)
                : TranslationCheck::countSheet(language, english, table->entries);
            if (!writeSheet(parser.value(outOption), language, sheet))
                return 2;
        }
        return 0;
    }

    // Only the check needs the exceptions, so the other modes work without this file. Problems
    // inside it set the exit code to 1, but the tables are still checked with what parse()
    // returned.
    const auto exceptionsData = readFile(QDir(dir).filePath(QStringLiteral("same-as-english.json")));
    if (!exceptionsData)
        return 2;
    const auto exceptions = TranslationCheck::Exceptions::parse(*exceptionsData);
    for (const QString &problem : exceptions.problems) {
        err() << "same-as-english.json: error: " << problem << Qt::endl;
        status = 1;
    }
    for (const QString &language : std::as_const(languages)) {
        const auto table = readTable(dir, language);
        if (!table)
            return 2;
        // The whole ParsedTable goes in, not just its entries, so check() also receives the
        // problems found while parsing.
        const auto findings = TranslationCheck::check(language, english, *table, exceptions);
        for (const auto &finding : findings)
            err() << language << ".json: " << TranslationCheck::describe(finding) << Qt::endl;
        // The status is raised and not reset, so a later table without errors cannot hide an
        // earlier failure.
        if (TranslationCheck::hasErrors(findings))
            status = 1;
    }
    return status;
}
