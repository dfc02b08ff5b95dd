// Sending from the composer: text with a reply target, edits, stickers, GIFs
// (by URL, from the library, or as a file), one attachment or several, and
// the panels that hand the chat client to other views.
//
// A send is bound to the session and the conversation it started in: its
// answer is applied only while the session is the same, and shown only while
// that conversation is still the open one. A failed send keeps the composer.
#include "chat/api/ChatApiClient.h"
#include "chat/model/JsonRead.h"
#include "chat/realtime/RealtimeClient.h"
#include "chat/state/HomeShellState.h"
#include "core/AppException.h"
#include "i18n/AppTranslations.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QUrl>

namespace {

// Takes the errors that come after a message was delivered, so they leave a trace besides the
// notice.
Q_LOGGING_CATEGORY(lcSend, "parlohaus.chat.send")

const QString selectConversationText = QStringLiteral("Select a conversation first.");
// A delivered message whose later steps failed: it is sent, and says so.
const QString sentUnconfirmedText = QStringLiteral("Message sent, but the server did not confirm it: ");
const QString sentListStaleText = QStringLiteral("Message sent, but the chat list could not be refreshed: ");

QString trimmedOf(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed();
}

// There is no number both when nothing is being answered and when the id is not a decimal number.
// In the second case the message goes out as an ordinary one instead of failing.
std::optional<qint64> replyNumber(const std::optional<ChatMessage> &reply)
{
    if (!reply)
        return std::nullopt;
    return JsonRead::parseDecimalInteger(reply->messageId().trimmed());
}

} // namespace

// Either id is enough. With only a user id the message is addressed to that user, and the server's
// answer can then supply the conversation id.
bool HomeShellState::hasSendTarget() const
{
    return !trimmedOf(m_openConversationId).isEmpty() || !trimmedOf(m_openUserId).isEmpty();
}

bool HomeShellState::requireSendTarget()
{
    if (hasSendTarget())
        return true;
    m_statusText = selectConversationText;
    rebuild();
    return false;
}

// The conversation id decides whenever the target has one; the user id counts only when it has
// none. A target with conversation "12" and user "7" no longer matches once conversation "15" is
// open, even for the same user. A target with neither id never matches.
bool HomeShellState::stillOpen(const SendTarget &target) const
{
    if (!isMounted() || sessionToken() != target.token)
        return false;
    const QString id = trimmedOf(target.conversationId);
    if (!id.isEmpty())
        return trimmedOf(m_openConversationId) == id;
    const QString user = trimmedOf(target.userId);
    return !user.isEmpty() && trimmedOf(m_openUserId) == user;
}

// Sets the caller's busy flag but never clears it: that is left to afterSend, sendFailed or the
// end of saveEditedMessage.
void HomeShellState::beginSend(bool *busy)
{
    if (m_dialogs)
        m_dialogs->clearFocus();
    *busy = true;
    m_statusText.reset();
    rebuild();
}

void HomeShellState::showPlainNotice(const QString &text)
{
    // Without a presenter the text is dropped, so callers need no check of their own.
    if (m_noticePresenter)
        m_noticePresenter->showNotice(text, NoticeDurations::standardMs, std::nullopt);
}

// A finalize error is not treated as a failed send. The message was delivered, so the caller goes
// on to clear the composer; keeping the text would invite sending it twice.
void HomeShellState::noteUnconfirmed(const SendMessageResult &result)
{
    if (!result.finalizeError())
        return;
    qCWarning(lcSend).noquote() << "a delivered message was not finalized:" << *result.finalizeError();
    showPlainNotice(sentUnconfirmedText + *result.finalizeError());
}

QString HomeShellState::composerTextFor(const SendTarget &target) const
{
    // The composer's text goes along only while it is this conversation's.
    return stillOpen(target) ? m_composerText.trimmed() : QString();
}

