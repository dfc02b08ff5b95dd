/*
 * Checks a derived language's table against the English one and turns tables into text for files
 * and for people. In check(), overrideKeys() decides which keys the table has to write, Exceptions
 * holds the accepted reasons for a text equal to English, and the findings come back with errors
 * before warnings. formatted() writes entries back as JSON in English key order, and the two sheet
 * functions lay them out as tab-separated lines. Nothing is kept between calls except constant
 * values built at first use.
 */
#include "i18n/TranslationCheck.h"

#include "i18n/AppTranslations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace TranslationCheck {

namespace {

// Brazilian Portuguese leaves these in English, although the European table
// translates them.
const QSet<QString> &brazilianEnglishKeys()
{
    // overrideKeys() leaves these out for "pt_BR" only. A Brazilian table that writes one of them
    // gets the "added" error from check(), and one that lacks it gets no "missing" error.
    static const QSet<QString> keys{
        "open_settings",
        "microphone_access_granted",
        "microphone_settings_opened",
        "camera_access_granted",
        "camera_settings_opened",
        "clear",
        "details",
        "optional_details",
        "submit_report",
        "create_account_subtitle",
        "light_mode",
        "system_mode",
        "dark_mode",
        "hero_connect_chat",
        "hero_share_without_limits",
        "hero_subtitle",
        "api_base_label",
        "two_factor_method",
        "two_factor_authentication",
        "show_password",
        "hide_password",
        "sign_up_account",
        "sign_up_profile",
        "sign_up_secure",
        "username_min_length",
        "username_allowed_characters",
        "valid_email_required",
        "name_min_length",
        "password_min_length",
        "passwords_do_not_match",
        "terms_agreement",
        "terms_agreement_required",
        "back_to_sign_in",
        "back",
        "session_stored_securely",
        "powered_by",
        "message_updated",
        "message_deleted",
        "delete_message_title",
        "delete_message_body",
        "unable_to_update_reaction",
        "unable_to_update_pin",
        "unable_to_update_archive",
        "conversation_archived",
        "conversation_unarchived",
        "delete_conversation_title",
        "delete_conversation_body",
        "conversation_deleted",
        "unable_to_delete_conversation",
        "story_published",
        "unable_to_load_calls",
        "recent_calls",
        "no_calls_yet",
        "call_history_empty",
        "incoming_audio_call",
        "incoming_video_call",
        "outgoing_audio_call",
        "outgoing_video_call",
        "missed",
        "declined",
        "answered",
        "ringing",
        "calling",
        "connecting_media",
        "waiting_for_answer",
        "live_now",
        "in_call",
        "call_ended",
        "call_failed",
        "voice_note_microphone",
        "system_default_microphone",
        "call_microphone",
        "call_speaker_output",
        "call_camera",
        "system_default_speaker",
        "system_default_camera",
        "unnamed_microphone",
        "unnamed_output_device",
        "unnamed_camera",
        "refreshing_desktop_devices",
        "desktop_devices_available",
        "no_desktop_devices_detected",
        "refresh_devices",
        "no_blocked_users_yet",
        "blocked_users_count",
        "blocked_user_singular",
        "blocked_user_plural",
        "support_center",
        "support_unavailable",
        "refresh_tickets",
        "new_ticket",
        "search_tickets",
        "no_support_tickets",
        "create_ticket_and_appear",
        "ticket_unavailable",
        "select_ticket",
        "ticket_replies_appear",
        "original_message",
        "requester",
        "support_agent",
        "replies",
        "no_replies_yet",
        "write_reply",
        "send_reply",
        "please_sign_in_again",
        "new_support_ticket",
        "subject",
        "message",
        "subject_too_short",
        "message_too_short",
        "create",
        "ticket_created",
        "reply_too_short",
        "reply_sent_snack",
        "ticket_updated",
        "opened",
        "in_progress",
        "pending",
        "solved",
        "closed",
        "no_message_yet",
        "block_user_title",
        "block_user_confirmation",
    };
    return keys;
}

// Despite the name, this applies to every derived language except Arabic, so to Russian and Greek
// as well. "desktop_pages_inbox" stays English, while "desktop_devices_available" is exempt from
// the prefix rule.
bool englishInEveryLatinTable(const QString &key)
{
    return key.startsWith(QLatin1String("native_auth_"))
        || (key.startsWith(QLatin1String("desktop_")) && key != QLatin1String("desktop_devices_available"));
}

struct Area
{
    // Has to be a key of the English table. If it is not, areaOf() skips the area and its keys
    // count towards the one before.
    const char *firstKey;
    const char *name;
};

// The areas in English key order, each named by its first key.
const QList<Area> &areas()
{
    // The order matters: areaOf() keeps the last entry that starts at or before a key, so a new
    // area belongs at the place its first key has in the English table.
    static const QList<Area> list{
        {"native_auth_appearance", "Sign-in, Google sign-in and password recovery"},
        {"desktop_pages_inbox", "Desktop features"},
        {"language", "Language"},
        {"chats", "Workspace rail and app menu"},
        {"settings_intro", "Settings page and system access"},
        {"close", "Common actions and list states"},
        {"welcome_back", "Sign-in and sign-up screens"},
        {"contact_info", "Contact panel, conversation pane and composer"},
        {"add_story", "Stories"},
        {"no_unread_conversations", "Conversation lists"},
        {"unable_to_load_calls", "Calls"},
        {"voice_note_microphone", "Devices"},
        {"no_blocked_users_yet", "Blocked users"},
        {"support_center", "Support center"},
        {"block_user_title", "Blocking a user"},
        {"time_just_now", "Relative times"},
    };
    return list;
}

// Languages whose script is not Latin: Latin letters there are a missed
// translation unless they belong to a name or a placeholder.
bool nonLatinScript(const QString &language)
{
    return language == QLatin1String("ar") || language == QLatin1String("ru") || language == QLatin1String("el");
}

QStringList sorted(QStringList list)
{
    // Sorting a copy lets check() ignore word order but not repetition: "@a @b" and "@b @a" match,
    // while "@a @a @b" matches neither.
    list.sort();
    return list;
}

qsizetype leadingSpace(const QString &text)
{
    qsizetype n = 0;
    // isSpace() also accepts tabs and line breaks. The size test stops the loop for an empty text
    // or one made of spaces only.
    while (n < text.size() && text.at(n).isSpace())
        ++n;
    return n;
}

qsizetype trailingSpace(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(text.size() - 1 - n).isSpace())
        ++n;
    return n;
}

