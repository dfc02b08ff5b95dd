/*
 * Awaits a task inside a wrapper coroutine that logs whatever it throws.
 */
#include "core/DetachedTask.h"

#include "core/AppException.h"

#include <QDebug>

namespace {

// Both parameters are taken by value, so they live as long as the wrapper.
QCoro::Task<void> guarded(QCoro::Task<void> task, QString label)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qWarning().noquote() << "[APP ERROR]" << label << errorText(std::current_exception());
    }
}

} // namespace

void startDetached(QCoro::Task<void> task, const QString &label)
{
    guarded(std::move(task), label);
}
