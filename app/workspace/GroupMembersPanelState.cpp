/*
 * Loads a group's members and runs the rename, add and remove actions of its dialog. The start
 * methods launch coroutines; add and remove first ask through the prompts, and all three actions
 * then go through runMemberAction(), which sends one request and reloads the list. Any wait may
 * outlast the dialog or this object, so each flow keeps a QPointer to itself and checks it, and
 * then the closed flag, before touching a member. Failures are caught inside the flows and end as
 * the error text.
 */
#include "workspace/GroupMembersPanelState.h"

#include "chat/api/ChatApiClient.h"
#include "chat/model/ChatPages.h"
#include "chat/model/JsonRead.h"
#include "core/AppException.h"
#include "core/DetachedTask.h"

#include <QJsonArray>
#include <QSet>

// ---- GroupMemberListModel ---------------------------------------------------------

QVariant GroupMemberListModel::data(const QModelIndex &index, int role) const
{
    const QJsonObject *member = valueAt(index);
    if (!member)
        return {};
    switch (role) {
    case NameRole:
        return GroupMembersPanelState::shownName(*member);
    case UserIdRole:
        return GroupMembersPanelState::memberId(*member);
    default:
        return {};
    }
}

QHash<int, QByteArray> GroupMemberListModel::roleNames() const
{
    return {{NameRole, "name"}, {UserIdRole, "userId"}};
}

QString GroupMemberListModel::keyOf(const QJsonObject &member) const
{
    return GroupMembersPanelState::memberId(member);
}

// ---- rules --------------------------------------------------------------------------

QString GroupMembersPanelState::shownName(const QJsonObject &member)
{
    for (const char16_t *key : {u"user_fullname", u"user_firstname", u"user_name"}) {
        const QJsonValue value = member.value(QStringView(key));
        if (JsonRead::isPresent(value))
            return JsonRead::textForm(value);
    }
    return {};
}

QString GroupMembersPanelState::memberId(const QJsonObject &member)
{
    return JsonRead::idText(member, u"user_id");
}

QList<QJsonObject> GroupMembersPanelState::membersOfAnswer(const QJsonObject &answer)
{
    const auto unexpected = [] { return AppException(unexpectedAnswerText); };
    const QJsonValue data = answer.value(u"data");
    // Absence and a wrong shape are kept apart at each level: a missing "conversation" gives an
    // empty list, while one that holds an array or a number throws.
    if (!JsonRead::isPresent(data))
        return {};
    if (!data.isObject())
        throw unexpected();
    const QJsonValue conversation = data.toObject().value(u"conversation");
    if (!JsonRead::isPresent(conversation))
        return {};
    if (!conversation.isObject())
        throw unexpected();
    const QJsonValue recipients = conversation.toObject().value(u"recipients");
    if (!JsonRead::isPresent(recipients))
        return {};
    if (!recipients.isArray())
        throw unexpected();
    QList<QJsonObject> members;
    for (const QJsonValue &entry : recipients.toArray()) {
        // One entry of the wrong kind rejects the whole answer, so the caller never syncs a partly
        // read list.
        if (!entry.isObject())
            throw unexpected();
        members.append(entry.toObject());
    }
    return members;
}

QList<ChatContact> GroupMembersPanelState::addChoices(
    const QList<ChatContact> &contacts, const QList<QJsonObject> &members)
{
    // Both sides are compared as text because the members are raw JSON and the contacts carry text
    // ids. With contacts 1, 2, 3 and member 2 the choices are 1 and 3, so row 1 of the chooser
    // means contact 3, not contact 2.
    QSet<QString> memberIds;
    for (const QJsonObject &member : members)
        memberIds.insert(memberId(member));
    QList<ChatContact> choices;
    for (const ChatContact &contact : contacts) {
        if (!memberIds.contains(contact.userId()))
            choices.append(contact);
    }
    return choices;
}

