/*
 * Reads an upload answer and writes the resulting attachment back as the JSON of a later send.
 */
#include "chat/model/UploadResult.h"

#include "chat/model/JsonRead.h"

using namespace JsonRead;

UploadResult UploadResult::fromJson(const QJsonObject &data)
{
    UploadResult result;
    result.m_source = text(data, u"source");
    result.m_url = text(data, u"url");
    // Without a file object the attachment stays unset, which differs from an attachment whose
    // fields are empty.
    if (const auto file = optionalObject(data, u"file"))
        result.m_attachment = MessageFile::fromJson(*file);
    return result;
}

QJsonObject attachmentToJson(const MessageFile &file)
{
    // All seven keys are written, even for empty fields.
    return QJsonObject{
        {QStringLiteral("source"), file.source()},
        {QStringLiteral("url"), file.url()},
        {QStringLiteral("download_url"), file.downloadUrl()},
        {QStringLiteral("original_name"), file.name()},
        {QStringLiteral("mime_type"), file.mimeType()},
        {QStringLiteral("extension"), file.extension()},
        {QStringLiteral("file_size"), file.size()},
    };
}
