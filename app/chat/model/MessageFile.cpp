/*
 * Builds file descriptions from a message's nested "file" object or, failing that, from flat keys
 * on the message itself. fromMessageJson gathers the fields and the type text and hands both to
 * fileOfMessage, which decides whether there is a file at all. File addresses pass a scheme filter
 * as they are stored, while native attachments resolve theirs through mediaUrl.
 */
#include "chat/model/MessageFile.h"

#include "chat/model/JsonRead.h"
#include "chat/model/MessageFields.h"

#include <algorithm>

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
    // The table keeps a reference to the message, not a copy, so it must not outlive it.
    const MessageFields fields(message);
    return fileOfMessage(fields, fields.text(MessageKey::messageType));
}

namespace {

bool isFileMessageType(const QString &messageType)
{
    // Plain ASCII, the common case, without making a lower-cased copy.
    const bool ascii = std::all_of(messageType.begin(), messageType.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return messageType.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
    return messageType.toLower() == QLatin1String("file");
}

} // namespace

std::optional<MessageFile> fileOfMessage(const MessageFields &message, const QString &messageType)
{
    using K = MessageKey;
    // Even an empty nested object wins, and the flat keys are then ignored.
    if (const auto nested = message.optionalObject(K::file))
        return MessageFile::fromJson(*nested);

    // Lower-cased, not trimmed: "File" is a file, " file" is not.
    const bool isFileType = isFileMessageType(messageType);
    // A message with none of the file's keys has a file only by its type.
    if (!isFileType
        && !message.anyPresent({K::fileSource, K::fileUrl, K::downloadUrl, K::fileName, K::fileExtension, K::fileSize}))
        return std::nullopt;

    const QString source = message.text(K::fileSource);
    const QString url = message.text(K::fileUrl);
    QString downloadUrl = message.text(K::downloadUrl);
    const QString name = message.text(K::fileName);
    // Chosen by presence, so an empty "file_mime_type" still hides "mime_type".
    const QString mimeType
        = message.present(K::fileMimeType) ? message.text(K::fileMimeType) : message.text(K::mimeType);
    const QString extension = message.text(K::fileExtension);
    const qint64 size = message.integer(K::fileSize, 0);

    // Keys can be present yet say nothing: an empty "file_name" with a "file_size" of 0 is no file
    // unless the type says so. A MIME type alone does not count.
    if (source.isEmpty() && url.isEmpty() && downloadUrl.isEmpty() && name.isEmpty() && extension.isEmpty() && size < 1
        && !isFileType)
        return std::nullopt;

    // The fallback is chosen before the scheme filter runs, so a download address the filter
    // refuses ends up empty and is not replaced.
    if (downloadUrl.isEmpty())
        downloadUrl = isFileType && message.present(K::mediaUrl) ? message.text(K::mediaUrl) : url;
    return MessageFile(
        safeAddressText(source), safeAddressText(url), safeAddressText(downloadUrl), name, mimeType, extension, size);
}

NativeAttachment NativeAttachment::fromJson(const QJsonObject &json)
{
    NativeAttachment attachment;
    // Only a missing or null kind becomes "file"; an empty text stays empty.
    attachment.m_kind = isPresent(json.value(u"kind")) ? text(json, u"kind") : QStringLiteral("file");
    attachment.m_url = mediaUrl(json.value(u"url")).value_or(QString());
    attachment.m_name = text(json, u"name");
    return attachment;
}
