#pragma once

// What a workspace state asks of the signed-in session and of the desktop's
// notifications, for tests that give it a fixture member and show nothing.

#include "chat/state/ChatNotificationSink.h"
#include "chat/state/WorkspaceSession.h"

#include <QString>

namespace TestDoubles {

class FixedSession : public WorkspaceSession
{
public:
    QString token;
    QString userId;
    QString sessionToken() const override { return token; }
    QString currentUserId() const override { return userId; }
};

class SilentSink : public ChatNotificationSink
{
public:
    void initialize(const QString &, OpenConversationHandler) override { }
    void showNewMessage(const QString &, const QString &, const QString &, const QString &) override { }
};

} // namespace TestDoubles
