/*
 * Defines a read-only value with the short form of a message, for use from both C++ and QML. C++
 * callers get the optional fields as std::optional and can tell absent from empty. QML gets plain
 * values instead, through a second set of getters that put an empty text or a default object in
 * place of an absent one, with separate flags for the story action and the file.
 */
#pragma once

#include "chat/model/MessageFile.h"
#include "chat/model/StoryMessageAction.h"

#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The short form of a message: a conversation's last message, or the message
// a reply quotes. Read as it comes (no normalisation).
class MessageSummary
{
    // Several properties read a differently named getter, such as image through imageText(),
    // because the getter of the same name returns a std::optional. All are CONSTANT, as a summary
    // has no setters.
    Q_GADGET
    QML_VALUE_TYPE(messageSummary)
    Q_PROPERTY(QString messageId READ messageId CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString image READ imageText CONSTANT)
    Q_PROPERTY(QString video READ videoText CONSTANT)
    Q_PROPERTY(QString voiceNote READ voiceNoteText CONSTANT)
    Q_PROPERTY(QString sticker READ stickerText CONSTANT)
    Q_PROPERTY(QString stickerTitle READ stickerTitleText CONSTANT)
    Q_PROPERTY(QString messageType READ messageType CONSTANT)
    Q_PROPERTY(bool hasStoryAction READ hasStoryAction CONSTANT)
    Q_PROPERTY(StoryMessageAction storyAction READ storyActionValue CONSTANT)
    Q_PROPERTY(bool hasFile READ hasFile CONSTANT)
    Q_PROPERTY(MessageFile file READ fileValue CONSTANT)
    Q_PROPERTY(QString previewText READ previewText CONSTANT)

public:
    MessageSummary() = default;

    // JsonTypeError when a story object inside is malformed.
    static MessageSummary fromJson(const QJsonObject &json);

    const QString &messageId() const { return m_messageId; }
    const QString &text() const { return m_text; }
    const std::optional<QString> &image() const { return m_image; }
    const std::optional<QString> &video() const { return m_video; }
    const std::optional<QString> &voiceNote() const { return m_voiceNote; }
    const std::optional<QString> &sticker() const { return m_sticker; }
    const std::optional<QString> &stickerTitle() const { return m_stickerTitle; }
    const QString &messageType() const { return m_messageType; }
    const std::optional<StoryMessageAction> &storyAction() const { return m_storyAction; }
    const std::optional<MessageFile> &file() const { return m_file; }

    // Worked out from the fields on each call and not stored, so it cannot drift from them.
    QString previewText() const;

    // Absent and empty look the same through these text getters; code that must tell them apart
    // uses the optional ones above.
    QString imageText() const { return m_image.value_or(QString()); }
    QString videoText() const { return m_video.value_or(QString()); }
    QString voiceNoteText() const { return m_voiceNote.value_or(QString()); }
    QString stickerText() const { return m_sticker.value_or(QString()); }
    QString stickerTitleText() const { return m_stickerTitle.value_or(QString()); }
    bool hasStoryAction() const { return m_storyAction.has_value(); }
    // Returns a default action when there is none, so check hasStoryAction() first.
    StoryMessageAction storyActionValue() const { return m_storyAction.value_or(StoryMessageAction()); }
    bool hasFile() const { return m_file.has_value(); }
    // Returns a default file, with empty texts and size 0, when there is none; hasFile() tells the
    // two cases apart.
    MessageFile fileValue() const { return m_file.value_or(MessageFile()); }

    // Compares the optionals themselves, so an absent image and an empty one make two summaries
    // unequal although QML shows them alike.
    bool operator==(const MessageSummary &) const = default;

private:
    QString m_messageId;
    QString m_text;
    std::optional<QString> m_image;
    std::optional<QString> m_video;
    std::optional<QString> m_voiceNote;
    std::optional<QString> m_sticker;
    std::optional<QString> m_stickerTitle;
    QString m_messageType;
    std::optional<StoryMessageAction> m_storyAction;
    std::optional<MessageFile> m_file;
};
