#pragma once

#include "calls/RtcEngine.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>

// Hands out the engine for the next call. There is one engine at a time: the
// current one until its release starts; a new one after that. A release
// still running (a call page that went away releases its engine in the
// background) is awaited before the next engine is made, so two engines
// never hold the devices at once. Released engines are deleted by the
// provider.
class RtcEngineProvider : public QObject
{
    Q_OBJECT

public:
    // Makes a new engine; the provider parents it to itself.
    using Factory = std::function<RtcEngine *()>;

    explicit RtcEngineProvider(Factory factory, QObject *parent = nullptr);
    ~RtcEngineProvider() override;

    // The current engine, or a new one once a running release has finished.
    // The engine belongs to the provider; the caller releases it when the
    // call ends and must not use it afterwards.
    QCoro::Task<RtcEngine *> engine();

    // The engine handed out last, while it is not released.
    RtcEngine *current() const { return m_current; }
    // Engines made since construction.
    int created() const { return m_created; }

    // The process-wide provider of the desktop engine (GStreamer), made at
    // first use.
    static RtcEngineProvider *desktop();

private:
    void adopt(RtcEngine *engine);

    Factory m_factory;
    QPointer<RtcEngine> m_current;
    int m_created = 0;
};
