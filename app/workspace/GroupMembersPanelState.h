#pragma once

#include "chat/model/AppCapabilities.h"
#include "chat/model/ChatContact.h"
#include "chat/model/ConversationThread.h"
#include "core/KeyedListModel.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class ChatApiClient;

// The two questions the group members dialog asks over itself. The window
// shows them as modal views; tests script them.
class GroupMembersPrompts
{
public:
    virtual ~GroupMembersPrompts() = default;
    // The remove confirmation: true only for its confirm button; Cancel and
    // any other way of closing it give false.
    virtual QCoro::Task<bool> confirmRemoval(QString title, QString confirmLabel) = 0;
    // A list of options under the title: the chosen option's row, or none
    // when it was closed without a choice.
    virtual QCoro::Task<std::optional<int>> chooseOption(QString title, QStringList options) = 0;
};

// The group's members as the server sent them, keyed by their user id.
class GroupMemberListModel : public KeyedListModel<QJsonObject>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The member list belongs to the group members dialog.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, UserIdRole };

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    QString keyOf(const QJsonObject &member) const override;
    void rowCountChanged() override { emit countChanged(); }
};

// The group members dialog of a group conversation: the group's name field,
// its member list loaded from the server, and the rename, add and remove
// actions, each followed by a reload of the list. The workspace lends its
// chat client (which takes the socket road while it is open, else HTTP) and
// the session token.
//
// busy covers one action from its start to the end of the reload after it;
// while it is set a second action does nothing. A failure shows as
// errorText until the next action starts; the list keeps what it showed.
// Once the dialog has closed, answers that arrive change nothing.
class GroupMembersPanelState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the workspace for a group conversation.")

    Q_PROPERTY(QString groupName READ groupName WRITE setGroupName NOTIFY groupNameChanged)
    Q_PROPERTY(GroupMemberListModel *members READ memberModel CONSTANT)
    Q_PROPERTY(QString errorText READ errorTextValue NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static inline const QString loadPath = QStringLiteral("/chat/native/conversation");
    static inline const QString invalidConversationIdText = QStringLiteral("Invalid conversation id.");
    static inline const QString invalidMemberIdText = QStringLiteral("Invalid member id.");
    static inline const QString unexpectedAnswerText = QStringLiteral("Unexpected answer from the server.");
    static inline const QString unavailableText = QStringLiteral("The group members are not available.");

    GroupMembersPanelState(ChatApiClient *api, QString token, ConversationThread thread, AppCapabilities capabilities,
        GroupMembersPrompts *prompts, QObject *parent = nullptr);
    ~GroupMembersPanelState() override;

    const ConversationThread &thread() const { return m_thread; }
    const QString &groupName() const { return m_groupName; }
    void setGroupName(const QString &name);
    GroupMemberListModel *memberModel() const { return m_members; }
    const QList<QJsonObject> &members() const { return m_members->values(); }
    const std::optional<QString> &errorText() const { return m_errorText; }
    QString errorTextValue() const { return m_errorText.value_or(QString()); }
    bool hasError() const { return m_errorText.has_value(); }
    bool busy() const { return m_busy; }
    bool closed() const { return m_closed; }

    // The label of a dialog action ("group", "rename", "add", "remove",
    // "close"): the server's, else the app's own text.
    Q_INVOKABLE QString label(const QString &key) const;

    // The first load, when the dialog has opened (not awaited).
    Q_INVOKABLE void start();
    // The view's buttons; each starts its flow without waiting for it.
    Q_INVOKABLE void startRename();
    Q_INVOKABLE void startAdd();
    Q_INVOKABLE void startRemove(int row);
    // The dialog has closed: work still running finishes unseen.
    Q_INVOKABLE void close();

    // The flows, awaitable for tests.
    QCoro::Task<void> reloadConversation();
    QCoro::Task<void> runMemberAction(QString action, QJsonObject extra);
    QCoro::Task<void> removeMember(QJsonObject member);
    QCoro::Task<void> addMember();

    // ---- rules -------------------------------------------------------------
    // The shown name: the first of "user_fullname", "user_firstname" and
    // "user_name" that is not null, as text; empty when none is.
    static QString shownName(const QJsonObject &member);
    // "user_id" as text (a number without its fraction).
    static QString memberId(const QJsonObject &member);
    // The members in the load answer: data "conversation" "recipients";
    // none when the conversation or its recipients are absent. Throws
    // AppException (unexpectedAnswerText) for any other shape.
    static QList<QJsonObject> membersOfAnswer(const QJsonObject &answer);
    // The contacts the add chooser offers, in their order: those who are not
    // members, compared by the text of their ids.
    static QList<ChatContact> addChoices(const QList<ChatContact> &contacts, const QList<QJsonObject> &members);
    // A server id in text form as an integer; AppException with the text otherwise.
    static qint64 integerId(const QString &id, const QString &failureText);

signals:
    void groupNameChanged();
    void errorChanged();
    void busyChanged();

private:
    void setError(std::optional<QString> text);
    void setBusy(bool busy);

    QPointer<ChatApiClient> m_api;
    QString m_token;
    ConversationThread m_thread;
    AppCapabilities m_capabilities;
    GroupMembersPrompts *m_prompts;
    QString m_groupName;
    GroupMemberListModel *m_members;
    std::optional<QString> m_errorText;
    bool m_busy = false;
    // The add chooser's contacts are loading: a second Add does nothing (the
    // chooser and the remove confirmation are modal themselves).
    bool m_asking = false;
    bool m_closed = false;
    // The latest load; answers of earlier ones are dropped.
    quint64 m_reloadGeneration = 0;
};
