/*
 * Reads the short form of a message from JSON and derives the one line of text that stands for it.
 * Reading goes through MessageFields and the shared message helpers; previewText() then works only
 * on the stored fields, trying them in a fixed order of priority.
 */
#include "chat/model/MessageSummary.h"

#include "chat/model/JsonRead.h"
#include "chat/model/MessageFields.h"
#include "chat/model/MessageText.h"

using namespace JsonRead;

namespace {
// An address that is present but empty counts as missing.
bool nonEmpty(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}
} // namespace

MessageSummary MessageSummary::fromJson(const QJsonObject &json)
{
    using K = MessageKey;
    const MessageFields f(json);
    MessageSummary summary;
    summary.m_messageId = f.text(K::messageId);
    summary.m_text = messageTextOf(f);
    summary.m_image = safeAddress(f.optionalText(K::image));
    summary.m_video = safeAddress(f.optionalText(K::video));
    summary.m_voiceNote = safeAddress(f.optionalText(K::voiceNote));
    summary.m_sticker = mediaUrl(f.value(K::sticker));
    summary.m_stickerTitle = f.optionalText(K::stickerTitle);
    summary.m_messageType = f.text(K::messageType);
    // Type and text are inputs here and the type is again for the file below, so both must be read
    // before these two calls.
    summary.m_storyAction = storyActionOfMessage(f, summary.m_messageType, summary.m_text);
    summary.m_file = fileOfMessage(f, summary.m_messageType);
    return summary;
}

QString MessageSummary::previewText() const
{
    // The order decides what is shown: a story action beats text, and text beats media, so a photo
    // with a caption shows the caption and not "Photo".
    if (m_storyAction)
        return storyActionLabel(*m_storyAction, m_text);
    if (!m_text.trimmed().isEmpty())
        return m_text;
    if (nonEmpty(m_image))
        return QStringLiteral("Photo");
    if (nonEmpty(m_video))
        return QStringLiteral("Video");
    if (nonEmpty(m_voiceNote))
        return QStringLiteral("Voice note");
    const QString type = m_messageType.toLower();
    if (nonEmpty(m_sticker) || type == QLatin1String("sticker")) {
        const QString title = m_stickerTitle.value_or(QString()).trimmed();
        return title.isEmpty() ? QStringLiteral("Sticker") : title;
    }
    // Reached when nothing above matched. Neither a file nor the type "file" gives "Attachment",
    // which is also what a default-constructed summary shows; the type "file" without file data
    // gives "File".
    if (!m_file && type != QLatin1String("file"))
        return QStringLiteral("Attachment");
    if (m_file && !m_file->name().trimmed().isEmpty())
        return m_file->name();
    return QStringLiteral("File");
}
