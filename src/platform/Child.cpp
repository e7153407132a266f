// SPDX-License-Identifier: GPL-3.0-or-later
#include "Child.h"

#include <QProcess>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace Platform {

void prepareChild(QProcess &process, int inheritedHandle)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, inheritedHandle] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone before the request was made.
        if (::getppid() != parent)
            ::_exit(127);
        // Only this child inherits it, not every process the program starts.
        if (inheritedHandle >= 0)
            ::fcntl(inheritedHandle, F_SETFD, 0);
    });
}

QString handlePath(int handle)
{
    return QStringLiteral("/proc/self/fd/%1").arg(handle);
}

} // namespace Platform
