/*
 * Applies changes to the open conversation's messages as row edits. setMessages takes a whole list
 * and records in m_ordered whether it is sorted with distinct ids; that flag decides whether
 * lookups use binary search or a scan. Merging, removing and replacing all find rows by id, then
 * change them through the base class's insertValues, removeValues and replaceValue. Removing or
 * replacing by id leaves the order as it was, so m_ordered is set again just by setMessages and by
 * a merge into an unordered list.
 */
#include "chat/state/MessageListModel.h"

#include "chat/model/MessageListOps.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// Where a message sorts: by its numeric id; ids that are not numbers after
// all the others, in the order they came.
qint64 sortKeyOf(const std::optional<qint64> &number)
{
    // Ids without a number all share the largest key, so a search by key finds them as one block
    // at the end and the id text must tell them apart.
    return number.value_or(std::numeric_limits<qint64>::max());
}

qint64 sortKeyOf(const ChatMessage &message)
{
    return sortKeyOf(message.messageNumber());
}

// Equal neighbouring keys pass, since ids that are not numbers share one; a repeated id fails even
// then. So 3, 7, "a", "b" is in order, while 7, 3 and "a", "a" are not.
bool inOrder(const QList<ChatMessage> &messages)
{
    QSet<QString> ids;
    ids.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (i > 0 && sortKeyOf(messages.at(i - 1)) > sortKeyOf(messages.at(i)))
            return false;
        // The set not growing after the insert means the id was there already.
        const qsizetype known = ids.size();
        ids.insert(messages.at(i).messageId());
        if (ids.size() == known)
            return false;
    }
    return true;
}

} // namespace

void MessageListModel::setMessages(const QList<ChatMessage> &messages)
{
    // The order is checked on each new list because the binary searches in rangeOf give wrong rows
    // on an unsorted one.
    sync(messages);
    m_ordered = inOrder(messages);
}

// Needs the rows in order. With rows 3, 5, "a", "b", the id "5" gives {1, 2}, "b" gives {2, 4},
// and the absent "4" gives the empty {1, 1}, whose end is where it would be inserted.
std::pair<int, int> MessageListModel::rangeOf(const QString &messageId) const
{
    const QList<ChatMessage> &rows = values();
    const qint64 key = sortKeyOf(JsonRead::parseDecimalInteger(messageId));
    const auto less = [](const ChatMessage &m, qint64 k) { return sortKeyOf(m) < k; };
    const auto greater = [](qint64 k, const ChatMessage &m) { return k < sortKeyOf(m); };
    const auto first = std::lower_bound(rows.cbegin(), rows.cend(), key, less);
    const auto last = std::upper_bound(first, rows.cend(), key, greater);
    return {int(first - rows.cbegin()), int(last - rows.cbegin())};
}

// The rows come out ascending, as removeRowList needs. The id is still compared inside the range,
// because "a" and "b" sort alike.
QList<int> MessageListModel::rowsOf(const QString &messageId) const
{
    const QList<ChatMessage> &rows = values();
    QList<int> found;
    // Out of order the message may be anywhere.
    const auto [first, last] = m_ordered ? rangeOf(messageId) : std::pair<int, int>(0, int(rows.size()));
    for (int row = first; row < last; ++row)
        if (rows.at(row).messageId() == messageId)
            found.append(row);
    return found;
}

// Needs ascending rows without repeats. Working from the end keeps the remaining row numbers
// valid: 2, 3, 4, 8 removes row 8 first, then 2 to 4 in one call.
void MessageListModel::removeRowList(const QList<int> &rows)
{
    // From the end, in runs of neighbouring rows.
    for (qsizetype i = rows.size() - 1; i >= 0;) {
        qsizetype first = i;
        while (first > 0 && rows.at(first - 1) == rows.at(first) - 1)
            --first;
        removeValues(rows.at(first), rows.at(i));
        i = first - 1;
    }
}

