/*
 * Runs the story management page: it loads the archive, the highlights or an audience list into a
 * row model and carries out the actions on its rows. load() fetches a page and numbers each
 * attempt so that only the latest one changes the page. Actions copy what they need from a row,
 * ask through the dialogs, send with post() and then reload. The prompts turn each question into a
 * signal for the view and wait for finish(). Because the page may be destroyed during a wait,
 * coroutines check a guarded pointer before touching it again.
 */
#include "stories/StoryManagementState.h"

#include "chat/api/ChatApiClient.h"
#include "chat/model/JsonRead.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"
#include "i18n/AppTranslations.h"

#include <QCoroSignal>

#include <QJsonArray>
#include <QSet>

namespace {

// These ids serve several purposes at once: the selected tab, the label key and the path segment
// of the request, so changing one changes what is sent.
const QString archive = QStringLiteral("archive");
const QString highlights = QStringLiteral("highlights");
const QString audience = QStringLiteral("audience");

// Names a list for the paging cursor. The audience section holds separate lists, such as
// "audience/close" and "audience/hidden", which must not share a cursor.
QString listOf(const QString &section, const QString &type)
{
    return section == audience ? section + QLatin1Char('/') + type : section;
}

// An id sent as a number: a whole decimal number, else the failure's text.
qint64 numberOr(const QJsonValue &value, const QString &failure)
{
    const std::optional<qint64> number = JsonRead::parseDecimalInteger(JsonRead::textForm(value).trimmed());
    if (!number)
        throw AppException(failure);
    return *number;
}

} // namespace

// ---- the view's dialogs -------------------------------------------------------------------------

StoryManagementPrompts::~StoryManagementPrompts()
{
    // Ends an open question with an invalid answer, which the callers read as a cancel.
    if (m_waiting)
        emit answered(QVariant());
}

// One question can be open at a time, as all of them wait on the same answered signal. The result
// is whatever finish() was given, or an invalid value for a cancel.
QCoro::Task<QVariant> StoryManagementPrompts::ask(QString kind, QVariantMap arguments)
{
    // The older question has to end before the new listener exists; otherwise its cancel would
    // answer the new question too.
    if (m_waiting)
        finish(QVariant());
    m_waiting = true;
    // Listening starts before the request goes out, so a view that answers at once is not missed.
    auto answer = qCoro(this, &StoryManagementPrompts::answered);
    emit requested(kind, arguments);
    co_return co_await std::move(answer);
}

void StoryManagementPrompts::finish(const QVariant &result)
{
    // A second or late answer is dropped, for example when a dialog reports both a choice and its
    // closing.
    if (!m_waiting)
        return;
    // Cleared before the signal, because the resumed caller may ask its next question right there;
    // clearing it afterwards would make that new question look already answered.
    m_waiting = false;
    emit answered(result);
}

// The labels keep the order of the contacts, so the answer is an index into the list passed in.
// With three contacts only 0 to 2 count; anything else reads as no choice.
QCoro::Task<std::optional<int>> StoryManagementPrompts::chooseContact(QList<ChatContact> contacts)
{
    QVariantList labels;
    for (const ChatContact &contact : contacts)
        labels.append(contact.displayName());
    const QVariant answer = co_await ask(QStringLiteral("contact"), QVariantMap{{QStringLiteral("labels"), labels}});
    bool ok = false;
    const int row = answer.toInt(&ok);
    if (!answer.isValid() || !ok || row < 0 || row >= contacts.size())
        co_return std::nullopt;
    co_return row;
}

QCoro::Task<bool> StoryManagementPrompts::confirmDeleteHighlight()
{
    // A cancel arrives as an invalid value, which converts to false, so closing the dialog deletes
    // nothing.
    const QVariant answer = co_await ask(QStringLiteral("confirm"), QVariantMap());
    co_return answer.toBool();
}

