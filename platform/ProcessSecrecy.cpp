#include "platform/ProcessSecrecy.h"

#include <sys/resource.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace tarvelin {

bool keepMemoryPrivate() {
    // A core file limit of 0 stops the dump where the kernel writes it itself; the flag below
    // also covers a core handler behind a pipe and is what guards /proc and ptrace.
    const rlimit noCore{0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0)
        return false;
#if defined(__linux__)
    // Not dumpable: the kernel gives /proc/PID's files to root and refuses ptrace to anyone
    // without CAP_SYS_PTRACE. A program it starts (the command prompt) is
    // dumpable again from its exec on.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return false;
#endif
    return true;
}

} // namespace tarvelin
