/*
 * Keeps at most one current engine and makes the next through the factory once a running release
 * has ended. adopt ties each new engine to the provider and has it deleted after its released
 * signal.
 */
#include "calls/RtcEngineProvider.h"

#include "calls/engine/GstRtcEngine.h"

#include <QCoreApplication>

RtcEngineProvider::RtcEngineProvider(Factory factory, QObject *parent) : QObject(parent), m_factory(std::move(factory))
{ }

RtcEngineProvider::~RtcEngineProvider() = default;

QCoro::Task<RtcEngine *> RtcEngineProvider::engine()
{
    QPointer<RtcEngineProvider> self(this);
    // A release that started while this one waited makes it wait again.
    while (m_current && m_current->isReleasing()) {
        co_await m_current->releaseFinished();
        if (!self)
            throw RtcError(RtcErrorCode::notReady, QStringLiteral("The call engine provider has gone."));
    }
    // When two callers waited for the same release, the first to resume makes the engine and the
    // second gets that one here.
    if (m_current && !m_current->isReleased())
        co_return m_current.data();
    RtcEngine *fresh = m_factory ? m_factory() : nullptr;
    if (!fresh)
        throw RtcError(RtcErrorCode::notSupported, QStringLiteral("No call engine is available."));
    adopt(fresh);
    co_return fresh;
}

void RtcEngineProvider::adopt(RtcEngine *engine)
{
    engine->setParent(this);
    m_current = engine;
    ++m_created;
    connect(engine, &RtcEngine::released, this, [this, engine] {
        // A newer engine that has become current stays untouched.
        if (m_current == engine)
            m_current.clear();
        // Deletion is deferred because the signal comes from inside release(), which is still
        // running.
        engine->deleteLater();
    });
}

RtcEngineProvider *RtcEngineProvider::desktop()
{
    static QPointer<RtcEngineProvider> provider;
    if (!provider) {
        provider = new RtcEngineProvider(
            [] { return new GstRtcEngine(GstRtcEngine::Options::fromRuntimeConfig()); }, QCoreApplication::instance());
    }
    return provider;
}
