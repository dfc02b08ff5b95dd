#pragma once

#include <QString>

#include <functional>

// Where the workspace's new-message notifications go, and where a click on
// one comes back from (the handler gets the conversation id).
class ChatNotificationSink
{
public:
    using OpenConversationHandler = std::function<void(const QString &conversationId)>;

    virtual ~ChatNotificationSink() = default;
    virtual void initialize(const QString &appName, OpenConversationHandler handler) = 0;
    // Never fails; the key identifies the message (a second show replaces).
    virtual void showNewMessage(
        const QString &title, const QString &body, const QString &conversationId, const QString &key)
        = 0;
};

// The desktop's notifications through the process-wide LocalNotificationService.
class DesktopNotificationSink : public ChatNotificationSink
{
public:
    void initialize(const QString &appName, OpenConversationHandler handler) override;
    void showNewMessage(
        const QString &title, const QString &body, const QString &conversationId, const QString &key) override;
};
