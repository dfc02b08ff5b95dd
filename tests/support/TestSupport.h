#pragma once

#include "core/ApiConfig.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// Several QtTest classes per executable: each registers itself with
// PARLOHAUS_TEST(Class); the shared main runs them all, or those named by
// "-only Class[,Class]". A class registered with PARLOHAUS_TEST_ALONE runs
// only when named (it has its own CTest entry: a display, a keyring).
//
// A skip affects only its own class. A QSKIP names a missing piece of the
// machine: with CI=true in the environment, any skip fails the run.
namespace TestRegistry {
using Factory = std::function<std::unique_ptr<QObject>()>;
int add(const char *name, Factory factory);
int addAlone(const char *name, Factory factory);
int runAll(int argc, char **argv);
} // namespace TestRegistry

#define PARLOHAUS_TEST(Class)                                                                                          \
    static const int parlohausRegistered_##Class                                                                       \
        = TestRegistry::add(#Class, [] { return std::unique_ptr<QObject>(new Class); });
#define PARLOHAUS_TEST_ALONE(Class)                                                                                    \
    static const int parlohausRegistered_##Class                                                                       \
        = TestRegistry::addAlone(#Class, [] { return std::unique_ptr<QObject>(new Class); });

// Runs a task to completion on a local event loop; rethrows its exception and
// fails with a clear error after the time-out (never hangs).
class TaskTimeout : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
template<typename T>
QCoro::Task<void> drive(
    QCoro::Task<T> task, std::optional<T> *out, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        *out = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
} // namespace detail

// A wait limit for a condition, longer in the instrumented build, which runs
// several times slower (as CTest's own limits are).
int waitLimitMs(int ms);

template<typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 15000)
{
    QEventLoop loop;
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    QTimer::singleShot(waitLimitMs(timeoutMs), &loop, [&loop] { loop.quit(); });
    auto driver = detail::drive<T>(std::move(task), &out, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (!done)
        throw TaskTimeout("task did not finish within the time-out");
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

inline void runTask(QCoro::Task<void> task, int timeoutMs = 15000)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    QTimer::singleShot(waitLimitMs(timeoutMs), &loop, [&loop] { loop.quit(); });
    auto driver = detail::driveVoid(std::move(task), &error, &done, &loop);
    if (!done)
        loop.exec();
    if (!done)
        throw TaskTimeout("task did not finish within the time-out");
    if (error)
        std::rethrow_exception(error);
}

// The devserver started by the CTest fixture.
namespace DevServer {
// Installs the client configuration the devserver wrote (PARLOHAUS_CONFIG) and
// trusts its CA. Returns false (and the test should QSKIP) when none is set.
bool installConfig();
QString origin();
// Calls a test control ("/__test/<name>") and returns its JSON answer.
QJsonObject control(const QString &name, const QJsonObject &body = {});
// Opens a session for a fixture member; returns its token.
QString sessionFor(const QString &userId);
} // namespace DevServer

// A site configuration with only this origin, installed while alive; the one
// installed before (or none) comes back afterwards.
class ScopedSiteOrigin
{
public:
    explicit ScopedSiteOrigin(const QString &origin);
    ~ScopedSiteOrigin();
    ScopedSiteOrigin(const ScopedSiteOrigin &) = delete;
    ScopedSiteOrigin &operator=(const ScopedSiteOrigin &) = delete;

private:
    std::optional<ApiRuntimeConfig> m_before;
};

// What a view test needs of the machine: a display (the *_views CTest
// entries run under Xvfb and set PARLOHAUS_VIEW_TESTS) and the devserver
// fixture. Installs the devserver configuration and the Material style (once)
// and returns an empty text, or returns what is missing for QSKIP.
QString viewTestMissing();

// Runs what the events so far have queued (queued calls, posted events,
// deferred deletions) without waiting for any time: after an input whose
// handlers run at once, a check that it changed nothing holds from here on.
void flushEvents();

// Captures ApiLogger records while alive.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList records() const;
    QString all() const;
};
