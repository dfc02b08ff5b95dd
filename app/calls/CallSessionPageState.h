#pragma once

#include "calls/ChatCallController.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

// The call page's side of its controller: what the page shows (the status
// line or the error, which stage, the local tile's label, whether remote
// video is live) and its controls. It starts the controller when the page is
// complete, asks the page to close once, a short while after the call ended
// or failed, and disposes the controller when the page goes away.
//
// Remote video counts as live while frames keep arriving: after a pause of
// remoteFrameStaleMs the page shows the placeholder instead of a frozen
// picture.
class CallSessionPageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(ChatCallController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY shownChanged)
    // The error text when it is not blank, else the status line.
    Q_PROPERTY(QString headerLine READ headerLine NOTIFY shownChanged)
    Q_PROPERTY(bool headerShowsError READ headerShowsError NOTIFY shownChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY shownChanged)
    Q_PROPERTY(bool videoStage READ videoStage NOTIFY shownChanged)
    Q_PROPERTY(bool ringingIncoming READ ringingIncoming NOTIFY shownChanged)
    Q_PROPERTY(bool active READ active NOTIFY shownChanged)
    Q_PROPERTY(QString localTileText READ localTileText NOTIFY shownChanged)
    Q_PROPERTY(bool remoteVideoLive READ remoteVideoLive NOTIFY remoteVideoChanged)
    Q_PROPERTY(bool closing READ closing NOTIFY closingChanged)

public:
    explicit CallSessionPageState(QObject *parent = nullptr);
    ~CallSessionPageState() override;

    ChatCallController *controller() const { return m_controller; }
    // Once; the page owns the controller from then on.
    void setController(ChatCallController *controller);

    void classBegin() override { }
    // Logs the page's start and starts the controller.
    void componentComplete() override;

    QString statusText() const;
    QString headerLine() const;
    bool headerShowsError() const;
    QString durationText() const;
    bool videoStage() const;
    bool ringingIncoming() const;
    bool active() const { return m_controller && m_controller->phase() == ChatCallPhase::active; }
    QString localTileText() const;
    bool remoteVideoLive() const { return m_remoteVideoLive; }
    bool closing() const { return m_closing; }
    // The page's close is due when the delay after the end runs out.
    bool closePending() const { return m_closeTimer.isActive(); }

    // Escape and every back request: cancels, declines or ends by phase; the
    // page stays until the call has ended.
    Q_INVOKABLE void hangUp();
    Q_INVOKABLE void answer();
    Q_INVOKABLE void decline();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleVideo();
    Q_INVOKABLE void switchCamera();
    Q_INVOKABLE void stopScreenShare();
    // The video outputs' sinks; the engine receives them whenever the engine
    // or the remote uid changes.
    Q_INVOKABLE void setLocalSink(QVideoSink *sink);
    Q_INVOKABLE void setRemoteSink(QVideoSink *sink);

signals:
    void controllerChanged();
    void shownChanged();
    void remoteVideoChanged();
    void closingChanged();
    // The page pops itself (once).
    void closeRequested();

private:
    void onControllerChanged();
    void attachSinks();
    void onRemoteFrame();
    void setRemoteVideoLive(bool live);
    void run(QCoro::Task<void> task, const char *label);

    QPointer<ChatCallController> m_controller;
    QPointer<QVideoSink> m_localSink;
    QPointer<QVideoSink> m_remoteSink;
    QPointer<RtcEngine> m_sinkEngine;
    qint64 m_sinkRemoteUid = -1;
    QTimer m_closeTimer;
    QTimer m_remoteFrameTimer;
    bool m_completed = false;
    bool m_closing = false;
    bool m_remoteVideoLive = false;
};
