#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>

// Awaits one emission of a signal: `co_await SignalOrGone(player, &Player::changed);`.
//
// Unlike waiting on the signal alone, the step also resumes when the sender
// is destroyed first, so a step never stays suspended for ever (its frame,
// and every step waiting on it, would never be freed). Some senders drop all
// their connections as their destruction begins (QMediaPlayer does), so their
// end is never seen: name the sender's owner too, and the step also resumes
// when the owner goes. The step resumes from the event loop, never inside the
// sender's own signal or destructor; after resuming it finds the sender
// through a QPointer, or finds it gone. The signal's arguments are not passed
// on: read the sender's state instead.
template<typename Sender, typename Signal>
class SignalOrGone
{
public:
    SignalOrGone(Sender *sender, Signal signal, QObject *owner = nullptr)
        : m_sender(sender), m_signal(signal), m_owner(owner), m_hasOwner(owner != nullptr)
    { }
    SignalOrGone(const SignalOrGone &) = delete;
    SignalOrGone &operator=(const SignalOrGone &) = delete;

    bool await_ready() const noexcept { return m_sender.isNull() || (m_hasOwner && m_owner.isNull()); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        // The resume is queued on an object of this awaiter, which lives as
        // long as the step waits, so it cannot be dropped with the sender.
        const auto resumeLater = [this, waiting] {
            QObject::disconnect(m_fired);
            QObject::disconnect(m_destroyed);
            QObject::disconnect(m_ownerGone);
            QMetaObject::invokeMethod(
                &m_context, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        };
        m_fired = QObject::connect(m_sender.data(), m_signal, &m_context, resumeLater);
        m_destroyed = QObject::connect(m_sender.data(), &QObject::destroyed, &m_context, resumeLater);
        if (m_hasOwner)
            m_ownerGone = QObject::connect(m_owner.data(), &QObject::destroyed, &m_context, resumeLater);
    }

    void await_resume() const noexcept { }

private:
    QPointer<Sender> m_sender;
    Signal m_signal;
    QPointer<QObject> m_owner;
    bool m_hasOwner;
    QObject m_context;
    QMetaObject::Connection m_fired;
    QMetaObject::Connection m_destroyed;
    QMetaObject::Connection m_ownerGone;
};