// Returns the value of the chosen entry and not its label, so highlights with equal titles stay
// distinct.
QCoro::Task<std::optional<QString>> StoryManagementPrompts::chooseHighlight(QList<HighlightChoice> choices)
{
    QVariantList entries;
    for (const HighlightChoice &choice : choices)
        entries.append(QVariantMap{{QStringLiteral("label"), choice.label}, {QStringLiteral("value"), choice.value}});
    const QVariant answer
        = co_await ask(QStringLiteral("highlight"), QVariantMap{{QStringLiteral("highlights"), entries}});
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toString();
}

// No value means cancelled, while an empty string means that a blank title was confirmed; the
// caller has to handle both.
QCoro::Task<std::optional<QString>> StoryManagementPrompts::promptHighlightTitle(QString title)
{
    const QVariant answer = co_await ask(QStringLiteral("title"), QVariantMap{{QStringLiteral("title"), title}});
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toString().trimmed();
}

QCoro::Task<void> StoryManagementPrompts::showPreview(QList<QJsonObject> frames)
{
    QVariantList documents;
    for (const QJsonObject &frame : frames)
        documents.append(frame.toVariantMap());
    // The answer is ignored; waiting for it only makes the task last until the preview closes.
    co_await ask(QStringLiteral("preview"), QVariantMap{{QStringLiteral("frames"), documents}});
}

// ---- the rows ---------------------------------------------------------------------------------------

int StoryManagementRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StoryManagementRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const QJsonObject &row = m_rows.at(index.row());
    switch (role) {
    case TitleRole:
        return StoryManagementState::rowTitle(row);
    case RowIdRole:
        // The id's key depends on the section, so m_section must match the rows held. That is why
        // the page clears the rows before it sets another section.
        return JsonRead::textForm(StoryManagementState::rowId(m_section, row));
    default:
        return {};
    }
}

QHash<int, QByteArray> StoryManagementRowModel::roleNames() const
{
    return {{TitleRole, "title"}, {RowIdRole, "rowId"}};
}

void StoryManagementRowModel::clear()
{
    // An empty model has no valid row range to announce.
    if (m_rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(m_rows.size()) - 1);
    m_rows.clear();
    endRemoveRows();
    emit countChanged();
}

void StoryManagementRowModel::append(const QList<QJsonObject> &rows)
{
    if (rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    // The last row is inclusive: adding 5 rows to 20 announces rows 20 to 24.
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.append(rows);
    endInsertRows();
    emit countChanged();
}

// ---- the page -------------------------------------------------------------------------------------

StoryManagementState::StoryManagementState(
    ChatApiClient *api, QString token, AppCapabilities capabilities, QObject *parent)
    : QObject(parent),
      m_api(api),
      m_token(std::move(token)),
      m_capabilities(std::move(capabilities)),
      m_rows(new StoryManagementRowModel(this)),
      m_prompts(new StoryManagementPrompts(this))
{
    // Moves to the first section that is offered when there is no archive. The audience needs no
    // capability, so there is a section to show in every case.
    if (!m_capabilities.isEnabled(QStringLiteral("story_archive")))
        m_tab = m_capabilities.isEnabled(QStringLiteral("story_highlights")) ? highlights : audience;
    m_rows->setSection(m_tab);
}

QObject *StoryManagementState::apiObject() const
{
    return m_api.data();
}

StoryManagementDialogs *StoryManagementState::dialogs() const
{
    // A set implementation replaces the built-in prompts for every question, so actions must ask
    // through dialogs() and not use m_prompts directly.
    return m_dialogs ? m_dialogs : m_prompts;
}

// The order here is the order of the tabs. chooseSection() accepts only ids from this list, and
// title() looks up its label in it.
QVariantList StoryManagementState::sections() const
{
    QVariantList out;
    const auto add = [&out](const QString &id, const QString &label) {
        out.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("label"), label}});
    };
    if (m_capabilities.isEnabled(QStringLiteral("story_archive")))
        add(archive, m_capabilities.label(archive, QStringLiteral("desktop_story_archive")));
    if (m_capabilities.isEnabled(QStringLiteral("story_highlights")))
        add(highlights, m_capabilities.label(highlights, QStringLiteral("desktop_highlights")));
    add(audience, m_capabilities.label(audience, QStringLiteral("desktop_audience")));
    return out;
}

