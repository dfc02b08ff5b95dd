#pragma once

#include "stories/StoryDocument.h"
#include "stories/StoryRenderer.h"

#include <QHash>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

class ChatApiClient;
class NoticePresenter;
class QAudioOutput;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

// One layered story frame, drawn through StoryRenderer at the window's pixel
// ratio. It loads the frame's pictures through the image cache and its music
// and video through the media fetcher, plays the music (one player per view,
// made at the first playable track), and, when interactive, votes in its
// polls. The QML wrapper (LayeredStoryView) puts focusable items over the
// `targets` so presses land in each layer's transformed place.
//
// Creators give each shown frame its own view (a Loader or a delegate per
// key). New inputs with the same "id", the same music revision and the same
// playMusic change the drawing only; anything else drops the last vote's poll
// and starts the music again.
class NativeStoryView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantMap document READ document WRITE setDocument NOTIFY documentChanged)
    // The ChatApiClient that sends votes; may be unset.
    Q_PROPERTY(QObject *api READ api WRITE setApi NOTIFY inputsChanged)
    Q_PROPERTY(QString sessionToken READ sessionToken WRITE setSessionToken NOTIFY inputsChanged)
    // Where "desktop_saved" goes after a vote: an object that presents the
    // workspace's notices (the workspace state); may be unset.
    Q_PROPERTY(QObject *notices READ notices WRITE setNotices NOTIFY inputsChanged)
    Q_PROPERTY(bool showControls READ showControls WRITE setShowControls NOTIFY showControlsChanged)
    Q_PROPERTY(bool playMusic READ playMusic WRITE setPlayMusic NOTIFY playMusicChanged)
    // Changes only when another track is picked (the composer's document
    // carries the same music object while it is unchanged).
    Q_PROPERTY(int musicRevision READ musicRevision WRITE setMusicRevision NOTIFY musicRevisionChanged)
    // Rounds the frame's corners (0: square): what lies outside is left
    // transparent, so the surface behind shows there. Done while painting,
    // so a video base costs nothing more per frame than its repaint.
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)

    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool hasMusic READ hasMusic NOTIFY documentChanged)
    // The press targets: maps with kind ("poll", "link" or "mute"), layer,
    // option, text, enabled, width, height and matrix (the QMatrix4x4 that
    // places a width x height item onto the frame).
    Q_PROPERTY(QVariantList targets READ targets NOTIFY targetsChanged)
    // Where each layer is drawn, in document order: the bounding rectangle
    // (QRectF, item coordinates) of its turned and scaled content box; an
    // empty one for a layer that draws nothing.
    Q_PROPERTY(QVariantList layerBoxes READ layerBoxes NOTIFY targetsChanged)
    // The music player exists and plays (for the views that show it and tests).
    Q_PROPERTY(bool musicPlaying READ musicPlaying NOTIFY musicStateChanged)

public:
    explicit NativeStoryView(QQuickItem *parent = nullptr);
    ~NativeStoryView() override;

    QVariantMap document() const { return m_documentMap; }
    void setDocument(const QVariantMap &document);
    QObject *api() const;
    void setApi(QObject *api);
    QString sessionToken() const { return m_sessionToken; }
    void setSessionToken(const QString &token);
    QObject *notices() const { return m_notices; }
    void setNotices(QObject *notices);
    bool showControls() const { return m_showControls; }
    void setShowControls(bool show);
    bool playMusic() const { return m_playMusic; }
    void setPlayMusic(bool play);
    int musicRevision() const { return m_musicRevision; }
    void setMusicRevision(int revision);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    bool muted() const { return m_muted; }
    bool busy() const { return m_busy; }
    QString notice() const { return m_notice; }
    bool hasMusic() const { return m_document.music().has_value(); }
    QVariantList targets() const { return m_targets; }
    QVariantList layerBoxes() const { return m_layerBoxes; }
    bool musicPlaying() const;

    // For tests and the benchmark: what the view shows and holds.
    const StoryDocument &storyDocument() const { return m_document; }
    QMediaPlayer *musicPlayer() const { return m_player; }
    QMediaPlayer *videoPlayer() const { return m_videoPlayer; }
    int generation() const { return m_generation; }
    // Every picture the frame needs has arrived or failed.
    bool picturesSettled() const;
    // Renders what the view shows into an image of its logical size.
    QImage renderToImage(qreal devicePixelRatio = 1.0);

    // Votes for option n (1-based): nothing unless interactive, idle, and
    // given an API client and a session token.
    Q_INVOKABLE void vote(int option);
    Q_INVOKABLE void toggleMute();
    // Opens the link layer's address when interactive; false when nothing opened.
    Q_INVOKABLE bool openLink(int layer);

    void paint(QPainter *painter) override;

public slots:
    // Every state other than active pauses the music; coming back does not
    // play it again.
    void onApplicationStateChanged(Qt::ApplicationState state);

signals:
    void documentChanged();
    void inputsChanged();
    void showControlsChanged();
    void playMusicChanged();
    void musicRevisionChanged();
    void cornerRadiusChanged();
    void mutedChanged();
    void busyChanged();
    void noticeChanged();
    void targetsChanged();
    void musicStateChanged();
    // A transient notice for the surrounding screen (also sent to `notices`).
    void transientNotice(const QString &text, int durationMs);
    void picturesChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QCoro::Task<void> runVote(int option);
    QCoro::Task<void> startMusic();
    QCoro::Task<void> loadPicture(QString url);
    QCoro::Task<void> startVideo();
    void onVideoFrame(const QVideoFrame &frame);
    void loadPictures();
    void restartMedia();
    StoryImages images() const;
    StoryViewDecor decor() const;
    void refresh();
    void updateTargets();
    void setBusy(bool busy);
    void applyVolume();

    QVariantMap m_documentMap;
    StoryDocument m_document;
    StoryRenderer m_renderer;
    QPointer<ChatApiClient> m_api;
    QString m_sessionToken;
    QPointer<QObject> m_notices;
    bool m_showControls = false;
    bool m_playMusic = false;
    int m_musicRevision = 0;
    qreal m_cornerRadius = 0;
    bool m_started = false;

    bool m_muted = false;
    bool m_busy = false;
    QString m_notice;
    std::optional<StoryPoll> m_poll;
    int m_generation = 0;
    QVariantList m_targets;
    QVariantList m_layerBoxes;

    QHash<QString, QImage> m_pictures;
    QSet<QString> m_failedPictures;
    QSet<QString> m_loadingPictures;
    QImage m_videoFrame;
    bool m_videoFailed = false;

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QMediaPlayer *m_videoPlayer = nullptr;
    QVideoSink *m_videoSink = nullptr;
};
