#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <coroutine>

// Awaits a network reply's end: `co_await ReplyFinished(reply);`.
//
// Like waiting for finished() (the step resumes from the event loop, never
// inside the reply's own signal), and also when the reply is destroyed
// unfinished, for instance with its network manager: a step never stays
// suspended for ever. After resuming, the step finds the reply finished or
// gone (check it through a QPointer).
class ReplyFinished
{
public:
    explicit ReplyFinished(QNetworkReply *reply) : m_reply(reply) { }
    ReplyFinished(const ReplyFinished &) = delete;
    ReplyFinished &operator=(const ReplyFinished &) = delete;

    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        // The resume is queued on an object of this awaiter, which lives as
        // long as the step waits, so it cannot be dropped with the reply.
        const auto resumeLater = [this, waiting] {
            QObject::disconnect(m_finished);
            QObject::disconnect(m_destroyed);
            QMetaObject::invokeMethod(
                &m_context, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        };
        m_finished = QObject::connect(m_reply, &QNetworkReply::finished, &m_context, resumeLater);
        m_destroyed = QObject::connect(m_reply, &QObject::destroyed, &m_context, resumeLater);
    }

    void await_resume() const noexcept { }

private:
    QPointer<QNetworkReply> m_reply;
    QObject m_context;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
};