// The two ids are the values sent as "type" and must match those that chooseAudience() accepts.
QVariantList StoryManagementState::audienceLists() const
{
    return {QVariantMap{{QStringLiteral("id"), QStringLiteral("close")},
                {QStringLiteral("label"),
                    m_capabilities.label(QStringLiteral("close_friends"), QStringLiteral("desktop_close_friends"))}},
        QVariantMap{{QStringLiteral("id"), QStringLiteral("hidden")},
            {QStringLiteral("label"), translate(QStringLiteral("desktop_hidden_audience"))}}};
}

QString StoryManagementState::title() const
{
    for (const QVariant &section : sections()) {
        const QVariantMap entry = section.toMap();
        if (entry.value(QStringLiteral("id")).toString() == m_tab)
            return entry.value(QStringLiteral("label")).toString();
    }
    return QString();
}

QString StoryManagementState::closeLabel() const
{
    return m_capabilities.label(QStringLiteral("close"), QStringLiteral("desktop_close"));
}

QString StoryManagementState::highlightsLabel() const
{
    return m_capabilities.label(highlights, QStringLiteral("desktop_highlights"));
}

bool StoryManagementState::highlightsOffered() const
{
    return m_capabilities.isEnabled(QStringLiteral("story_highlights"));
}

// The first present key wins, so an audience row without "title" shows its "user_fullname" and,
// failing that, its "user_name".
QString StoryManagementState::rowTitle(const QJsonObject &row)
{
    for (const char16_t *key : {u"title", u"user_fullname", u"user_name", u"time"}) {
        const QJsonValue value = row.value(QStringView(key));
        if (JsonRead::isPresent(value))
            return JsonRead::textForm(value);
    }
    return QString();
}

// Audience rows are known by "user_id" alone. The other sections prefer their specific key and
// fall back to "id", so a highlight carrying both gives its "highlight_id".
QJsonValue StoryManagementState::rowId(const QString &section, const QJsonObject &row)
{
    if (section == audience)
        return row.value(u"user_id");
    const QJsonValue own = row.value(section == highlights ? u"highlight_id" : u"story_id");
    return JsonRead::isPresent(own) ? own : row.value(u"id");
}

QList<QJsonObject> StoryManagementState::readRows(const QJsonValue &items)
{
    QList<QJsonObject> out;
    if (!items.isArray())
        return out;
    for (const QJsonValue &entry : items.toArray()) {
        if (entry.isObject())
            out.append(entry.toObject());
    }
    return out;
}

// Returns a copy, so an action can go on using the row after a reload has replaced the model's
// contents.
std::optional<QJsonObject> StoryManagementState::rowAt(int row) const
{
    if (row < 0 || row >= m_rows->rowCount())
        return std::nullopt;
    return m_rows->rows().at(row);
}

// Only the error text changes; the rows and a load in progress are left as they are.
void StoryManagementState::fail(const std::exception_ptr &error)
{
    m_error = ::errorText(error);
    emit loadChanged();
}

// ---- loads ---------------------------------------------------------------------------------------

QCoro::Task<QJsonObject> StoryManagementState::data(QString segment, QList<QPair<QString, QString>> query)
{
    if (!m_api || m_token.isEmpty())
        throw AppException(QStringLiteral("Missing session token. Please sign in again."));
    const QJsonObject answer = co_await m_api->request(basePath + segment, m_token, std::nullopt, query);
    const QJsonValue data = answer.value(u"data");
    // An answer without data counts as an empty list, whereas data of another kind than an object
    // is a failure.
    if (!JsonRead::isPresent(data))
        co_return QJsonObject();
    if (!data.isObject())
        throw AppException(invalidAnswerText);
    co_return data.toObject();
}

