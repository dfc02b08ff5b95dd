/*
 * Holds the state of the message composer's picker panel (open or not, tab, sticker pack and
 * search, GIF address, emoji offset) and passes the user's actions on to the shell state. Changes
 * in the shell come back through onStateChanged, which closes the panel once the field cannot be
 * used. VisibleStickerModel filters the shell's stickers by pack and search text. Without a shell
 * the inputs are defaults and the actions reach nothing, so setShellState has to come first.
 */
#include "workspace/MessageComposerState.h"

#include "chat/state/StickerListModel.h"
#include "core/DetachedTask.h"

VisibleStickerModel::VisibleStickerModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    // A filter proxy has no signal of its own for its row count, so each change that can alter it
    // is forwarded. countChanged may thus fire while the number stays the same.
    connect(this, &QAbstractItemModel::rowsInserted, this, &VisibleStickerModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &VisibleStickerModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &VisibleStickerModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &VisibleStickerModel::countChanged);
}

void VisibleStickerModel::setFilter(const QString &packSlug, const QString &query)
{
    if (packSlug == m_packSlug && query == m_query)
        return;
    m_packSlug = packSlug;
    m_query = query;
    // Both members must be set before this call, since it runs filterAcceptsRow again, which reads
    // them.
    invalidateRowsFilter();
}

ChatSticker VisibleStickerModel::at(int row) const
{
    // The row counts the visible stickers, not those of the source. A row out of range gives an
    // invalid index and so a default ChatSticker.
    return index(row, 0).data(StickerListModel::StickerRole).value<ChatSticker>();
}

bool VisibleStickerModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex at = sourceModel()->index(sourceRow, 0, sourceParent);
    return ComposerRules::stickerVisible(
        at.data(StickerListModel::StickerRole).value<ChatSticker>(), m_packSlug, m_query);
}

MessageComposerState::MessageComposerState(QObject *parent) : QObject(parent), m_visible(new VisibleStickerModel(this))
{ }

void MessageComposerState::setShellState(HomeShellState *state)
{
    if (state == m_shell)
        return;
    // Drops all connections from the old shell to this object; otherwise it would go on driving
    // the panel after the switch.
    if (m_shell)
        disconnect(m_shell, nullptr, this, nullptr);
    m_shell = state;
    m_visible->setSourceModel(state ? state->stickerModel() : nullptr);
    if (state) {
        connect(state, &HomeShellState::conversationChanged, this, &MessageComposerState::onStateChanged);
        connect(state, &HomeShellState::composerChanged, this, &MessageComposerState::onStateChanged);
        connect(state, &HomeShellState::recordingChanged, this, &MessageComposerState::onStateChanged);
    }
    emit shellStateChanged();
    // The new shell may already be sending or recording, or there may be none, so the panel is
    // checked at once and not only at the next change.
    onStateChanged();
}

ComposerRules::Inputs MessageComposerState::inputs() const
{
    ComposerRules::Inputs in;
    if (!m_shell)
        return in;
    in.thread = m_shell->openThread();
    in.editing = m_shell->hasEditTarget();
    in.sending = m_shell->sending();
    in.uploading = m_shell->uploading();
    in.recording = m_shell->recording();
    return in;
}

bool MessageComposerState::busy() const
{
    return m_shell && (m_shell->sending() || m_shell->uploading());
}

void MessageComposerState::onStateChanged()
{
    // The panel closes by itself when the field can no longer be used (a send,
    // an upload or a recording starts, the thread stops taking messages or
    // closes); the remembered emoji offset stays.
    if (m_pickerOpen && !inputEnabled())
        setPickerOpen(false, false);
    emit enablingChanged();
}

void MessageComposerState::setPickerOpen(bool open, bool forgetOffset)
{
    // This has to be worked out before the members are overwritten. Forgetting an offset counts as
    // a change even when the panel is closed already, while a second close in a row emits nothing.
    const bool changed = open != m_pickerOpen || (forgetOffset && m_emojiInsertOffset);
    m_pickerOpen = open;
    if (forgetOffset)
        m_emojiInsertOffset.reset();
    if (changed)
        emit pickerChanged();
}

