// SPDX-License-Identifier: GPL-3.0-or-later
#include "Displays.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Whether something listens at a socket of this address family; the
// connection is closed again at once.
bool answers(const sockaddr *address, socklen_t length)
{
    const int socket = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const bool connected = ::connect(socket, address, length) == 0;
    ::close(socket);
    return connected;
}

// A local socket by its path; abstract, as the X server also offers it, where
// the path begins with a zero byte.
bool localAnswers(const QByteArray &path, bool abstract = false)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const qsizetype length = path.size() + (abstract ? 1 : 0);
    if (path.isEmpty() || length >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.constData(), size_t(path.size()));
    return answers(reinterpret_cast<const sockaddr *>(&address),
                   socklen_t(offsetof(sockaddr_un, sun_path) + length));
}

// As libwayland finds the compositor: WAYLAND_DISPLAY, or wayland-0, in the
// runtime directory unless it is a path.
bool waylandAnswers()
{
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = QByteArrayLiteral("wayland-0");
    if (name.startsWith('/'))
        return localAnswers(name);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && localAnswers(runtime + '/' + name);
}

// As libxcb finds the X server that DISPLAY names ([host]:number[.screen]):
// a local socket, or TCP port 6000 + number on the host. Nothing is known to
// be missing where DISPLAY reads otherwise.
bool xAnswers(bool &known)
{
    known = true;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return false;
    const qsizetype colon = display.lastIndexOf(':');
    QByteArray host = display.left(colon);
    const QByteArray number = display.mid(colon + 1).split('.').value(0);
    bool isNumber = false;
    const int n = number.toInt(&isNumber);
    if (colon < 0 || !isNumber || n < 0 || host.endsWith(':')) {
        known = false;
        return false;
    }
    if (host.startsWith("tcp/"))
        host = host.mid(4);
    if (host.isEmpty() || host == "unix") {
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
        return localAnswers(path, true) || localAnswers(path);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.constData(), QByteArray::number(6000 + n).constData(), &hints, &found)
        != 0)
        return false;
    bool connected = false;
    for (const addrinfo *address = found; address && !connected; address = address->ai_next)
        connected = answers(address->ai_addr, address->ai_addrlen);
    freeaddrinfo(found);
    return connected;
}

} // namespace

namespace Platform {

bool displayAnswers()
{
    // Qt tries Wayland first, then X11.
    bool known = true;
    return waylandAnswers() || xAnswers(known) || !known;
}

} // namespace Platform
