#include "platform/sys/ThreadInfo.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace plat {
namespace {

// Five steps of niceness; raising the main thread instead needs rights a user lacks.
constexpr int kLowerBy = 5;
constexpr int kNicest = 19;

} // namespace

uint64_t CurrentThreadId()
{
    return static_cast<uint64_t>(::syscall(SYS_gettid));
}

void LowerCurrentThreadPriority()
{
    const id_t tid = id_t(CurrentThreadId());
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, tid, std::min(nice + kLowerBy, kNicest));
}

} // namespace plat
