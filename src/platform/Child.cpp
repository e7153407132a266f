// SPDX-License-Identifier: GPL-3.0-or-later
#include "Child.h"

#include <QProcess>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace Platform {

namespace {

// Linux's bound for a user's pipe, unless its administrator set another.
constexpr int PipeBytes = 1 << 20;

} // namespace

void prepareChild(QProcess &process, const QList<int> &inheritedHandles)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, inheritedHandles] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone before the request was made.
        if (::getppid() != parent)
            ::_exit(127);
        // Only this child inherits them, not every process the program starts.
        for (const int handle : inheritedHandles)
            if (handle >= 0)
                ::fcntl(handle, F_SETFD, 0);
        // A child that floods its output is read in pieces as big as the
        // system allows, each a wake-up of ours, not in 64 kB; refused, the
        // pipe stays as it was.
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, PipeBytes);
    });
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // The modifier changes nothing of the parent's, so it may run in a vfork
    // child: Qt would otherwise fork, copying the window's page tables.
    process.setUnixProcessParameters(QProcess::UnixProcessFlag::UseVFork);
#endif
}

QString handlePath(int handle)
{
    return QStringLiteral("/proc/self/fd/%1").arg(handle);
}

} // namespace Platform
