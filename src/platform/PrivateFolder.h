// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Handle.h"

#include <QString>

class QFile;

// A new folder that only the user may enter, made beside other files: no
// other user can put, swap or link anything in it. It is locked before it
// takes a name that anyone looks for, and stays locked while its process
// lives, so a later run can tell one whose process has gone from one still at
// work. It is removed, with what it holds, when it goes, unless it was kept
// for a later run to finish from.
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
    bool create(const QString &parent, const QString &prefix, const QString &fileName);
    bool isValid() const { return m_folder.isValid(); }
    QString fileName() const { return m_fileName; }
    QString filePath() const { return m_path + QLatin1Char('/') + m_fileName; }
    // The folder's own name, as it was made.
    QString name() const;
    // The file, open for writing since its creation: written through it, it
    // is that file whatever names are changed meanwhile. Closed on exec.
    int fileHandle() const { return m_file.get(); }
    int folderHandle() const { return m_folder.get(); }
    // Where the folder is now, also after it was moved; empty once it is gone.
    QString currentPath() const;

    // 0 when the folder's file system can hold a file of that name, else why not.
    int tryName(const QString &name);
    // Opens the file for reading if it is still the one created; false, with
    // error(), when it is not.
    bool openFile(QFile &file);
    // Whether the file's name still leads to the file created; false, with
    // error(), when it does not.
    bool holdsFile();
    // Gives the file another name in another folder; false, with error(), when it cannot.
    bool moveFileTo(int folder, const QString &name);

    // Leaves the folder with what it holds when it goes, unlocked, for a
    // later run to finish from.
    void keep() { m_kept = true; }
    // Removes the folder's entries and the folder, unless kept; true when the
    // folder went, and its parent's entry is then the caller's to sync. With
    // emptied, its handle goes there rather than being closed: closing the
    // last handle of a removed folder frees it on the drive, which a caller
    // may leave until later.
    bool removeFolder(Platform::Handle *emptied = nullptr);
    // The same, and the parent synced, so that a power cut does not bring it back.
    void remove();

    // The system's error number of the last failure, or NotTheFileCreated.
    int error() const { return m_error; }

    // Whether a name is one these folders have, locked or not yet locked.
    static bool isFolderName(const QByteArray &name, const QByteArray &prefix);

private:
    bool fail();

    QString m_path;
    QString m_fileName;
    int m_error = 0;
    Platform::Handle m_folder;
    Platform::Handle m_file;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    bool m_kept = false;
};
