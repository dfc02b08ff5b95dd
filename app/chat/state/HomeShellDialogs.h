#pragma once

#include "chat/model/ConversationThread.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// A question the workspace asks before a destructive action.
struct ConfirmationRequest
{
    QString title;
    QString body;
    QString confirmLabel;
    // The confirm button is drawn as a destructive one (delete icon, the
    // theme's error colours).
    bool destructive = false;
};

// The kinds of file a picker offers.
enum class ChatFileType { image, video, any, gif };

// The media library picker over a chat path (the GIF library).
struct MediaLibraryRequest
{
    QString path;
    QString title;
    QString token;
    bool libraryTab = true;
    bool trendingTab = true;
};

// The optional panels a feature registers with the workspace.
enum class WorkspacePanel { groupMembers, pagesInbox, storyManager };

// What the workspace's chat actions ask of the views: confirmations, file
// pickers, the modal panels and keyboard focus. The workspace's views
// implement it; tests script it.
class HomeShellDialogs
{
public:
    virtual ~HomeShellDialogs() = default;

    // True only when the confirm button was chosen; the cancel button and
    // closing the dialog any other way give false.
    virtual QCoro::Task<bool> confirm(ConfirmationRequest request) = 0;
    // One file of the type; empty when cancelled.
    virtual QCoro::Task<QString> pickFile(ChatFileType type) = 0;
    // Several files of the type, in picking order; empty when cancelled.
    virtual QCoro::Task<QStringList> pickFiles(ChatFileType type) = 0;
    // The chosen library entry, or none when the picker was closed.
    virtual QCoro::Task<std::optional<QJsonObject>> pickFromMediaLibrary(MediaLibraryRequest request) = 0;
    // Whether a feature registered the panel; the menu offers only those.
    virtual bool panelAvailable(WorkspacePanel panel) const
    {
        Q_UNUSED(panel);
        return false;
    }
    // Modal panels; each completes when the panel has closed.
    virtual QCoro::Task<void> showStoryManager(QString token) = 0;
    virtual QCoro::Task<void> showPagesInbox(QString token) = 0;
    virtual QCoro::Task<void> showGroupMembers(QString token, ConversationThread thread) = 0;
    // Takes the keyboard focus away from the text fields.
    virtual void clearFocus() = 0;
    // Focuses the composer with the cursor after its last character.
    virtual void focusComposerAtEnd() = 0;
};