QCoro::Task<void> StoryManagementState::load(bool more)
{
    QPointer<StoryManagementState> self(this);
    // Each call takes a new number. After the wait, a number that no longer matches m_generation
    // shows that a newer load has begun.
    const quint64 generation = ++m_generation;
    // Section and type are copied because the user may change them during the request, and the
    // answer must be filed under what was asked for.
    const QString section = m_tab;
    const QString type = m_audienceType;
    const QString list = listOf(section, type);
    // A cursor of another list does not page this one: it starts over.
    const bool append = more && m_cursorList == list;
    const std::optional<QString> cursor = append ? m_before : std::nullopt;
    m_loading = true;
    m_error.reset();
    emit loadChanged();

    QList<QPair<QString, QString>> query;
    if (section == audience)
        query.append({QStringLiteral("type"), type});
    if (cursor)
        query.append({QStringLiteral("before"), *cursor});
    QJsonObject answer;
    // The failure is held back until the generation check, so an overtaken load cannot show its
    // error either.
    std::exception_ptr failure;
    try {
        answer = co_await data(section, query);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the latest load lands; an earlier one (another section or list,
    // or one a newer load overtook) is dropped.
    if (!self || generation != self->m_generation)
        co_return;
    if (failure) {
        // Rows and cursor stay as they were, so after a failed page loadMore() can ask for the
        // same page again.
        self->m_error = ::errorText(failure);
    } else {
        QList<QJsonObject> rows = readRows(answer.value(u"items"));
        if (append) {
            QSet<QString> listed;
            for (const QJsonObject &row : self->m_rows->rows())
                listed.insert(JsonRead::textForm(rowId(section, row)));
            // Drops rows that are already listed or repeated within the page, which happens when
            // entries shift between two requests. With 5 and 6 listed, a page of 6, 7, 7 adds one
            // 7. Rows without an id cannot be compared and are kept.
            rows.removeIf([&listed, &section](const QJsonObject &row) {
                const QString id = JsonRead::textForm(rowId(section, row));
                return !id.isEmpty() && (listed.contains(id) || (listed.insert(id), false));
            });
        } else {
            // The rows go first: under the new section their ids would be read from the wrong key.
            self->m_rows->clear();
            self->m_rows->setSection(section);
        }
        self->m_rows->append(rows);
        // Remembers which audience list the rows came from, since the selector can move on before
        // the next answer arrives.
        self->m_rowsAudience = type;
        const QJsonValue before = answer.value(u"before");
        self->m_before = JsonRead::isPresent(before) ? std::optional(JsonRead::textForm(before)) : std::nullopt;
        self->m_more = answer.value(u"more") == QJsonValue(true);
        self->m_cursorList = list;
    }
    // Only the latest load gets here, so the flag is not cleared while a newer request is still
    // running.
    self->m_loading = false;
    emit self->loadChanged();
}

void StoryManagementState::start()
{
    // The first load happens once, even if the view calls this again.
    if (m_started)
        return;
    m_started = true;
    startDetached(load(false), QStringLiteral("stories:manage:load"));
}

void StoryManagementState::chooseSection(const QString &section)
{
    bool offered = false;
    for (const QVariant &entry : sections())
        offered = offered || entry.toMap().value(QStringLiteral("id")).toString() == section;
    if (!offered)
        return;
    m_tab = section;
    // Cleared at once and not when the answer lands, so the new tab never shows rows of the
    // previous section.
    m_rows->clear();
    m_rows->setSection(section);
    emit viewChanged();
    startDetached(load(false), QStringLiteral("stories:manage:load"));
}

// Unlike a change of section, the former rows stay until the answer arrives; m_rowsAudience still
// tells which list they belong to.
void StoryManagementState::chooseAudience(const QString &type)
{
    if (type != QLatin1String("close") && type != QLatin1String("hidden"))
        return;
    m_audienceType = type;
    emit viewChanged();
    startDetached(load(false), QStringLiteral("stories:manage:load"));
}

// Calling this twice in a row does not add a page twice: both requests carry the same cursor, and
// only the later one lands.
void StoryManagementState::loadMore()
{
    startDetached(load(true), QStringLiteral("stories:manage:more"));
}

// ---- row actions -------------------------------------------------------------------------------------

QCoro::Task<void> StoryManagementState::post(QString action, QJsonObject body)
{
    if (!m_api || m_token.isEmpty())
        throw AppException(QStringLiteral("Missing session token. Please sign in again."));
    QPointer<StoryManagementState> self(this);
    // A failure passes to the calling action, which shows it, and the reload below is skipped.
    co_await m_api->request(basePath + action, m_token, body);
    // Reloads the first page of whatever section is selected by now, so later pages have to be
    // fetched again.
    if (self)
        co_await self->load(false);
}

QCoro::Task<void> StoryManagementState::addAudienceMember()
{
    QPointer<StoryManagementState> self(this);
    // Taken before the dialog opens, so the member goes to the list that was selected when the
    // action began.
    const QString type = m_audienceType;
    try {
        if (!m_api)
            throw AppException(QStringLiteral("Missing session token. Please sign in again."));
        const ContactPage page = co_await m_api->fetchContacts(m_token);
        if (!self)
            co_return;
        // The index refers to this very page of contacts, which the coroutine keeps until the
        // choice is made.
        const std::optional<int> chosen = co_await self->dialogs()->chooseContact(page.items());
        if (!self || !chosen)
            co_return;
        const qint64 userId = numberOr(page.items().at(*chosen).userId(), notNumberText);
        co_await self->post(QStringLiteral("audience"),
            QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("action"), QStringLiteral("add")},
                {QStringLiteral("user_id"), userId}});
    } catch (...) {
        // With the page gone there is nowhere to show the failure, so it is dropped.
        if (self)
            self->fail(std::current_exception());
    }
}

