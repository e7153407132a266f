// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QFile;

// A new folder that only the user may enter, made beside other files: no
// other user can put, swap or link anything in it. It stays locked while its
// process lives, so a later run can tell one whose process has gone from one
// still at work. It is removed, with its one file, when it goes.
class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    // Makes "<parent>/<prefix>XXXXXX" with an empty file of the given name in
    // it; false, with errorString(), when it cannot.
    bool create(const QString &parent, const QString &prefix, const QString &fileName);
    bool isValid() const { return m_fd >= 0; }
    QString filePath() const { return m_path + QLatin1Char('/') + m_fileName; }
    // The file, open for writing since its creation: written through it, it
    // is that file whatever names are changed meanwhile. Closed on exec.
    int fileHandle() const { return m_fileFd; }
    // Where the folder is now, also after it was moved; empty once it is gone.
    QString currentPath() const;

    // Opens the file for reading if it is still the one created; false, with
    // errorString(), when it is not.
    bool openFile(QFile &file);
    // Gives the file another name, outside the folder; false, with
    // errorString(), when it cannot.
    bool moveFileTo(const QString &path);
    void remove();

    QString errorString() const { return m_error; }

    // Removes the folders of this kind in parent whose process has gone, and
    // nothing else.
    static void removeAbandoned(const QString &parent, const QString &prefix,
                                const QString &fileName);

private:
    QString m_path;
    QString m_fileName;
    QString m_error;
    int m_fd = -1;
    int m_fileFd = -1;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