qint64 GroupMembersPanelState::integerId(const QString &id, const QString &failureText)
{
    // Spaces around the id are accepted; anything else that does not parse as a decimal integer
    // throws with the caller's text, so the same check serves conversation and member ids.
    const std::optional<qint64> number = JsonRead::parseDecimalInteger(id.trimmed());
    if (!number)
        throw AppException(failureText);
    return *number;
}

// ---- the state ----------------------------------------------------------------------

GroupMembersPanelState::GroupMembersPanelState(ChatApiClient *api, QString token, ConversationThread thread,
    AppCapabilities capabilities, GroupMembersPrompts *prompts, QObject *parent)
    : QObject(parent),
      m_api(api),
      m_token(std::move(token)),
      m_thread(std::move(thread)),
      m_capabilities(std::move(capabilities)),
      m_prompts(prompts),
      m_groupName(m_thread.name()),
      m_members(new GroupMemberListModel(this))
{ }

GroupMembersPanelState::~GroupMembersPanelState() = default;

void GroupMembersPanelState::setGroupName(const QString &name)
{
    if (name == m_groupName)
        return;
    m_groupName = name;
    emit groupNameChanged();
}

QString GroupMembersPanelState::label(const QString &key) const
{
    // "group" has a fallback key of its own; the others are built from the key, so "add" falls
    // back to "desktop_add".
    const QString fallback
        = key == QLatin1String("group") ? QStringLiteral("desktop_group_members") : QStringLiteral("desktop_") + key;
    return m_capabilities.label(key, fallback);
}

void GroupMembersPanelState::setError(std::optional<QString> text)
{
    // Compares the optionals, so clearing an error that is not there emits nothing.
    if (text == m_errorText)
        return;
    m_errorText = std::move(text);
    emit errorChanged();
}

void GroupMembersPanelState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void GroupMembersPanelState::start()
{
    if (!m_closed)
        startDetached(reloadConversation(), QStringLiteral("groupMembers:load"));
}

void GroupMembersPanelState::startRename()
{
    // The name is trimmed and copied into the request here, so typing on in the field does not
    // change a rename that is under way.
    startDetached(
        runMemberAction(QStringLiteral("rename"), QJsonObject{{QStringLiteral("name"), m_groupName.trimmed()}}),
        QStringLiteral("groupMembers:rename"));
}

void GroupMembersPanelState::startAdd()
{
    startDetached(addMember(), QStringLiteral("groupMembers:add"));
}

void GroupMembersPanelState::startRemove(int row)
{
    const QList<QJsonObject> &list = members();
    // A row the list no longer has is ignored. The member itself is handed over by value, so a
    // reload during the confirmation cannot make the row point to someone else.
    if (row >= 0 && row < list.size())
        startDetached(removeMember(list.at(row)), QStringLiteral("groupMembers:remove"));
}

void GroupMembersPanelState::close()
{
    m_closed = true;
}

QCoro::Task<void> GroupMembersPanelState::reloadConversation()
{
    const QPointer<GroupMembersPanelState> self(this);
    // Each load takes the next number. If load 1 is still waiting when an action starts load 2,
    // the answer of load 1 finds 1 against 2 below and is dropped, even if it arrives last.
    const quint64 generation = ++m_reloadGeneration;
    QList<QJsonObject> loaded;
    std::optional<QString> failure;
    try {
        if (!m_api)
            throw AppException(unavailableText);
        // The id goes as the text it is: the load works for any id.
        const QJsonObject answer = co_await m_api->request(loadPath, m_token, std::nullopt,
            ChatApiClient::Query{{QStringLiteral("conversation_id"), m_thread.conversationId()}});
        loaded = membersOfAnswer(answer);
    } catch (...) {
        failure = ::errorText(std::current_exception());
    }
    // self is tested first: once the object has gone, reading its other members would be invalid.
    if (!self || m_closed || generation != m_reloadGeneration)
        co_return;
    // The failure is shown here and not thrown, so an awaiting action sees a normal return. The
    // rows stay as they were.
    if (failure)
        setError(failure);
    else
        m_members->sync(loaded);
}

