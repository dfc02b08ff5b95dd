#include "chat/model/MessageFile.h"

#include "chat/model/JsonRead.h"

using namespace JsonRead;

MessageFile MessageFile::fromJson(const QJsonObject &json)
{
    MessageFile file;
    file.m_source = safeAddressText(text(json, u"source"));
    file.m_url = safeAddressText(text(json, u"url"));
    file.m_downloadUrl = safeAddressText(text(json, u"download_url"));
    file.m_name = text(json, u"original_name");
    file.m_mimeType = text(json, u"mime_type");
    file.m_extension = text(json, u"extension");
    file.m_size = integer(json, u"file_size", 0);
    return file;
}

std::optional<MessageFile> MessageFile::fromMessageJson(const QJsonObject &message)
{
    if (const auto nested = optionalObject(message, u"file"))
        return fromJson(*nested);

    MessageFile file;
    file.m_source = text(message, u"file_source");
    file.m_url = text(message, u"file_url");
    file.m_downloadUrl = text(message, u"download_url");
    file.m_name = text(message, u"file_name");
    file.m_mimeType
        = isPresent(message.value(u"file_mime_type")) ? text(message, u"file_mime_type") : text(message, u"mime_type");
    file.m_extension = text(message, u"file_extension");
    file.m_size = integer(message, u"file_size", 0);
    // Lower-cased, not trimmed: "File" is a file, " file" is not.
    const QString type = text(message, u"message_type").toLower();
    const bool isFileType = type == QLatin1String("file");

    if (file.m_source.isEmpty() && file.m_url.isEmpty() && file.m_downloadUrl.isEmpty() && file.m_name.isEmpty()
        && file.m_extension.isEmpty() && file.m_size < 1 && !isFileType)
        return std::nullopt;

    if (file.m_downloadUrl.isEmpty()) {
        const QJsonValue mediaUrl = message.value(u"media_url");
        if (isFileType && isPresent(mediaUrl))
            file.m_downloadUrl = textForm(mediaUrl);
        else
            file.m_downloadUrl = file.m_url;
    }
    file.m_source = safeAddressText(file.m_source);
    file.m_url = safeAddressText(file.m_url);
    file.m_downloadUrl = safeAddressText(file.m_downloadUrl);
    return file;
}

NativeAttachment NativeAttachment::fromJson(const QJsonObject &json)
{
    NativeAttachment attachment;
    attachment.m_kind = isPresent(json.value(u"kind")) ? text(json, u"kind") : QStringLiteral("file");
    attachment.m_url = mediaUrl(json.value(u"url")).value_or(QString());
    attachment.m_name = text(json, u"name");
    return attachment;
}
