/*
 * Forwards notification setup and display to the process-wide LocalNotificationService. Showing
 * runs as a detached task labelled "showNewMessage", so the caller does not wait for it and gets
 * no result.
 */
#include "chat/state/ChatNotificationSink.h"

#include "core/DetachedTask.h"
#include "core/LocalNotificationService.h"

void DesktopNotificationSink::initialize(const QString &appName, OpenConversationHandler handler)
{
    LocalNotificationService::instance().initialize(appName, std::move(handler));
}

void DesktopNotificationSink::showNewMessage(
    const QString &title, const QString &body, const QString &conversationId, const QString &key)
{
    startDetached(LocalNotificationService::instance().showNewMessage(title, body, conversationId, key),
        QStringLiteral("showNewMessage"));
}
