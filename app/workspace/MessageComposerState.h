#pragma once

#include "chat/state/HomeShellState.h"
#include "workspace/ComposerRules.h"

#include <QObject>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The stickers the sticker tab shows: the catalog filtered by the chosen pack
// and the search text (ComposerRules::stickerVisible).
class VisibleStickerModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the composer.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit VisibleStickerModel(QObject *parent = nullptr);
    void setFilter(const QString &packSlug, const QString &query);
    int count() const { return rowCount(); }
    Q_INVOKABLE ChatSticker at(int row) const;

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_packSlug;
    QString m_query;
};

// The composer's own state: the picker panel (open, tab, sticker search and
// pack, the GIF address field) and where the next emoji goes. The message
// text, the reply and edit targets and every send belong to the workspace
// state; this object decides what is enabled and what the field's hint says,
// and holds the handlers the panel's actions call.
class MessageComposerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(HomeShellState *shellState READ shellState WRITE setShellState NOTIFY shellStateChanged)
    // Derived from the workspace state.
    Q_PROPERTY(bool inputEnabled READ inputEnabled NOTIFY enablingChanged)
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY enablingChanged)
    Q_PROPERTY(bool sendFilled READ sendFilled NOTIFY enablingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY enablingChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY enablingChanged)
    // The panel.
    Q_PROPERTY(bool pickerOpen READ pickerOpen NOTIFY pickerChanged)
    Q_PROPERTY(int pickerTab READ pickerTab WRITE chooseTab NOTIFY pickerChanged)
    Q_PROPERTY(QString stickerQuery READ stickerQuery NOTIFY pickerChanged)
    Q_PROPERTY(QString selectedPackSlug READ selectedPackSlug NOTIFY pickerChanged)
    Q_PROPERTY(QString gifUrl READ gifUrl WRITE setGifUrl NOTIFY pickerChanged)
    Q_PROPERTY(bool hasEmojiInsertOffset READ hasEmojiInsertOffset NOTIFY pickerChanged)
    Q_PROPERTY(VisibleStickerModel *visibleStickers READ visibleStickers CONSTANT)

public:
    explicit MessageComposerState(QObject *parent = nullptr);

    HomeShellState *shellState() const { return m_shell; }
    void setShellState(HomeShellState *state);

    ComposerRules::Inputs inputs() const;
    bool inputEnabled() const { return ComposerRules::inputEnabled(inputs()); }
    bool actionsEnabled() const { return ComposerRules::actionsEnabled(inputs()); }
    bool sendFilled() const { return ComposerRules::sendFilled(inputs()); }
    bool busy() const;
    QString hint() const { return ComposerRules::hint(inputs()); }

    bool pickerOpen() const { return m_pickerOpen; }
    int pickerTab() const { return m_pickerTab; }
    const QString &stickerQuery() const { return m_stickerQuery; }
    const QString &selectedPackSlug() const { return m_selectedPackSlug; }
    const QString &gifUrl() const { return m_gifUrl; }
    void setGifUrl(const QString &url);
    bool hasEmojiInsertOffset() const { return m_emojiInsertOffset.has_value(); }
    const std::optional<int> &emojiInsertOffset() const { return m_emojiInsertOffset; }
    VisibleStickerModel *visibleStickers() const { return m_visible; }

    // The panel: the emoji button toggles it (only while the field is
    // enabled) and every opening starts on the Emoji tab.
    Q_INVOKABLE void togglePicker();
    Q_INVOKABLE void closePicker();
    Q_INVOKABLE void hidePicker();
    Q_INVOKABLE void chooseTab(int tab);
    Q_INVOKABLE void choosePack(const QString &slug);
    Q_INVOKABLE void typeStickerSearch(const QString &text);
    Q_INVOKABLE void clearStickerSearch();
    // Typing in the field or clicking it: the next emoji goes to the caret.
    Q_INVOKABLE void forgetEmojiOffset();
    // Puts the emoji into the workspace's text and answers the caret after it.
    Q_INVOKABLE int insertEmoji(const QString &emoji, int selectionStart, int selectionEnd);

    // The bar's and the panel's actions.
    Q_INVOKABLE void sendPressed();
    Q_INVOKABLE void micPressed();
    Q_INVOKABLE void attachmentChosen(int kind); // 0 image, 1 video, 2 file
    Q_INVOKABLE void gifUrlSubmitted();
    Q_INVOKABLE void gifPressed();
    Q_INVOKABLE void stickerChosen(const ChatSticker &sticker);

signals:
    void shellStateChanged();
    void enablingChanged();
    void pickerChanged();

private:
    void onStateChanged();
    void setPickerOpen(bool open, bool forgetOffset);

    QPointer<HomeShellState> m_shell;
    VisibleStickerModel *m_visible;
    bool m_pickerOpen = false;
    int m_pickerTab = 0;
    QString m_stickerQuery;
    QString m_selectedPackSlug;
    QString m_gifUrl;
    std::optional<int> m_emojiInsertOffset;
};
