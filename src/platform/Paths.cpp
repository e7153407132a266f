// SPDX-License-Identifier: GPL-3.0-or-later
#include "Paths.h"

#include "Errors.h"
#include "Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace Platform {

QString currentDirectory()
{
    // getcwd rather than QDir, which turns a vanished directory into "".
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            throw std::runtime_error(
                QCoreApplication::translate("Platform", "The current directory cannot be read: %1")
                    .arg(lastErrorText())
                    .toStdString());
        buffer.resize(buffer.size() * 2);
    }
    return QFile::decodeName(buffer.c_str());
}

bool setCurrentDirectory(const QString &path)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    return ::chdir(QFile::encodeName(path).constData()) == 0;
}

namespace {

// The kernel gives up on a path after as many links.
constexpr int MaxLinks = 40;

} // namespace

QString resolvedPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    QByteArray current = QFile::encodeName(path);
    // Joined as text, not cleaned: a ".." is the kernel's to follow.
    if (const QString here = QDir::currentPath(); !current.startsWith('/') && !here.isEmpty())
        current = QFile::encodeName(here) + '/' + current;
    for (int depth = 0; depth <= MaxLinks; ++depth) {
        const qsizetype slash = current.lastIndexOf('/');
        const QByteArray name = current.mid(slash + 1);
        const QByteArray folder = slash == 0 ? QByteArray("/") : current.left(slash);
        char *real = ::realpath(folder.constData(), nullptr);
        // No folder to write into: what is written nowhere is no other file.
        if (!real)
            return QFile::decodeName(current);
        QByteArray candidate(real);
        std::free(real);
        if (name.isEmpty() || name == "." || name == "..") {
            candidate = (candidate == "/" ? QByteArray() : candidate) + '/' + name;
            real = ::realpath(candidate.constData(), nullptr);
            const QByteArray folderItself = real ? QByteArray(real) : candidate;
            std::free(real);
            return QFile::decodeName(folderItself);
        }
        candidate = (candidate == "/" ? QByteArray() : candidate) + '/' + name;
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(candidate.constData(), target.data(), target.size());
        if (length < 0 || size_t(length) >= target.size())
            return QFile::decodeName(candidate);
        const QByteArray link(target.data(), length);
        current =
            link.startsWith('/') ? link : candidate.left(candidate.lastIndexOf('/')) + '/' + link;
    }
    return QFile::decodeName(current);
}

bool sameFile(const QString &first, const QString &second)
{
    if (first == second)
        return true;
    const QString a = resolvedPath(first);
    const QString b = resolvedPath(second);
    if (a == b)
        return true;
    const FileStatus fileA = fileStatus(a);
    const FileStatus fileB = fileStatus(b);
    return fileA.exists() && fileB.exists() && fileA.device == fileB.device
           && fileA.inode == fileB.inode;
}

} // namespace Platform