bool MessageListModel::merge(const QList<ChatMessage> &incoming)
{
    if (incoming.isEmpty())
        return false;
    // One merge of the whole list sorts it out, and later merges can then search. A mere change of
    // order counts as changed too, since the lists are compared as a whole.
    if (!m_ordered) {
        const QList<ChatMessage> merged = MessageListOps::mergeById(values(), incoming);
        const bool changed = merged != values();
        sync(merged);
        m_ordered = true;
        return changed;
    }
    // New messages gather in a run that goes in as one insert; a message
    // for another place first puts the run in.
    bool changed = false;
    QList<ChatMessage> run;
    // The row the run goes in at, counted in the rows as they stand without the run; it means
    // nothing while the run is empty.
    int runAt = -1;
    const auto putRun = [&] {
        if (run.isEmpty())
            return;
        insertValues(runAt, run);
        run.clear();
        changed = true;
    };
    for (const ChatMessage &message : incoming) {
        const qint64 key = sortKeyOf(message);
        // A later copy of a message replaces the earlier one in its place.
        const auto inRun = std::find_if(
            run.begin(), run.end(), [&](const ChatMessage &m) { return m.messageId() == message.messageId(); });
        // Messages in the run are not in values() yet, so rowsOf would miss them and the id would
        // go in twice.
        if (inRun != run.end()) {
            *inRun = message;
            continue;
        }
        // Before the first or after the last message (an older page, a new
        // message) nothing is found by searching.
        const QList<ChatMessage> &rows = values();
        const bool outside = !rows.isEmpty()
            && (key < sortKeyOf(rows.first())
                || (key > sortKeyOf(rows.last()) && key != std::numeric_limits<qint64>::max()));
        const QList<int> present = outside ? QList<int>() : rowsOf(message.messageId());
        if (!present.isEmpty()) {
            // An equal copy is left alone, so a reload of known messages reports no change.
            if (!(values().at(present.first()) == message)) {
                replaceValue(present.first(), message);
                changed = true;
            }
            continue;
        }
        // After the messages that sort the same: the merge's order is stable.
        const int at
            = outside ? (key < sortKeyOf(rows.first()) ? 0 : int(rows.size())) : rangeOf(message.messageId()).second;
        // Putting the run in shifts the rows, so the place is searched again. With rows 10, 20 and
        // incoming 12, 13, 25, the first two gather at row 1; 25 belongs at row 2, so they go in
        // first and its place becomes 4.
        if (!run.isEmpty() && at != runAt) {
            putRun();
            runAt = rangeOf(message.messageId()).second;
        } else if (run.isEmpty()) {
            runAt = at;
        }
        // Incoming messages may come in any order, so the run is kept sorted itself: 13 then 12
        // gives 12, 13. Equal keys stay in the order they came.
        const auto place = std::upper_bound(
            run.begin(), run.end(), key, [](qint64 k, const ChatMessage &m) { return k < sortKeyOf(m); });
        run.insert(place, message);
    }
    putRun();
    return changed;
}

bool MessageListModel::removeIds(const QStringList &ids)
{
    QList<int> rows;
    if (m_ordered) {
        for (const QString &id : ids)
            rows.append(rowsOf(id.trimmed()));
        // The ids may come unsorted or repeated; without this a row could be removed twice, taking
        // a neighbour with it.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    } else {
        // A single pass against a set replaces one scan of the list for each id, and yields the
        // rows already ascending.
        QSet<QString> drop;
        for (const QString &id : ids)
            drop.insert(id.trimmed());
        for (int row = 0; row < count(); ++row)
            if (drop.contains(values().at(row).messageId()))
                rows.append(row);
    }
    removeRowList(rows);
    return !rows.isEmpty();
}

// The id is matched as given, without the trimming that removeIds does.
bool MessageListModel::removeById(const QString &messageId)
{
    const QList<int> rows = rowsOf(messageId);
    removeRowList(rows);
    return !rows.isEmpty();
}

bool MessageListModel::replaceById(const ChatMessage &message)
{
    bool changed = false;
    // Row numbers stay valid through the loop, since a replacement keeps the id and the number of
    // rows.
    for (const int row : rowsOf(message.messageId())) {
        if (!(values().at(row) == message)) {
            replaceValue(row, message);
            changed = true;
        }
    }
    return changed;
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    const ChatMessage *m = valueAt(index);
    if (!m)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return m->text();
    case MessageIdRole:
        return m->messageId();
    case UserIdRole:
        return m->userId();
    case MessageTypeRole:
        return m->messageType();
    case TimeRole:
        return m->time();
    case EditedRole:
        return m->edited();
    // The whole message, for delegates that need more than the single fields.
    case MessageRole:
        return QVariant::fromValue(*m);
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {MessageIdRole, "messageId"},
        {UserIdRole, "userId"},
        {MessageTypeRole, "messageType"},
        {TextRole, "text"},
        {TimeRole, "time"},
        {EditedRole, "edited"},
        {MessageRole, "message"},
    };
}
