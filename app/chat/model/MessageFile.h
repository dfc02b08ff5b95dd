/*
 * Holds the two value types that describe what hangs on a message: a single file with its
 * addresses and metadata, and one entry of an attachment list. Both are filled by a constructor or
 * read from JSON, offer no setters, and compare field by field. QML reads them through the same
 * getters as C++.
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The file attached to a message.
class MessageFile
{
    // Q_GADGET gives the type a meta-object without making it a QObject, so it can be copied
    // freely. The properties are CONSTANT because no setter changes a field; a changed file means
    // assigning a whole new value.
    Q_GADGET
    QML_VALUE_TYPE(messageFile)
    Q_PROPERTY(QString source READ source CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(QString downloadUrl READ downloadUrl CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString mimeType READ mimeType CONSTANT)
    Q_PROPERTY(QString extension READ extension CONSTANT)
    Q_PROPERTY(qint64 size READ size CONSTANT)

public:
    MessageFile() = default;
    // Six parameters in a row are QString, so the compiler accepts them in a wrong order; check
    // each call against this list.
    MessageFile(QString source, QString url, QString downloadUrl, QString name, QString mimeType, QString extension,
        qint64 size)
        : m_source(std::move(source)),
          m_url(std::move(url)),
          m_downloadUrl(std::move(downloadUrl)),
          m_name(std::move(name)),
          m_mimeType(std::move(mimeType)),
          m_extension(std::move(extension)),
          m_size(size)
    { }

    // A nested "file" object.
    static MessageFile fromJson(const QJsonObject &json);
    // The file of a whole message: its "file" object, else its flat "file_"
    // keys; nothing when the message carries no file.
    static std::optional<MessageFile> fromMessageJson(const QJsonObject &message);

    const QString &source() const { return m_source; }
    const QString &url() const { return m_url; }
    const QString &downloadUrl() const { return m_downloadUrl; }
    const QString &name() const { return m_name; }
    const QString &mimeType() const { return m_mimeType; }
    const QString &extension() const { return m_extension; }
    qint64 size() const { return m_size; }

    bool operator==(const MessageFile &) const = default;

private:
    QString m_source;
    QString m_url;
    QString m_downloadUrl;
    QString m_name;
    QString m_mimeType;
    QString m_extension;
    // Needs its initialiser: the default constructor would otherwise leave the number undefined,
    // while the strings start empty by themselves.
    qint64 m_size = 0;
};

// One entry of a message's attachment list.
class NativeAttachment
{
    Q_GADGET
    QML_VALUE_TYPE(nativeAttachment)
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)

public:
    NativeAttachment() = default;
    NativeAttachment(QString kind, QString url, QString name)
        : m_kind(std::move(kind)), m_url(std::move(url)), m_name(std::move(name))
    { }

    static NativeAttachment fromJson(const QJsonObject &json);

    const QString &kind() const { return m_kind; }
    // Absolute http(s) URL; empty when the entry has none.
    const QString &url() const { return m_url; }
    const QString &name() const { return m_name; }

    // Defaulted, so a field added later joins the comparison without a change here.
    bool operator==(const NativeAttachment &) const = default;

private:
    QString m_kind;
    QString m_url;
    QString m_name;
};
