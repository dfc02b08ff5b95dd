#pragma once

#include "chat/state/HomeShellDialogs.h"
#include "stories/PublishProgress.h"
#include "stories/StoryComposerMedia.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

// The simple create-story dialog's state: the picked photo or video, the
// caption, the publish through the workspace's action and its error line.
// Picks go through the window's file picker. While a publish runs every
// control is disabled, closing included; a success closes the dialog with
// true, a failure shows its text and keeps the file and the caption.
class CreateStoryState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the stories state for its dialog.")

    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString userPhoto READ userPhoto CONSTANT)
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY captionChanged)
    Q_PROPERTY(bool hasMedia READ hasMedia NOTIFY mediaChanged)
    Q_PROPERTY(bool mediaIsVideo READ mediaIsVideo NOTIFY mediaChanged)
    Q_PROPERTY(QString mediaFileName READ mediaFileName NOTIFY mediaChanged)
    // The picked picture as a local file URL (empty for a video).
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY mediaChanged)
    Q_PROPERTY(bool publishing READ publishing NOTIFY publishingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    // The upload's share sent (0 to 1); indeterminate once the file is up
    // and the story is being published.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool progressIndeterminate READ progressIndeterminate NOTIFY progressChanged)

public:
    // Publishes the trimmed caption with the media; fails with the reason.
    using Publish = std::function<QCoro::Task<void>(QString caption, StoryComposerMedia media)>;

    static inline const QString noMediaText = QStringLiteral("Choose a photo or video first.");

    // The pickers are not owned and must outlive the state.
    CreateStoryState(
        QString userName, QString userPhoto, Publish publish, HomeShellDialogs *pickers, QObject *parent = nullptr);

    const QString &userName() const { return m_userName; }
    const QString &userPhoto() const { return m_userPhoto; }
    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    const std::optional<StoryComposerMedia> &media() const { return m_media; }
    bool hasMedia() const { return m_media.has_value(); }
    bool mediaIsVideo() const { return m_media && m_media->isVideo(); }
    QString mediaFileName() const { return m_media ? m_media->fileName() : QString(); }
    QUrl imageSource() const;
    bool publishing() const { return m_publishing; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    double progress() const { return m_progress.value; }
    bool progressIndeterminate() const { return m_progress.indeterminate; }

    // Opens the file picker for one file of the type; a chosen path that is
    // not blank becomes the media and clears the error. Nothing while a
    // publish runs; a cancelled or failed pick changes nothing.
    QCoro::Task<void> pick(StoryComposerMediaType type);
    // Without media: the error line only. Otherwise publishes; success
    // finishes with true, a failure re-enables everything with its text.
    QCoro::Task<void> submit();

    Q_INVOKABLE void pickPhoto();
    Q_INVOKABLE void pickVideo();
    Q_INVOKABLE void publish();
    // Closes with false, unless a publish runs.
    Q_INVOKABLE void cancel();

    // The publish's progress, fed by the stories state.
    void setProgress(double progress, bool indeterminate);

signals:
    void captionChanged();
    void mediaChanged();
    void publishingChanged();
    void errorChanged();
    void progressChanged();
    // The dialog closes with this result.
    void finished(bool published);

private:
    void setError(std::optional<QString> error);
    void setPublishing(bool publishing);

    QString m_userName;
    QString m_userPhoto;
    Publish m_publish;
    HomeShellDialogs *m_pickers;
    QString m_caption;
    std::optional<StoryComposerMedia> m_media;
    bool m_publishing = false;
    std::optional<QString> m_error;
    PublishProgress m_progress;
};