// Runs once the server has the message. Composer, reply target and the new message are updated
// first, so the result shows without waiting for the list. The busy flag stays set until the list
// fetch has ended, and the conversation is opened again last.
QCoro::Task<void> HomeShellState::afterSend(SendMessageResult result, SendTarget target, AfterSend options)
{
    // The guard is built from the token the send started with. One taken from the current session
    // would miss a change of session that happened during the send itself.
    const Guard g{QPointer<HomeShellState>(this), target.token};
    if (g.stale())
        co_return;
    // The server's id wins, which matters for a first message to a user: with no id in the target
    // and "31" in the answer, the conversation is "31". If both are blank, the conversation is not
    // opened again below.
    const QString resultId
        = result.conversationId().trimmed().isEmpty() ? trimmedOf(target.conversationId) : result.conversationId();
    noteUnconfirmed(result);
    if (stillOpen(target)) {
        // Text typed after the send started stays in the composer.
        if (options.clearComposer && m_composerText.trimmed() == options.sentText)
            clearComposer();
        if (options.clearReply) {
            m_replyTarget.reset();
            rebuild();
        }
        // The message is stamped with the resolved conversation id, so it carries one even when
        // the target had only a user.
        if (result.message())
            applyLoadedMessages({result.message()->copyWith({.conversationId = resultId})});
    }

    // The message is sent: a list that fails to load now is only stale.
    std::optional<QList<ConversationSummary>> list;
    try {
        list = co_await fetchConversations(false);
    } catch (...) {
        const QString error = errorText(std::current_exception());
        qCWarning(lcSend).noquote() << "the chat list after a send did not load:" << error;
        if (!g.stale())
            showPlainNotice(sentListStaleText + error);
    }
    if (g.stale())
        co_return;
    if (list)
        setConversations(*list);
    // The flag is cleared whether or not the list loaded and whichever conversation is open, since
    // it belongs to the whole composer.
    this->*options.busy = false;
    if (options.voiceNote)
        m_recordingDurationMs = 0;
    rebuild();
    // Another conversation opened meanwhile keeps its place.
    if (stillOpen(target) && !resultId.isEmpty()) {
        const std::optional<QString> openId = resultId;
        co_await openConversation(openId, target.userId, true);
    }
}

// Composer, reply target and edit target are left untouched, so the user can try again at once. A
// failure from an earlier session is dropped without a word.
void HomeShellState::sendFailed(const SendTarget &target, bool HomeShellState::*busy, std::exception_ptr error)
{
    if (!isMounted() || sessionToken() != target.token)
        return;
    this->*busy = false;
    m_statusText = errorText(error);
    rebuild();
}

// The common path of single sends: fix the target, set the busy flag, let the job build its
// message, send it and hand the answer to afterSend. The job is held by value because its message
// function is a coroutine lambda: the captures live in the lambda object, which has to outlast the
// run. Checks for a running send or an empty session are up to the callers.
QCoro::Task<void> HomeShellState::runSend(SendJob job)
{
    if (!requireSendTarget())
        co_return;
    const SendTarget target = sendTarget();
    const Guard g = guard();
    // Nothing is awaited between the caller's busy check and this line, so a second click cannot
    // slip through before the flag is set.
    beginSend(&(this->*job.busy));
    std::exception_ptr failure;
    try {
        // Building the message may include an upload, which therefore runs under the busy flag and
        // inside this try block. A failed upload ends in sendFailed just like a refused message.
        const std::optional<OutgoingMessage> message = co_await job.message(target);
        // Nothing to send, or the session moved on while it was made.
        if (!message || g.stale())
            co_return;
        const QString toConversation = target.conversationId.value_or(QString());
        const QString toUser = target.userId.value_or(QString());
        const SendMessageResult result
            = co_await m_chatApi->sendMessage(toConversation, toUser, target.token, *message);
        const AfterSend options{job.busy, job.clearComposer, job.clearReply, false, message->text};
        co_await afterSend(result, target, options);
    } catch (...) {
        failure = std::current_exception();
    }
    // The coroutine can resume after this object was destroyed, so the pointer is tested before a
    // member is called. sendFailed then checks the session itself.
    if (failure && g.self)
        sendFailed(target, job.busy, failure);
}

// ---- text and edits -----------------------------------------------------------

void HomeShellState::startSubmitComposer()
{
    start(submitComposer(), "submitComposer");
}

