// SPDX-License-Identifier: GPL-3.0-or-later
#include "Rewrite.h"

#include "Handle.h"
#include "Platform.h"
#include "PrivateFolder.h"

#include <cerrno>

namespace Platform {

Rewrite rewriteInPlace(int folder, const QString &name, quint64 device, quint64 inode, int from,
                       PrivateFolder &keeper)
{
    const Handle target = openExisting(folder, name);
    const int opening = lastError();
    const FileStatus now = fileStatus(target.get());
    if (!target.isValid() && opening != ELOOP)
        return {Rewrite::Result::NotWritten, opening};
    if (now.kind != FileKind::Regular || now.device != device || now.inode != inode)
        return {Rewrite::Result::Replaced, 0};
    if (!keeper.keepCopy(target.get()))
        return {Rewrite::Result::NoCopy, keeper.error()};
    if (!reserve(target.get(), fileStatus(from).size)) {
        const int error = lastError();
        keeper.dropCopy();
        return {Rewrite::Result::NotWritten, error};
    }
    if (!overwrite(target.get(), from)) {
        const int error = lastError();
        if (!overwrite(target.get(), keeper.copyHandle()))
            return {Rewrite::Result::CopyKept, error};
        keeper.dropCopy();
        return {Rewrite::Result::NotWritten, error};
    }
    keeper.dropCopy();
    return {};
}

} // namespace Platform