QString visible(const QString &text)
{
    QString shown = text;
    // Backslashes must be doubled first. Done later, this step would also double those that the
    // next two lines add, and a line break would show as two backslashes and an "n".
    shown.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    shown.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return shown;
}

// The text with its placeholders and the allowed names taken out.
QString withoutNamesAndPlaceholders(QString text, const QStringList &names)
{
    static const QRegularExpression placeholder(QStringLiteral("@[A-Za-z]+"));
    text.remove(placeholder);
    // Longest first, so that "GIFs" goes before "GIF" can split it.
    QStringList byLength = names;
    std::sort(byLength.begin(), byLength.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // Names are matched with their exact case and anywhere in the text, even inside a longer word.
    for (const QString &name : std::as_const(byLength))
        text.remove(name);
    return text;
}

QString jsonString(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QStringList keysOf(const Entries &entries)
{
    QStringList keys;
    keys.reserve(entries.size());
    for (const auto &entry : entries)
        keys.append(entry.first);
    return keys;
}

QHash<QString, QString> textsOf(const Entries &entries)
{
    QHash<QString, QString> texts;
    // When a key occurs twice the later text replaces the earlier one. The hash has no order, so
    // callers that need one walk the entry list or the key list.
    for (const auto &[key, text] : entries)
        texts.insert(key, text);
    return texts;
}

} // namespace

Exceptions Exceptions::parse(const QByteArray &json)
{
    Exceptions result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Valid JSON whose top level is an array is rejected too. Nothing is read in that case, and
    // the one problem explains the empty result.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        result.problems.append(QStringLiteral("same-as-english: not a JSON object (%1)").arg(error.errorString()));
        return result;
    }
    const QJsonObject root = document.object();
    // A missing "names" member reads as an empty array and is no problem. A bad name is reported
    // and skipped, and the rest are still read.
    for (const QJsonValue &name : root.value(QLatin1String("names")).toArray()) {
        if (name.isString() && !name.toString().isEmpty())
            result.latinNames.append(name.toString());
        else
            result.problems.append(QStringLiteral("same-as-english: a name that is not a text"));
    }
    const QJsonObject same = root.value(QLatin1String("same")).toObject();
    for (auto language = same.begin(); language != same.end(); ++language) {
        // The language is reported, yet its entries are still read below. "en" counts as unknown
        // here, because derivedLanguages() leaves it out.
        if (!derivedLanguages().contains(language.key()))
            result.problems.append(QStringLiteral("same-as-english: unknown language \"%1\"").arg(language.key()));
        const QJsonObject keys = language.value().toObject();
        for (auto entry = keys.begin(); entry != keys.end(); ++entry) {
            // toString() gives an empty string for a value that is not a text, so a number or true
            // counts as no reason, just like a text of spaces.
            const QString reason = entry.value().toString().trimmed();
            if (reason.isEmpty()) {
                result.problems.append(
                    QStringLiteral("same-as-english: %1 %2 has no reason").arg(language.key(), entry.key()));
                // An entry without a reason is not stored. allowsSame() then answers false, and
                // check() reports the text equal to English as an error.
                continue;
            }
            result.sameAsEnglish[language.key()].insert(entry.key(), reason);
        }
    }
    return result;
}