QCoro::Task<void> HomeShellState::submitComposer()
{
    const QString text = m_composerText.trimmed();
    if (m_sending || sessionToken().isEmpty() || text.isEmpty())
        co_return;
    // In edit mode the same button saves the edit, and no new message is created.
    if (m_editTarget) {
        co_await saveEditedMessage(text);
        co_return;
    }
    OutgoingMessage message;
    message.text = text;
    message.replyToMessageId = replyNumber(m_replyTarget);
    // Both the composer and the reply target are cleared on success, since both went into the
    // message.
    co_await runSend({&HomeShellState::m_sending, true, true,
        [message](SendTarget) -> QCoro::Task<std::optional<OutgoingMessage>> { co_return message; }});
}

void HomeShellState::startEditing(const ChatMessage &message)
{
    const QString text = message.text().trimmed();
    // Media-only messages have nothing to edit.
    if (text.isEmpty())
        return;
    // The message's text replaces whatever draft the composer held. The edit target is what makes
    // submitComposer save instead of send.
    m_editTarget = message;
    m_statusText.reset();
    rebuild();
    setComposerText(text);
    if (m_dialogs)
        m_dialogs->focusComposerAtEnd();
}

void HomeShellState::cancelEditing()
{
    m_editTarget.reset();
    m_statusText.reset();
    rebuild();
    clearComposer();
}

// Saving an edit has its own path because it changes an existing message and builds no new one. It
// still uses the sending flag, so no ordinary send can start while the edit is being saved.
QCoro::Task<void> HomeShellState::saveEditedMessage(QString text)
{
    if (!m_editTarget || sessionToken().isEmpty())
        co_return;
    // The message is copied because the edit target may be reset or replaced during the awaits;
    // the copy is compared with it afterwards.
    const ChatMessage target = *m_editTarget;
    const SendTarget session = sendTarget();
    const Guard g = guard();
    beginSend(&m_sending);
    std::exception_ptr failure;
    try {
        const ChatMessage edited = co_await m_chatApi->editMessage(target, g.token, text);
        if (g.stale())
            co_return;
        // The copy on screen is replaced by the message the server returned, not by the typed
        // text.
        replaceMessage(edited);
        const QList<ConversationSummary> list = co_await fetchConversations(false);
        if (g.stale())
            co_return;
        setConversations(list);
        // Edit mode may have ended meanwhile (another conversation opened);
        // then the composer holds new text that is not this edit's.
        const bool stillEditing = m_editTarget && m_editTarget->messageId() == target.messageId();
        if (stillEditing)
            m_editTarget.reset();
        m_sending = false;
        rebuild();
        if (stillEditing)
            clearComposer();
        showPlainNotice(translate(QStringLiteral("message_updated")));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && g.self)
        sendFailed(session, &HomeShellState::m_sending, failure);
}

// ---- stickers and GIFs ------------------------------------------------------------

void HomeShellState::startSendSticker(const ChatSticker &sticker)
{
    start(sendSticker(sticker), "sendSticker");
}

QCoro::Task<void> HomeShellState::sendSticker(ChatSticker sticker)
{
    if (sessionToken().isEmpty() || m_sending || m_uploading)
        co_return;
    // A sticker is a new message and cannot be part of an edit, so it is refused until the edit
    // ends.
    if (m_editTarget) {
        showNotice(QStringLiteral("Finish editing the current message first."));
        co_return;
    }
    OutgoingMessage message;
    // The id is preferred; the image stands in only for a sticker that has none.
    if (sticker.id())
        message.stickerId = *sticker.id();
    else
        message.sticker = sticker.image();
    // Neither flag is set: the sticker carries no text and no reply number, so the draft and the
    // chosen reply stay for the next message.
    co_await runSend({&HomeShellState::m_sending, false, false,
        [message](SendTarget) -> QCoro::Task<std::optional<OutgoingMessage>> { co_return message; }});
}

