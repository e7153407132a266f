// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileKindText.h"

#include <QCoreApplication>

// Gives a file kind as a translated phrase with its article, ready to stand inside a sentence.
// Translations are looked up under the context "FileKind", so changing that string loses them. Any
// kind without a case is called a device.
QString fileKindText(Platform::FileKind kind)
{
    switch (kind) {
    case Platform::FileKind::Folder:
        return QCoreApplication::translate("FileKind", "a folder");
    case Platform::FileKind::NamedPipe:
        return QCoreApplication::translate("FileKind", "a named pipe");
    case Platform::FileKind::Socket:
        return QCoreApplication::translate("FileKind", "a socket");
    case Platform::FileKind::SymbolicLink:
        return QCoreApplication::translate("FileKind",
                                           "a symbolic link that leads round in a circle");
    default:
        return QCoreApplication::translate("FileKind", "a device");
    }
}