QCoro::Task<void> StoryManagementState::removeAudienceMember(int row)
{
    const std::optional<QJsonObject> entry = rowAt(row);
    // Checks the section of the rows rather than the selected tab, since the row number refers to
    // the rows.
    if (!entry || m_rows->section() != audience)
        co_return;
    QPointer<StoryManagementState> self(this);
    try {
        // The list the row was loaded for, whatever the selector shows now.
        co_await post(QStringLiteral("audience"),
            QJsonObject{{QStringLiteral("type"), m_rowsAudience}, {QStringLiteral("action"), QStringLiteral("remove")},
                {QStringLiteral("user_id"), entry->value(u"user_id")}});
    } catch (...) {
        if (self)
            self->fail(std::current_exception());
    }
}

QCoro::Task<void> StoryManagementState::deleteHighlight(int row)
{
    const std::optional<QJsonObject> entry = rowAt(row);
    if (!entry || m_rows->section() != highlights)
        co_return;
    QPointer<StoryManagementState> self(this);
    // Read before the question, so a reload while the dialog is open cannot redirect the deletion
    // to another row.
    const QJsonValue id = rowId(highlights, *entry);
    try {
        const bool confirmed = co_await dialogs()->confirmDeleteHighlight();
        if (!self || !confirmed)
            co_return;
        co_await self->post(QStringLiteral("delete-highlight"), QJsonObject{{QStringLiteral("highlight_id"), id}});
    } catch (...) {
        if (self)
            self->fail(std::current_exception());
    }
}

