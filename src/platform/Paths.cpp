// SPDX-License-Identifier: GPL-3.0-or-later
#include "Paths.h"

#include "Errors.h"
#include "Files.h"
#include "Handle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
constexpr size_t ChunkBytes = 1 << 16;

// Fills a buffer from an offset as far as the file goes: a read through a
// network or FUSE drive may return less than asked before the end.
ssize_t readFully(int fd, std::string &buffer, off_t offset)
{
    size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t read =
            ::pread(fd, buffer.data() + done, buffer.size() - done, offset + off_t(done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return -1;
        if (read == 0)
            break;
        done += size_t(read);
    }
    return ssize_t(done);
}

// Whether two regular files hold the same bytes; false also when one cannot be read.
bool sameBytes(const QString &first, const QString &second)
{
    FileStatus status;
    const Handle a(openRegularFile(first, &status));
    const Handle b(openRegularFile(second, &status));
    if (!a.isValid() || !b.isValid())
        return false;
    std::string bufferA(ChunkBytes, '\0');
    std::string bufferB(ChunkBytes, '\0');
    for (off_t offset = 0;;) {
        const ssize_t readA = readFully(a.get(), bufferA, offset);
        const ssize_t readB = readFully(b.get(), bufferB, offset);
        if (readA < 0 || readA != readB
            || std::memcmp(bufferA.data(), bufferB.data(), size_t(readA)) != 0)
            return false;
        if (readA == 0)
            return true;
        offset += readA;
    }
}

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

Sameness sameFile(const QString &first, const QString &second)
{
    if (first == second)
        return {Sameness::Kind::OneFile};
    return sameResolvedFile(resolvedPath(first), resolvedPath(second));
}

Sameness sameResolvedFile(const QString &a, const QString &b)
{
    if (a == b)
        return {Sameness::Kind::OneFile};
    const FileStatus fileA = fileStatus(a);
    const FileStatus fileB = fileStatus(b);
    if (!fileA.exists() || !fileB.exists())
        return {};
    if (fileA.device == fileB.device)
        return {fileA.inode == fileB.inode ? Sameness::Kind::OneFile : Sameness::Kind::Different};
    // A view of one file under another device tells nothing by its numbers;
    // its length and time come first, so that the bytes of two files are
    // read only when they are most likely one.
    if (fileA.kind != FileKind::Regular || fileB.kind != FileKind::Regular
        || fileA.size != fileB.size || fileA.modified != fileB.modified)
        return {};
    return {sameBytes(a, b) ? Sameness::Kind::SameContents : Sameness::Kind::Different};
}

} // namespace Platform
