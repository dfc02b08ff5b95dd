#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

// A one-shot result that a callback settles and one coroutine awaits. The
// first settle wins; later ones do nothing. The waiting coroutine is resumed
// from the event loop, never from inside the callback that settled it, so a
// callback never runs the rest of a step inside a socket or timer handler.
// Copies share the same result.
template<typename T>
class RtcPending
{
public:
    void resolve(T value) const
    {
        if (m_state->done)
            return;
        m_state->value = std::move(value);
        settle();
    }
    void reject(std::exception_ptr error) const
    {
        if (m_state->done)
            return;
        m_state->error = std::move(error);
        settle();
    }
    bool settled() const { return m_state->done; }

    auto operator co_await() const
    {
        struct Awaiter
        {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
            T await_resume() const
            {
                if (state->error)
                    std::rethrow_exception(state->error);
                return std::move(*state->value);
            }
        };
        return Awaiter{m_state};
    }

private:
    struct State
    {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

    void settle() const
    {
        m_state->done = true;
        if (!m_state->waiter)
            return;
        const std::coroutine_handle<> handle = std::exchange(m_state->waiter, {});
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};
