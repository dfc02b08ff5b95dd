#include "chat/model/MessageSummary.h"

#include "chat/model/JsonRead.h"
#include "chat/model/MessageText.h"

using namespace JsonRead;

namespace {
bool nonEmpty(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}
} // namespace

MessageSummary MessageSummary::fromJson(const QJsonObject &json)
{
    MessageSummary summary;
    summary.m_messageId = idText(json, u"message_id");
    const QString decoded = JsonRead::text(json, u"message_decoded");
    summary.m_text = cleanMessageText(decoded.isEmpty() ? JsonRead::text(json, u"message") : decoded);
    summary.m_image = safeAddress(optionalText(json, u"image"));
    summary.m_video = safeAddress(optionalText(json, u"video"));
    summary.m_voiceNote = safeAddress(optionalText(json, u"voice_note"));
    summary.m_sticker = mediaUrl(json.value(u"sticker"));
    summary.m_stickerTitle = optionalText(json, u"sticker_title");
    summary.m_messageType = JsonRead::text(json, u"message_type");
    summary.m_storyAction = StoryMessageAction::fromMessageJson(json);
    summary.m_file = MessageFile::fromMessageJson(json);
    return summary;
}

QString MessageSummary::previewText() const
{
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
    if (!m_file && type != QLatin1String("file"))
        return QStringLiteral("Attachment");
    if (m_file && !m_file->name().trimmed().isEmpty())
        return m_file->name();
    return QStringLiteral("File");
}
