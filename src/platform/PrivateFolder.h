// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Handle.h"

#include <QString>

class QFile;

// A new folder that only the user may enter, made beside other files: no
// other user can put, swap or link anything in it. It is locked before it
// takes a name that anyone looks for, and stays locked while its process
// lives, so a later run can tell one whose process has gone from one still at
// work. It is removed, with its file, when it goes, unless it holds the copy
// of a file's old contents that is still wanted.
// Not QTemporaryDir and QLockFile: SoX writes through a handle made here and
// inherited; the lock must end exactly with the process; the folder is synced.
class PrivateFolder {
public:
    // What error() says when the file is no longer the one created.
    static constexpr int NotTheFileCreated = -1;

    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    // Makes "<parent>/<prefix>XXXXXX" with an empty file of the given name in
    // it, 0666 before the umask; false, with error(), when it cannot.
    bool create(const QString &parent, const QString &prefix, const QString &fileName,
                const QString &copyName);
    bool isValid() const { return m_folder.isValid(); }
    QString filePath() const { return m_path + QLatin1Char('/') + m_fileName; }
    QString copyPath() const { return currentPath() + QLatin1Char('/') + m_copyName; }
    // The file, open for writing since its creation: written through it, it
    // is that file whatever names are changed meanwhile. Closed on exec.
    int fileHandle() const { return m_file.get(); }
    // Where the folder is now, also after it was moved; empty once it is gone.
    QString currentPath() const;

    // 0 when the folder's file system can hold a file of that name, else why not.
    int tryName(const QString &name);
    // Opens the file for reading if it is still the one created; false, with
    // error(), when it is not.
    bool openFile(QFile &file);
    // Gives the file another name in another folder; false, with error(), when it cannot.
    bool moveFileTo(int folder, const QString &name);

    // Puts a copy of an open file's contents on the disk in the folder; false,
    // with error(), when it cannot. The folder then stays, with the copy, until
    // dropCopy(): a power cut meanwhile leaves the copy where the README says.
    bool keepCopy(int fd);
    int copyHandle() const { return m_copy.get(); }
    void dropCopy();
    void remove();

    // The system's error number of the last failure, or NotTheFileCreated.
    int error() const { return m_error; }

    // Removes the folders of this kind in parent that are provably ours and
    // abandoned: the user's, mode 0700, not locked, and holding nothing but
    // the file; none that holds a copy, and nothing else.
    static void removeAbandoned(const QString &parent, const QString &prefix,
                                const QString &fileName);

private:
    bool fail();

    QString m_path;
    QString m_fileName;
    QString m_copyName;
    int m_error = 0;
    Platform::Handle m_folder;
    Platform::Handle m_file;
    Platform::Handle m_copy;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
