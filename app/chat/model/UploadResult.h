#pragma once

#include "chat/model/MessageFile.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// What an upload returns: the stored source, its public URL and the file.
class UploadResult
{
public:
    UploadResult() = default;
    // The upload answer's "data": "source" and "url" as text (empty when
    // absent), the attachment read from "file" when that is an object.
    static UploadResult fromJson(const QJsonObject &data);

    const QString &source() const { return m_source; }
    const QString &url() const { return m_url; }
    const std::optional<MessageFile> &attachment() const { return m_attachment; }

private:
    QString m_source;
    QString m_url;
    std::optional<MessageFile> m_attachment;
};

// The attachment as a send body's "file" object.
QJsonObject attachmentToJson(const MessageFile &file);
