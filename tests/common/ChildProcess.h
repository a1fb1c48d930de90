#pragma once

#include <QProcess>

#include <csignal>
#include <functional>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace jukora::test {

// Makes `process` (before its start) end with the test that starts it,
// however the test ends: its abort, a crash, a SIGKILL from ctest's timeout
// or a person. The kernel kills the child when the thread that started it
// ends, so a child that must outlive a thread of the test is started from
// the test's main thread. Nor does the child keep any of the test's
// descriptors besides its standard three (a pipe the test's parent reads to
// its end, a listening socket): its program gets none of them. `alsoInChild`
// runs in the child before its program (its limits, say).
inline void endWithThisProcess(QProcess &process, std::function<void()> alsoInChild = {})
{
    const pid_t test = ::getpid();
    process.setChildProcessModifier([test, alsoInChild = std::move(alsoInChild)] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test ended before the line above: nobody is left to be told.
        if (::getppid() != test)
            ::_exit(127);
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (alsoInChild)
            alsoInChild();
    });
}

} // namespace jukora::test