bool Exceptions::allowsSame(const QString &language, const QString &key) const
{
    const auto it = sameAsEnglish.constFind(language);
    return it != sameAsEnglish.constEnd() && it->contains(key);
}

const QStringList &derivedLanguages()
{
    static const QStringList codes = [] {
        QStringList list;
        for (const AppLanguage &language : supportedLanguages())
            if (language.code != QLatin1String("en"))
                list.append(language.code);
        return list;
    }();
    return codes;
}

QStringList overrideKeys(const QString &language, const QStringList &englishKeys)
{
    // English itself and unknown codes give an empty list, which check() takes as the sign of a
    // wrong language.
    if (!derivedLanguages().contains(language))
        return {};
    // Arabic has no keys that stay English, so it bypasses both exclusion rules.
    if (language == QLatin1String("ar"))
        return englishKeys;
    const bool brazilian = language == QLatin1String("pt_BR");
    QStringList keys;
    for (const QString &key : englishKeys) {
        // For example, "clear" is wanted in "pt" but not in "pt_BR", and "native_auth_appearance"
        // in neither.
        if (englishInEveryLatinTable(key) || (brazilian && brazilianEnglishKeys().contains(key)))
            continue;
        keys.append(key);
    }
    return keys;
}

QString areaOf(const QString &key, const QStringList &englishKeys)
{
    const qsizetype position = englishKeys.indexOf(key);
    // A key that English lacks has no position and so no area.
    if (position < 0)
        return {};
    QString area;
    // The loop runs through the whole list and the last match wins. If areas start at positions 0,
    // 10 and 25, a key at 12 matches the first two and gets the second. A key before the first
    // area gets an empty name.
    for (const Area &candidate : areas()) {
        const qsizetype start = englishKeys.indexOf(QString::fromLatin1(candidate.firstKey));
        if (start >= 0 && start <= position)
            area = QString::fromLatin1(candidate.name);
    }
    return area;
}

