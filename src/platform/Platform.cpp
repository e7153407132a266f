#include "Platform.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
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
                    .arg(QString::fromLocal8Bit(std::strerror(errno)))
                    .toStdString());
        buffer.resize(buffer.size() * 2);
    }
    return QFile::decodeName(buffer.c_str());
}

bool setCurrentDirectory(const QString &path)
{
    return !path.isEmpty() && ::chdir(QFile::encodeName(path).constData()) == 0;
}

bool sameFile(const QString &first, const QString &second)
{
    if (first == second)
        return true;
    struct stat a {};
    struct stat b {};
    return ::stat(QFile::encodeName(first).constData(), &a) == 0
           && ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
}

} // namespace Platform