// Fetches the member's highlights with their state for this story, then either toggles the story
// in a chosen one or creates a new one around it. Without any highlights the choice is skipped and
// the title is asked for directly.
QCoro::Task<void> StoryManagementState::addToHighlight(int row)
{
    const std::optional<QJsonObject> entry = rowAt(row);
    if (!entry || m_rows->section() != archive)
        co_return;
    QPointer<StoryManagementState> self(this);
    const QJsonValue storyId = rowId(archive, *entry);
    QList<QJsonObject> owned;
    try {
        const QJsonObject listed
            = co_await data(highlights, {{QStringLiteral("story_id"), JsonRead::textForm(storyId)}});
        owned = readRows(listed.value(u"items"));
    } catch (...) {
        // Without the list there is nothing to choose from; nothing is said.
        co_return;
    }
    if (!self)
        co_return;
    try {
        // "new" is the reserved answer for creating a highlight; other answers are highlight ids
        // in text form.
        QString answer = QStringLiteral("new");
        if (!owned.isEmpty()) {
            QList<HighlightChoice> choices;
            for (const QJsonObject &highlight : owned) {
                // Either key marks a highlight that already holds the story; its entry gets a
                // tick, as in "✓ Summer", and the value stays the plain id.
                const bool holds = highlight.value(u"added") == QJsonValue(true)
                    || highlight.value(u"contains_story") == QJsonValue(true);
                const QString title = JsonRead::textForm(highlight.value(u"title"));
                choices.append(
                    {holds ? QStringLiteral("✓ ") + title : title, JsonRead::textForm(rowId(highlights, highlight))});
            }
            const std::optional<QString> chosen = co_await self->dialogs()->chooseHighlight(choices);
            if (!self || !chosen)
                co_return;
            answer = *chosen;
        }
        if (answer != QLatin1String("new")) {
            // An answer that is not a whole number raises the failure shown by the handler below,
            // and nothing is sent.
            const qint64 highlightId = numberOr(answer, QStringLiteral("The highlight's id is not a number."));
            co_await self->post(QStringLiteral("toggle-highlight"),
                QJsonObject{{QStringLiteral("highlight_id"), highlightId}, {QStringLiteral("story_id"), storyId}});
            co_return;
        }
        const std::optional<QString> title = co_await self->dialogs()->promptHighlightTitle(self->highlightsLabel());
        // Both a cancel and a blank title end here without creating a highlight.
        if (!self || !title || title->trimmed().isEmpty())
            co_return;
        co_await self->post(QStringLiteral("create-highlight"),
            QJsonObject{{QStringLiteral("title"), title->trimmed()}, {QStringLiteral("story_id"), storyId}});
    } catch (...) {
        if (self)
            self->fail(std::current_exception());
    }
}

QCoro::Task<void> StoryManagementState::openPreview(int row)
{
    const std::optional<QJsonObject> entry = rowAt(row);
    // The section the rows belong to decides which id key and which request apply; audience rows
    // are people and have no preview.
    const QString section = m_rows->section();
    if (!entry || section == audience)
        co_return;
    QPointer<StoryManagementState> self(this);
    const QString id = JsonRead::textForm(rowId(section, *entry));
    try {
        // A highlight is fetched whole by its id, while an archived story is asked for as a frame
        // with the archived flag set to "1". Both answers carry their frames under "items".
        const QJsonObject answer = section == highlights
            ? co_await data(QStringLiteral("highlight"), {{QStringLiteral("highlight_id"), id}})
            : co_await data(QStringLiteral("frame"),
                {{QStringLiteral("id"), id}, {QStringLiteral("archived"), QStringLiteral("1")}});
        if (!self)
            co_return;
        co_await self->dialogs()->showPreview(readRows(answer.value(u"items")));
    } catch (...) {
        if (self)
            self->fail(std::current_exception());
    }
}

// This and the methods after it let the view start an action without waiting for it; the
// coroutines handle their own failures.
void StoryManagementState::addMember()
{
    startDetached(addAudienceMember(), QStringLiteral("stories:manage:add"));
}

// A row that is out of range, or rows of another section, end the action before a request is made.
void StoryManagementState::removeMember(int row)
{
    startDetached(removeAudienceMember(row), QStringLiteral("stories:manage:remove"));
}

void StoryManagementState::removeHighlight(int row)
{
    startDetached(deleteHighlight(row), QStringLiteral("stories:manage:delete"));
}

void StoryManagementState::highlightStory(int row)
{
    startDetached(addToHighlight(row), QStringLiteral("stories:manage:highlight"));
}

void StoryManagementState::preview(int row)
{
    startDetached(openPreview(row), QStringLiteral("stories:manage:preview"));
}