QCoro::Task<void> GroupMembersPanelState::runMemberAction(QString action, QJsonObject extra)
{
    // Tested and set without a wait in between, so two actions cannot both get past this point.
    if (m_closed || m_busy)
        co_return;
    const QPointer<GroupMembersPanelState> self(this);
    setBusy(true);
    setError(std::nullopt);
    std::optional<QString> failure;
    try {
        if (!m_api)
            throw AppException(unavailableText);
        // The actions need the conversation id as an integer, unlike the load. A group whose id is
        // other text can therefore show its members, while each action on it fails here before
        // anything is sent.
        QJsonObject body{
            {QStringLiteral("conversation_id"), integerId(m_thread.conversationId(), invalidConversationIdText)}};
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            body.insert(it.key(), it.value());
        co_await m_api->sendNativeAction(action, body, m_token);
        // Busy stays set through the reload, so the next action starts from the refreshed list.
        if (self && !m_closed)
            co_await reloadConversation();
    } catch (...) {
        failure = ::errorText(std::current_exception());
    }
    if (!self || m_closed)
        co_return;
    // Only a failure is written: setting an empty one here would wipe the error that the reload
    // may just have shown.
    if (failure)
        setError(failure);
    setBusy(false);
}

QCoro::Task<void> GroupMembersPanelState::removeMember(QJsonObject member)
{
    if (m_closed || m_busy || m_asking || !m_prompts)
        co_return;
    const QPointer<GroupMembersPanelState> self(this);
    // One label serves as both the question's title and its confirm button.
    const QString title = label(QStringLiteral("remove"));
    const bool confirmed = co_await m_prompts->confirmRemoval(title, title);
    if (!self || m_closed)
        co_return;
    if (!confirmed)
        co_return;
    // An id that is not an integer cannot be sent: say so instead of doing nothing.
    const std::optional<qint64> id = JsonRead::parseDecimalInteger(memberId(member).trimmed());
    if (!id) {
        setError(invalidMemberIdText);
        co_return;
    }
    // Another action may have started during the question, so runMemberAction() tests busy again
    // and then drops this removal.
    co_await runMemberAction(QStringLiteral("remove"), QJsonObject{{QStringLiteral("user_id"), *id}});
}

QCoro::Task<void> GroupMembersPanelState::addMember()
{
    if (m_closed || m_busy || m_asking || !m_prompts)
        co_return;
    const QPointer<GroupMembersPanelState> self(this);
    // Covers the time before the chooser opens, when no modal is there yet to keep a second Add or
    // a Remove from starting.
    m_asking = true;
    std::optional<QString> failure;
    std::optional<qint64> chosenId;
    try {
        if (!m_api)
            throw AppException(unavailableText);
        const ContactPage page = co_await m_api->fetchContacts(m_token);
        // Leaves m_asking set, which is harmless because a closed dialog starts no further flow.
        if (!self || m_closed)
            co_return;
        m_asking = false;
        const QList<ChatContact> choices = addChoices(page.items(), members());
        QStringList options;
        for (const ChatContact &contact : choices)
            options.append(contact.displayName());
        const std::optional<int> row = co_await m_prompts->chooseOption(label(QStringLiteral("add")), options);
        if (!self || m_closed)
            co_return;
        // The row counts in the list that was offered, which is a local copy, so it still fits if
        // the members were reloaded meanwhile. No row, or one out of range, leaves chosenId empty
        // and nothing is sent.
        if (row && *row >= 0 && *row < choices.size())
            chosenId = integerId(choices.at(*row).userId(), invalidMemberIdText);
    } catch (...) {
        failure = ::errorText(std::current_exception());
    }
    if (!self || m_closed)
        co_return;
    // Needed for the failure path: a failed contact load skips the reset above, and Add would
    // otherwise stay blocked.
    m_asking = false;
    if (failure) {
        setError(failure);
        co_return;
    }
    if (chosenId)
        co_await runMemberAction(QStringLiteral("add"), QJsonObject{{QStringLiteral("user_id"), *chosenId}});
}