QList<Finding> check(
    const QString &language, const Entries &english, const ParsedTable &table, const Exceptions &exceptions)
{
    // Errors and warnings are collected apart, so each group can be sorted alone and the errors
    // put in front.
    QList<Finding> errors;
    QList<Finding> warnings;
    auto error = [&errors](const QString &key, const QString &message) {
        errors.append({Severity::Error, key, message});
    };
    auto warning = [&warnings](const QString &key, const QString &message) {
        warnings.append({Severity::Warning, key, message});
    };

    for (const QString &problem : table.problems)
        error(QString(), problem);

    const QStringList englishKeys = keysOf(english);
    const QHash<QString, QString> englishTexts = textsOf(english);
    const QHash<QString, QString> texts = textsOf(table.entries);
    const QStringList wanted = overrideKeys(language, englishKeys);
    // The check goes on after this error, and with nothing wanted each table entry is then
    // reported as well. An English list without keys leads here too.
    if (wanted.isEmpty())
        error(QString(), QStringLiteral("\"%1\" is not a language derived from English").arg(language));
    const QSet<QString> wantedSet(wanted.cbegin(), wanted.cend());

    for (const QString &key : wanted) {
        if (!texts.contains(key))
            error(key, QStringLiteral("missing: the table must write this key"));
    }
    // This walks the entries and not the hash, so a wrong key written twice is reported twice.
    for (const auto &[key, text] : table.entries) {
        if (!englishTexts.contains(key))
            error(key, QStringLiteral("not an English key"));
        else if (!wantedSet.contains(key))
            error(key, QStringLiteral("added: this key stays English in this table"));
    }

    for (const QString &key : wanted) {
        const auto found = texts.constFind(key);
        // A missing key was already reported above, and there is no text to compare.
        if (found == texts.constEnd())
            continue;
        const QString &text = found.value();
        // value() returns a temporary; binding it to a const reference keeps it alive until the
        // end of this pass.
        const QString &base = englishTexts.value(key);
        if (text.trimmed().isEmpty()) {
            error(key, QStringLiteral("empty text"));
            // Further checks of an empty text would only repeat the same finding in other words.
            continue;
        }
        if (sorted(placeholdersOf(text)) != sorted(placeholdersOf(base))) {
            error(key,
                QStringLiteral("placeholders differ from English (%1 instead of %2)")
                    .arg(placeholdersOf(text).join(QLatin1Char(' ')), placeholdersOf(base).join(QLatin1Char(' '))));
        }
        // The characters themselves are compared, not just their number, so a leading space does
        // not stand in for a leading line break.
        if (text.left(leadingSpace(text)) != base.left(leadingSpace(base))
            || text.right(trailingSpace(text)) != base.right(trailingSpace(base))) {
            error(key,
                QStringLiteral("spaces or line breaks at the ends differ from English (\"%1\")").arg(visible(text)));
        }
        // Covers breaks inside the text, which the comparison of the ends does not see.
        if (text.count(QLatin1Char('\n')) != base.count(QLatin1Char('\n')))
            error(key, QStringLiteral("line breaks differ from English (\"%1\")").arg(visible(text)));
        if (text == base && !exceptions.allowsSame(language, key))
            error(key, QStringLiteral("equal to English, and same-as-english.json gives no reason"));
        // Only a warning, because the translation itself is fine and merely the exception entry
        // has become needless.
        if (text != base && exceptions.allowsSame(language, key))
            warning(key, QStringLiteral("same-as-english.json lists it, but it differs from English"));
        if (nonLatinScript(language)) {
            static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
            // With "GIF" among the allowed names, a Russian text whose only Latin word is "GIF"
            // has no Latin letter left and passes.
            if (withoutNamesAndPlaceholders(text, exceptions.latinNames).contains(latin))
                warning(
                    key, QStringLiteral("Latin letters outside names and placeholders (\"%1\")").arg(visible(text)));
        }
        // Exactly twice the length still passes: against 10 English characters, 20 give no warning
        // and 21 do. The sizes are UTF-16 units.
        if (text.size() > 2 * base.size())
            warning(key,
                QStringLiteral("more than twice as long as English (%1 against %2 characters)")
                    .arg(text.size())
                    .arg(base.size()));
    }

    auto byEnglishOrder = [&englishKeys](const Finding &a, const Finding &b) {
        // With three English keys, findings without a key rank -1, the keys 0 to 2, and keys
        // unknown to English 3, so table-wide problems lead and foreign keys close each group.
        auto rank = [&englishKeys](const QString &key) {
            return key.isEmpty() ? -1 : (englishKeys.contains(key) ? englishKeys.indexOf(key) : englishKeys.size());
        };
        return rank(a.key) < rank(b.key);
    };
    // The stable sort keeps several findings for one key in the order in which the checks above
    // made them.
    std::stable_sort(errors.begin(), errors.end(), byEnglishOrder);
    std::stable_sort(warnings.begin(), warnings.end(), byEnglishOrder);
    return errors + warnings;
}