void MessageComposerState::togglePicker()
{
    if (!inputEnabled())
        return;
    // Each toggle starts afresh on the first tab and without a remembered offset, so the next
    // emoji goes by the field's current selection.
    m_pickerTab = 0;
    m_emojiInsertOffset.reset();
    m_pickerOpen = !m_pickerOpen;
    emit pickerChanged();
}

void MessageComposerState::closePicker()
{
    setPickerOpen(false, true);
}

void MessageComposerState::hidePicker()
{
    setPickerOpen(false, false);
}

void MessageComposerState::chooseTab(int tab)
{
    if (tab == m_pickerTab)
        return;
    m_pickerTab = tab;
    emit pickerChanged();
}

void MessageComposerState::choosePack(const QString &slug)
{
    if (slug == m_selectedPackSlug)
        return;
    m_selectedPackSlug = slug;
    m_visible->setFilter(m_selectedPackSlug, m_stickerQuery);
    emit pickerChanged();
}

void MessageComposerState::typeStickerSearch(const QString &text)
{
    if (text == m_stickerQuery)
        return;
    m_stickerQuery = text;
    // The filter takes pack and search together, so a change of one passes the other along
    // unchanged; choosePack does the same.
    m_visible->setFilter(m_selectedPackSlug, m_stickerQuery);
    emit pickerChanged();
}

void MessageComposerState::clearStickerSearch()
{
    typeStickerSearch(QString());
}

void MessageComposerState::setGifUrl(const QString &url)
{
    if (url == m_gifUrl)
        return;
    m_gifUrl = url;
    emit pickerChanged();
}

void MessageComposerState::forgetEmojiOffset()
{
    if (!m_emojiInsertOffset)
        return;
    m_emojiInsertOffset.reset();
    emit pickerChanged();
}

int MessageComposerState::insertEmoji(const QString &emoji, int selectionStart, int selectionEnd)
{
    if (!m_shell)
        return 0;
    const ComposerRules::EmojiInsert next
        = ComposerRules::insertEmoji(m_shell->composerText(), selectionStart, selectionEnd, m_emojiInsertOffset, emoji);
    // An empty emoji only asks for the caret: text and remembered offset stay as they are.
    if (emoji.isEmpty())
        return next.caret;
    // The new caret goes into the next call as the remembered offset, so that several emoji can be
    // picked in a row. It is also returned, for the caller to place the cursor.
    m_emojiInsertOffset = next.caret;
    m_shell->setComposerText(next.text);
    emit pickerChanged();
    return next.caret;
}

void MessageComposerState::sendPressed()
{
    // The offset is forgotten only when the panel was open; with a closed panel it is left alone.
    if (m_pickerOpen)
        closePicker();
    if (m_shell)
        m_shell->startSubmitComposer();
}

void MessageComposerState::micPressed()
{
    // Unlike the other actions, this one hides the panel but keeps the emoji offset.
    hidePicker();
    if (m_shell)
        m_shell->composerMicPressed();
}

void MessageComposerState::attachmentChosen(int kind)
{
    closePicker();
    if (m_shell)
        m_shell->startAttach(kind);
}

void MessageComposerState::gifUrlSubmitted()
{
    const QString url = m_gifUrl.trimmed();
    if (url.isEmpty() || !m_shell)
        return;
    closePicker();
    startDetached(
        [](QPointer<MessageComposerState> self, QPointer<HomeShellState> shell, QString url) -> QCoro::Task<void> {
            co_await shell->sendGifUrl(url);
            // This object may be destroyed while the send is awaited, hence the guarded pointer.
            // The address stays in the field until the send has returned.
            if (self)
                self->setGifUrl(QString());
        }(this, m_shell, url),
        QStringLiteral("composer:sendGifUrl"));
}

void MessageComposerState::gifPressed()
{
    closePicker();
    if (m_shell)
        m_shell->startPickGif();
}

void MessageComposerState::stickerChosen(const ChatSticker &sticker)
{
    closePicker();
    if (m_shell)
        m_shell->startSendSticker(sticker);
}
