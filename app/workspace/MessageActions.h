#pragma once

#include "chat/model/ChatMessage.h"
#include "workspace/WorkspaceController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class HomeShellState;
class NoticePresenter;

// The message menu's side of the workspace: what the bubbles offer (the
// reactions, the server's action labels, reply and pin while the server's
// native actions are on) and what a choice in the menu does. One per
// conversation pane; its bubbles share it.
class MessageActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(WorkspaceController *workspace READ workspace WRITE setWorkspace NOTIFY changed)
    // reactionType values, in the server's order.
    Q_PROPERTY(QVariantList reactionTypes READ reactionTypes NOTIFY changed)
    Q_PROPERTY(QVariantMap labels READ labels NOTIFY changed)
    Q_PROPERTY(bool canReply READ canReplyOrPin NOTIFY changed)
    Q_PROPERTY(bool canPin READ canReplyOrPin NOTIFY changed)
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY changed)

public:
    // What the menu was closed with.
    enum Action { React, Reply, Pin, Copy, Edit, Delete };
    Q_ENUM(Action)

    explicit MessageActions(QObject *parent = nullptr);

    WorkspaceController *workspace() const { return m_workspace; }
    void setWorkspace(WorkspaceController *workspace);
    // Without a window: the state the actions go to and where notices go.
    void setTargets(HomeShellState *state, NoticePresenter *notices);

    QVariantList reactionTypes() const;
    QVariantMap labels() const;
    bool canReplyOrPin() const;
    QString currentUserId() const;

    // Carries out a choice of the menu for the message: a reaction (by key;
    // a key no type has does nothing), reply, pin, copy (the plain text on
    // the clipboard and the "message_copied" notice; nothing when there is
    // no text), edit or delete. Reply and pin do nothing while the server
    // does not offer them. Edit and delete act only on the member's own
    // messages (edit only on one with text).
    Q_INVOKABLE void choose(const ChatMessage &message, int action, const QString &reactionKey = QString());

signals:
    void changed();

private:
    void follow(HomeShellState *state);
    bool isOwn(const ChatMessage &message) const;

    QPointer<WorkspaceController> m_workspace;
    QPointer<HomeShellState> m_state;
    NoticePresenter *m_notices = nullptr;
};