// Warnings alone, or an empty list, give false.
bool hasErrors(const QList<Finding> &findings)
{
    return std::any_of(
        findings.cbegin(), findings.cend(), [](const Finding &finding) { return finding.severity == Severity::Error; });
}

QString describe(const Finding &finding)
{
    const QString severity = finding.severity == Severity::Error ? QStringLiteral("error") : QStringLiteral("warning");
    // Gives "error: close: empty text" for a finding about a key, and leaves the key part out for
    // one about the whole table.
    return finding.key.isEmpty() ? QStringLiteral("%1: %2").arg(severity, finding.message)
                                 : QStringLiteral("%1: %2: %3").arg(severity, finding.key, finding.message);
}

QByteArray formatted(const Entries &english, const Entries &entries)
{
    const QHash<QString, QString> texts = textsOf(entries);
    QStringList lines;
    QSet<QString> written;
    // The first pass follows the English list, which makes the output independent of the order of
    // `entries`. An English key given twice gets its last text, through textsOf().
    for (const auto &[key, base] : english) {
        const auto found = texts.constFind(key);
        if (found == texts.constEnd())
            continue;
        lines.append(QStringLiteral("  [%1, %2]").arg(jsonString(key), jsonString(found.value())));
        written.insert(key);
    }
    // The second pass keeps keys that English lacks, in their own order, so that formatting does
    // not drop them. `written` prevents a second line for any key; for these the first text stays.
    for (const auto &[key, text] : entries) {
        if (!written.contains(key)) {
            lines.append(QStringLiteral("  [%1, %2]").arg(jsonString(key), jsonString(text)));
            written.insert(key);
        }
    }
    // Joining no lines would leave a blank line between the brackets, so the empty table has its
    // own form.
    if (lines.isEmpty())
        return QByteArrayLiteral("[]\n");
    return (QStringLiteral("[\n") + lines.join(QLatin1String(",\n")) + QStringLiteral("\n]\n")).toUtf8();
}

QString reviewSheet(const QString &language, const Entries &english, const Entries &entries)
{
    const QStringList englishKeys = keysOf(english);
    const QHash<QString, QString> englishTexts = textsOf(english);
    const QHash<QString, QString> texts = textsOf(entries);
    QString sheet = QStringLiteral("key\tarea\tEnglish\t%1\n").arg(language);
    // Only keys the table has to write get a row. One without a translation keeps its row with an
    // empty last column, and visible() turns tabs and line breaks into escapes so that each key
    // stays on one line with four columns.
    for (const QString &key : overrideKeys(language, englishKeys)) {
        sheet += QStringList{key, areaOf(key, englishKeys), visible(englishTexts.value(key)), visible(texts.value(key))}
                     .join(QLatin1Char('\t'));
        sheet += QLatin1Char('\n');
    }
    return sheet;
}

const QList<int> &sampleCounts()
{
    static const QList<int> counts{0, 1, 2, 5, 11, 21, 100};
    return counts;
}

QString countSheet(const QString &language, const Entries &english, const Entries &entries)
{
    const auto base = TranslationTable::base(english);
    const auto table = base->derive(entries);
    QString sheet = QStringLiteral("key\tcount\t%1\n").arg(language);
    for (const QString &key : table->keys()) {
        // The English text decides whether a key depends on a count, so a translation that lost
        // its "@count" still appears in the sheet.
        if (!placeholdersOf(base->text(key)).contains(QLatin1String("@count")))
            continue;
        for (const int count : sampleCounts()) {
            QList<QPair<QString, QString>> params{{QStringLiteral("count"), QString::number(count)}};
            // Only a count of 1 picks the singular label; 0 and 21 take the plural. The label is
            // added for every key, and a text without "@userLabel" is not changed by it.
            params.append({QStringLiteral("userLabel"),
                table->text(
                    count == 1 ? QStringLiteral("blocked_user_singular") : QStringLiteral("blocked_user_plural"))});
            // fillParams() is used instead of fillForDisplay(), which would consult the current UI
            // language and might put a right-to-left mark in front.
            sheet += QStringList{key, QString::number(count),
                visible(AppTranslations::fillParams(table->text(key), params))}
                         .join(QLatin1Char('\t'));
            sheet += QLatin1Char('\n');
        }
    }
    return sheet;
}

} // namespace TranslationCheck
