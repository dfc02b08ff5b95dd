#include "core/ProcessMemory.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ProcessMemory {

namespace {
constexpr int releaseDelayMs = 500;
} // namespace

void limitAllocatorArenas()
{
#ifdef __GLIBC__
    // A MALLOC_ARENA_MAX set in the environment stays as it is.
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr)
        mallopt(M_ARENA_MAX, 2);
#endif
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void releaseFreedMemorySoon()
{
    // One release for several closings in a row.
    static bool pending = false;
    if (pending || !QCoreApplication::instance())
        return;
    pending = true;
    QTimer::singleShot(releaseDelayMs, QCoreApplication::instance(), [] {
        pending = false;
        releaseFreedMemory();
    });
}

} // namespace ProcessMemory