// The scheme must be http or https, and ".gif" may stand anywhere in the text in any case, so a
// name such as "a.GIF?size=2" passes although a query follows. Text without a scheme fails.
bool HomeShellState::isValidGifUrl(const QString &url)
{
    const QString text = url.trimmed();
    const QUrl parsed(text, QUrl::StrictMode);
    if (text.isEmpty() || !parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && text.toLower().contains(QLatin1String(".gif"));
}

void HomeShellState::startSendGifUrl(const QString &url)
{
    start(sendGifUrl(url), "sendGifUrl");
}

QCoro::Task<void> HomeShellState::sendGifUrl(QString url)
{
    if (sessionToken().isEmpty() || m_sending || m_uploading)
        co_return;
    const QString gif = url.trimmed();
    if (!isValidGifUrl(gif)) {
        m_statusText = QStringLiteral("Enter a valid GIF URL.");
        rebuild();
        co_return;
    }
    OutgoingMessage message;
    // The composer's text travels with the GIF and is therefore cleared on success, while the
    // reply target is kept because no reply number is sent.
    message.text = m_composerText.trimmed();
    if (m_capabilities.isEnabled(QStringLiteral("native")))
        message.gif = gif;
    else
        message.photo = gif;
    co_await runSend({&HomeShellState::m_sending, true, false,
        [message](SendTarget) -> QCoro::Task<std::optional<OutgoingMessage>> { co_return message; }});
}

void HomeShellState::startPickGif()
{
    start(pickGif(), "pickGif");
}

// There are two ways to a GIF. On a native server it is picked from the media library and sent by
// URL through sendGifUrl, which makes its own busy checks. Otherwise a local file is picked and
// uploaded.
QCoro::Task<void> HomeShellState::pickGif()
{
    if (!m_dialogs)
        co_return;
    const Guard g = guard();
    if (m_capabilities.isEnabled(QStringLiteral("native"))) {
        if (!m_capabilities.isEnabled(QStringLiteral("chat_gifs")))
            co_return;
        MediaLibraryRequest request;
        request.path = QStringLiteral("/chat/gifs");
        request.title = m_capabilities.label(QStringLiteral("gifs"), QStringLiteral("desktop_gifs"));
        request.token = g.token;
        const std::optional<QJsonObject> chosen = co_await m_dialogs->pickFromMediaLibrary(request);
        if (!chosen || g.stale())
            co_return;
        // A missing or non-text value becomes an empty string, which sendGifUrl rejects with its
        // usual status text.
        const QString url = chosen->value(QLatin1String("url")).toString();
        co_await sendGifUrl(url);
        co_return;
    }
    if (g.token.isEmpty() || m_uploading || m_sending)
        co_return;
    const QString path = co_await m_dialogs->pickFile(ChatFileType::gif);
    if (g.stale() || path.isEmpty())
        co_return;
    co_await sendGifFile(path);
}

QCoro::Task<void> HomeShellState::sendGifFile(QString path)
{
    co_await runSend({&HomeShellState::m_uploading, true, false,
        [this, path](SendTarget target) -> QCoro::Task<std::optional<OutgoingMessage>> {
            const UploadResult upload = co_await m_chatApi->uploadPhoto(path, target.token);
            OutgoingMessage message;
            message.photo = upload.source();
            // The text is read after the upload, so words typed while the file was on its way go
            // along. If the user has changed conversation, the file is sent without text.
            message.text = composerTextFor(target);
            co_return message;
        }});
}

// ---- attachments --------------------------------------------------------------------

namespace {

// The number is an AttachmentKind cast to int. Kinds without a filter of their own let the user
// pick any file.
ChatFileType fileTypeOf(int kind)
{
    switch (kind) {
    case 0:
        return ChatFileType::image;
    case 1:
        return ChatFileType::video;
    default:
        return ChatFileType::any;
    }
}

} // namespace

QCoro::Task<UploadResult> HomeShellState::uploadAttachment(AttachmentKind kind, QString path, QString token)
{
    switch (kind) {
    case AttachmentKind::image:
        co_return co_await m_chatApi->uploadPhoto(path, token);
    case AttachmentKind::video:
        co_return co_await m_chatApi->uploadVideo(path, token);
    case AttachmentKind::file:
        // Files leave the switch and reach the last return, which also covers a value outside the
        // listed kinds.
        break;
    }
    co_return co_await m_chatApi->uploadFileAttachment(path, token);
}

void HomeShellState::startAttach(int kind)
{
    // The kind arrives as a plain int, so it is checked before the cast. Later it serves as an
    // index into the flag names of attachMany, where -1 or 3 would read outside the array.
    if (kind < 0 || kind > 2)
        return;
    start(attach(AttachmentKind(kind)), "attach");
}

QCoro::Task<void> HomeShellState::attachImage()
{
    co_await attach(AttachmentKind::image);
}

QCoro::Task<void> HomeShellState::attachVideo()
{
    co_await attach(AttachmentKind::video);
}

QCoro::Task<void> HomeShellState::attachFile()
{
    co_await attach(AttachmentKind::file);
}

QCoro::Task<void> HomeShellState::attach(AttachmentKind kind)
{
    // A native server takes several attachments in one message; otherwise one file is picked and
    // sent through runSend.
    if (m_capabilities.isEnabled(QStringLiteral("native"))) {
        co_await attachMany(kind);
        co_return;
    }
    if (sessionToken().isEmpty() || m_uploading || m_sending || !m_dialogs)
        co_return;
    const Guard g = guard();
    const QString path = co_await m_dialogs->pickFile(fileTypeOf(int(kind)));
    if (g.gone() || path.isEmpty())
        co_return;
    // Another send may have started while the picker was open.
    if (g.stale() || m_uploading || m_sending)
        co_return;
    co_await runSend({&HomeShellState::m_uploading, true, false,
        [this, kind, path](SendTarget target) -> QCoro::Task<std::optional<OutgoingMessage>> {
            const UploadResult upload = co_await uploadAttachment(kind, path, target.token);
            OutgoingMessage message;
            message.text = composerTextFor(target);
            // Only the field for this kind is filled. Images and videos are passed by their
            // source, a file by the attachment record from the upload.
            switch (kind) {
            case AttachmentKind::image:
                message.photo = upload.source();
                break;
            case AttachmentKind::video:
                message.video = upload.source();
                break;
            case AttachmentKind::file:
                message.file = upload.attachment();
                break;
            }
            co_return message;
        }});
}

// Picks several files, uploads them one after another and sends them as one message. It does not
// use runSend because the target has to be checked between uploads and the result is followed by a
// wider reload.
QCoro::Task<void> HomeShellState::attachMany(AttachmentKind kind)
{
    // The order must match AttachmentKind, whose value is the index.
    static const QString flags[]
        = {QStringLiteral("chat_photos"), QStringLiteral("chat_videos"), QStringLiteral("chat_files")};
    if (!m_capabilities.isEnabled(flags[int(kind)]) || !m_dialogs)
        co_return;
    if (m_uploading || m_sending)
        co_return;
    if (!requireSendTarget())
        co_return;
    const SendTarget target = sendTarget();
    const Guard g = guard();
    const QStringList paths = co_await m_dialogs->pickFiles(fileTypeOf(int(kind)));
    // The uploading flag is not yet set while the picker is open, so another upload may have
    // begun. The conversation may have changed too, and the files were chosen for the old one.
    if (paths.isEmpty() || g.stale() || !stillOpen(target) || m_uploading)
        co_return;
    const int limit = m_capabilities.maxMediaPerMessage();
    // Too many files refuse the whole pick before anything is uploaded, instead of sending the
    // first few. With a limit of 10, ten files pass and eleven do not.
    if (paths.size() > limit) {
        showNotice(translate(QStringLiteral("desktop_max_attachments")) + QLatin1Char(' ') + QString::number(limit));
        co_return;
    }
    m_uploading = true;
    rebuild();

    std::exception_ptr failure;
    try {
        QJsonArray photos;
        QJsonArray videos;
        QJsonArray files;
        bool abandoned = false;
        for (const QString &path : paths) {
            const UploadResult upload = co_await uploadAttachment(kind, path, target.token);
            // The session or the conversation moved on: nothing is sent.
            if (g.stale() || !stillOpen(target)) {
                abandoned = true;
                break;
            }
            switch (kind) {
            case AttachmentKind::image:
                photos.append(upload.source());
                break;
            case AttachmentKind::video:
                videos.append(upload.source());
                break;
            case AttachmentKind::file: {
                const QFileInfo info(path);
                // The name and size reported by the upload are preferred; the local file's own
                // values fill in when there is no attachment record.
                const auto &file = upload.attachment();
                files.append(QJsonObject{{QStringLiteral("source"), upload.source()},
                    {QStringLiteral("name"), file ? file->name() : info.fileName()},
                    {QStringLiteral("size"), file ? file->size() : info.size()}});
                break;
            }
            }
        }
        if (!abandoned) {
            OutgoingMessage message;
            // Text and reply target are read once the uploads are done, so changes made during
            // them count. The loop has just confirmed that the composer still belongs to this
            // conversation.
            message.text = m_composerText.trimmed();
            message.photos = photos;
            message.videos = videos;
            message.files = files;
            message.replyToMessageId = replyNumber(m_replyTarget);
            const QString toConversation = target.conversationId.value_or(QString());
            const QString toUser = target.userId.value_or(QString());
            const SendMessageResult result
                = co_await m_chatApi->sendMessage(toConversation, toUser, target.token, message);
            if (!g.stale()) {
                noteUnconfirmed(result);
                const bool here = stillOpen(target);
                // If another conversation is open by now, its composer and reply target are not
                // touched; only the lists are loaded again.
                if (here) {
                    if (m_composerText.trimmed() == message.text)
                        clearComposer();
                    m_replyTarget.reset();
                    rebuild();
                    const QString resultId = result.conversationId().trimmed().isEmpty()
                        ? trimmedOf(target.conversationId)
                        : result.conversationId();
                    if (!resultId.isEmpty()) {
                        const std::optional<QString> openId = resultId;
                        co_await openConversation(openId, target.userId, true);
                    }
                }
                // Opening the conversation may have waited on the server, so the session is
                // checked again before the reload.
                if (!g.stale())
                    co_await reloadListsAndStories();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (g.stale())
        co_return;
    // Success, a dropped send and a failure all meet here, so the uploading flag is cleared for
    // each of them while the session lasts. An error appears as a notice, not in the status text.
    if (failure)
        showNotice(errorText(failure));
    m_uploading = false;
    rebuild();
}

// ---- panels ---------------------------------------------------------------------------

void HomeShellState::startOpenStoryManager()
{
    start(openStoryManager(), "openStoryManager");
}

void HomeShellState::startOpenPagesInbox()
{
    start(openPagesInbox(), "openPagesInbox");
}

void HomeShellState::startOpenGroupMembers()
{
    start(openGroupMembers(), "openGroupMembers");
}

QCoro::Task<void> HomeShellState::openStoryManager()
{
    if (!m_dialogs)
        co_return;
    co_await m_dialogs->showStoryManager(sessionToken());
}

QCoro::Task<void> HomeShellState::openPagesInbox()
{
    if (!m_dialogs)
        co_return;
    const Guard g = guard();
    co_await m_dialogs->showPagesInbox(g.token);
    // Only the disappearance of this object stops the work here. The threads are announced again
    // even if the session changed while the inbox was open.
    if (g.gone())
        co_return;
    // The inbox announced its own threads on the shared socket: announce ours again.
    const QString id = trimmedOf(m_openConversationId);
    const std::optional<qint64> number = JsonRead::parseDecimalInteger(id);
    m_realtime->openThread(number);
    // The seen signal goes out only when a conversation is open, whereas openThread is called in
    // either case.
    if (m_openConversationId)
        m_realtime->sendSeen(number.value_or(0));
}

QCoro::Task<void> HomeShellState::openGroupMembers()
{
    if (!m_openThread || !m_dialogs)
        co_return;
    // The thread is copied before the view opens, so the id used afterwards is that of the group
    // whose members were shown.
    const ConversationThread thread = *m_openThread;
    const Guard g = guard();
    co_await m_dialogs->showGroupMembers(g.token, thread);
    if (g.stale())
        co_return;
    const std::optional<QString> openId = thread.conversationId();
    const std::optional<QString> userId = m_openUserId;
    // The conversation is opened again so that changes made in the member view reach the screen.
    co_await openConversation(openId, userId, true);
}
