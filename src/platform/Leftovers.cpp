// SPDX-License-Identifier: GPL-3.0-or-later
#include "Leftovers.h"

#include "Handle.h"
#include "PrivateFolder.h"
#include "Recovery.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Platform {

namespace {

struct Contents {
    bool onlyOurs = true;
    bool holdsInput = false;
    bool recovery = false;
};

// What a folder holds, read once: nothing but regular files of our names,
// or an empty one, of the name a probe gave it; the input among them, told by
// its inode, as the input may be seen through another view with another
// device; an interrupted rewrite's record and new contents.
Contents contentsOf(int folder, const Sweep &sweep)
{
    Contents found;
    DIR *entries = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!entries)
        return {false, false, false};
    ::rewinddir(entries);
    const QByteArray names[] = {QFile::encodeName(sweep.fileName),
                                QFile::encodeName(Recovery::RecordName),
                                QFile::encodeName(Recovery::UnfinishedRecordName),
                                QFile::encodeName(Recovery::ContentsName)};
    int recoveryFiles = 0;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat status {};
        const bool ourName = std::find(std::begin(names), std::end(names), name) != std::end(names);
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(status.st_mode) || (!ourName && status.st_size != 0)) {
            found.onlyOurs = false;
            continue;
        }
        if (status.st_ino == sweep.input.inode)
            found.holdsInput = true;
        if (name == names[1] || name == names[3])
            ++recoveryFiles;
    }
    ::closedir(entries);
    found.recovery = recoveryFiles == 2;
    return found;
}

// The folders swept in this run of the program, by device and inode.
class SweptFolders {
public:
    bool claim(const QString &path)
    {
        const FileStatus folder = fileStatus(path);
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_swept.insert({folder.device, folder.inode}).second;
    }
    void forget(const QString &path)
    {
        const FileStatus folder = fileStatus(path);
        const std::lock_guard<std::mutex> hold(m_lock);
        m_swept.erase({folder.device, folder.inode});
    }

private:
    std::mutex m_lock;
    std::set<std::pair<quint64, quint64>> m_swept;
};

SweptFolders &sweptFolders()
{
    static SweptFolders folders;
    return folders;
}

} // namespace

void removeAbandonedOnce(const QString &parent, const Sweep &sweep)
{
    if (sweptFolders().claim(parent))
        removeAbandoned(parent, sweep);
}

void sweepAgain(const QString &parent)
{
    sweptFolders().forget(parent);
}

void removeAbandoned(const QString &parent, const Sweep &sweep)
{
    DIR *entries = ::opendir(QFile::encodeName(parent).constData());
    if (!entries) {
        if (sweep.judged)
            sweep.judged();
        return;
    }
    const int parentFd = ::dirfd(entries);
    const QByteArray prefix = QFile::encodeName(sweep.prefix);
    const QByteArray own = QFile::encodeName(sweep.ownFolder);
    const QByteArray recordName = QFile::encodeName(Recovery::RecordName);
    bool removed = false;
    const auto tell = [&](const Leftover &leftover) {
        return !sweep.tell || sweep.tell(leftover);
    };
    // Judges one folder and removes it where it may go; false when it stays
    // locked, by a run that may still be at work.
    const auto sweepOne = [&](const char *name, const FileStatus &held) {
        const Handle folder(
            ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const FileStatus status = fileStatus(folder.get());
        // A lock that can be taken belongs to no living process; a folder of
        // another user, of other permissions, or holding anything else is not
        // ours to remove.
        if (!status.exists() || status.owner != userId() || status.mode != 0700)
            return true;
        if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
            return false;
        const Contents contents = contentsOf(folder.get(), sweep);
        if (!contents.onlyOurs || contents.holdsInput)
            return true;
        if (contents.recovery) {
            using Recovery::Verdict;
            const Recovery::Judgement judged = Recovery::finish(folder.get(), held, sweep.input);
            const QString kept = parent + QLatin1Char('/') + QFile::decodeName(name)
                                 + QLatin1Char('/') + Recovery::ContentsName;
            if (judged.verdict == Verdict::Changed)
                tell({Leftover::Kind::Waits, judged.target, kept});
            else if (judged.verdict == Verdict::Input)
                tell({Leftover::Kind::Input, judged.target, kept});
            // Removed unheard, it would never be told of: it waits for the next sweep.
            else if (judged.verdict == Verdict::NeverBegan
                     && !tell({Leftover::Kind::Removed, judged.target, {}}))
                return true;
            if (judged.verdict != Verdict::Done && judged.verdict != Verdict::NeverBegan)
                return true;
        }
        removeFilesIn(folder.get());
        if (::unlinkat(parentFd, name, AT_REMOVEDIR) == 0)
            removed = true;
        return true;
    };
    // A folder's link count is two plus its subfolders where the file system
    // keeps it: with none but this run's own there is nothing to remove, and
    // a folder of thousands of files is not read through. The run's own may
    // be gone meanwhile; looked for after the count, it was counted if found.
    const quint64 links = fileStatus(parentFd).links;
    struct stat ownStatus {};
    const bool ownThere =
        !own.isEmpty()
        && ::fstatat(parentFd, own.constData(), &ownStatus, AT_SYMLINK_NOFOLLOW) == 0;
    if (links == (ownThere ? 3 : 2)) {
        ::closedir(entries);
        if (sweep.judged)
            sweep.judged();
        return;
    }
    // The folders with an interrupted rewrite first, as the run may be about
    // to write over its file and tells what became of them; told by a look
    // at each, so that thousands of others cost the run nothing. The folder
    // is read through once.
    std::vector<QByteArray> rest;
    while (const dirent *entry = ::readdir(entries)) {
        if (!PrivateFolder::isFolderName(entry->d_name, prefix) || own == entry->d_name)
            continue;
        struct stat record {};
        const QByteArray name(entry->d_name);
        if (::fstatat(parentFd, (name + '/' + recordName).constData(), &record, AT_SYMLINK_NOFOLLOW)
                != 0
            || !sweepOne(entry->d_name, sweep.held))
            rest.push_back(name);
    }
    if (sweep.judged)
        sweep.judged();
    for (const QByteArray &name : rest)
        sweepOne(name.constData(), {});
    if (removed)
        syncFile(parentFd);
    ::closedir(entries);
}

} // namespace Platform
