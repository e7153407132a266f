// SPDX-License-Identifier: GPL-3.0-or-later
#include "StagedTarget.h"

#include "ConversionLog.h"
#include "FileKindText.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

namespace {

// Beside the target, so that its result is renamed rather than copied; a
// leading dot keeps it out of the user's file listings.
const QString Prefix = QStringLiteral(".wavoria-");
const QString StagedName = QStringLiteral("sound.wav");
// The old contents of a target written in place, until the new ones are on the disk.
const QString CopyName = QStringLiteral("previous.wav");

bool noRoom(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// What a replace carries on without.
void logIfDropped(bool done, const char *what)
{
    if (!done)
        qCInfo(lcConversion, "%s could not be kept: %s", what,
               qPrintable(Platform::lastErrorText()));
}

} // namespace

StagedTarget::StagedTarget(QString target)
    : m_target(std::move(target))
{
}

StagedTarget::~StagedTarget()
{
    discard();
}

bool StagedTarget::create()
{
    m_final = Platform::resolvedPath(m_target);
    m_folder = QFileInfo(m_final).path();
    m_name = QFileInfo(m_final).fileName();
    const Platform::FileStatus target = Platform::fileStatus(m_final);
    m_targetExisted = target.exists();
    if (!checkTarget(target))
        return false;
    m_folderHandle = Platform::openFolder(m_folder);
    const Platform::FileStatus folder = Platform::fileStatus(m_folderHandle.get());
    if (!m_folderHandle.isValid()) {
        m_error = cannotCreateIn(m_folder, Platform::lastError());
        return false;
    }
    const int folderAccess = Platform::writeAccess(m_folder);
    if (!target.exists() && folderAccess != 0) {
        m_error = cannotCreateIn(m_folder, folderAccess);
        return false;
    }
    m_folderDevice = folder.device;
    m_folderInode = folder.inode;
    m_device = target.device;
    m_inode = target.inode;
    m_mode = target.mode;
    m_group = target.group;
    // Renaming a new file over these would cut the target off from its other
    // names, its owner or its folder's rules, so they are written into.
    m_inPlace = target.exists()
                && (target.links > 1 || target.owner != Platform::userId() || folderAccess != 0);
    return createStaging(folderAccess);
}

bool StagedTarget::checkTarget(const Platform::FileStatus &target)
{
    if (!target.exists())
        return true;
    m_refused = true;
    if (target.kind != Platform::FileKind::Regular) {
        m_error = tr("%1 is %2, not a file that can hold a sound; choose another output file.")
                      .arg(shown(m_target), fileKindText(target.kind));
        return false;
    }
    const int access = Platform::writeAccess(m_final);
    if (access == EROFS)
        m_error = tr("%1 is on a drive that is mounted read-only; it was left as it was.")
                      .arg(shown(m_target));
    else if (access == EACCES || access == EPERM)
        m_error = tr("%1 is write-protected; it was left as it was.").arg(shown(m_target));
    else if (access != 0)
        m_error = tr("%1 cannot be written: %2; it was left as it was.")
                      .arg(shown(m_target), Platform::errorText(access));
    m_refused = access != 0;
    return access == 0;
}

bool StagedTarget::createStaging(int folderAccess)
{
    // Where the target's folder takes no new file, the result and the old
    // contents wait in the user's cache, which a power cut does not empty.
    QString parent = m_folder;
    if (folderAccess != 0) {
        parent = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                 + QStringLiteral("/wavoria");
        if (!QDir().mkpath(parent)) {
            m_error = cannotCreateIn(parent, EACCES);
            return false;
        }
        if (Platform::inMemory(parent) && !Platform::inMemory(m_folder)) {
            m_refused = true;
            m_error = tr("%1 can only be written in place, and %2, where its old contents would "
                         "wait meanwhile, is kept in memory only; it was left as it was.")
                          .arg(shown(m_target), shown(parent));
            return false;
        }
    }
    PrivateFolder::removeAbandoned(parent, Prefix, StagedName);
    if (!m_staging.create(parent, Prefix, StagedName, CopyName)) {
        m_error = cannotCreateIn(parent, m_staging.error());
        return false;
    }
    // Made under the target's name where it will be renamed to, a name its
    // drive cannot hold fails now rather than after the whole run.
    if (folderAccess != 0 || m_targetExisted)
        return true;
    const int naming = m_staging.tryName(m_name);
    if (naming == EINVAL || naming == ENAMETOOLONG || naming == EILSEQ) {
        m_refused = true;
        m_error = tr("The drive of %1 cannot hold a file of that name (%2); choose another name.")
                      .arg(shown(m_target), Platform::errorText(naming));
    } else if (naming != 0) {
        m_error = cannotCreateIn(m_folder, naming);
    }
    return naming == 0;
}

QString StagedTarget::sinkPath() const
{
    return Platform::handlePath(sinkHandle());
}

bool StagedTarget::openStaged(QFile &file)
{
    if (m_staging.openFile(file))
        return true;
    m_error = m_staging.error() == PrivateFolder::NotTheFileCreated
                  ? tr("it is no longer the file created for it")
                  : Platform::errorText(m_staging.error());
    return false;
}

bool StagedTarget::folderStillThere()
{
    const Platform::FileStatus folder = Platform::fileStatus(m_folder);
    if (folder.exists() && folder.device == m_folderDevice && folder.inode == m_folderInode)
        return true;
    m_error = tr("The folder %1 was moved or removed during the conversion; no file was written.")
                  .arg(shown(m_folder));
    return false;
}

bool StagedTarget::replaceTarget()
{
    if (!folderStillThere())
        return false;
    QFile staged;
    if (!openStaged(staged))
        return false;
    const bool replaced = m_inPlace ? writeInPlace(staged) : replaceByRename(staged);
    if (replaced)
        discard();
    return replaced;
}

bool StagedTarget::replaceByRename(QFile &staged)
{
    // What QSaveFile does, from the file SoX wrote: the target's group before
    // its mode, as a new group clears the set-group-ID bit; its ACL and other
    // attributes, then the mode, which sets the ACL's mask; the contents on
    // the disk before the rename, and the new name on the disk after it.
    const int fd = staged.handle();
    if (m_targetExisted) {
        logIfDropped(Platform::setGroup(fd, m_group), "the group");
        logIfDropped(Platform::copyAttributes(m_final, fd), "the extended attributes");
        logIfDropped(Platform::setMode(fd, m_mode), "the permissions");
    }
    if (!Platform::syncFile(fd)) {
        m_error = notWritten(Platform::lastError());
        return false;
    }
    if (!m_staging.moveFileTo(m_folderHandle.get(), m_name)) {
        m_error =
            tr("The converted file could not be named %1: %2; %3.")
                .arg(shown(m_target), Platform::errorText(m_staging.error()),
                     m_targetExisted ? tr("it was left as it was") : tr("no file was written"));
        return false;
    }
    logIfDropped(Platform::syncFile(m_folderHandle.get()), "the folder's new entry on the disk");
    return true;
}

bool StagedTarget::writeInPlace(QFile &staged)
{
    // The file by its folder's handle, not by a name: the one seen before SoX
    // ran, or none.
    const Platform::Handle target = Platform::openExisting(m_folderHandle.get(), m_name);
    const int opening = Platform::lastError();
    const Platform::FileStatus now = Platform::fileStatus(target.get());
    if (!target.isValid() && opening != ELOOP) {
        m_error = notWritten(opening);
        return false;
    }
    if (now.kind != Platform::FileKind::Regular || now.device != m_device || now.inode != m_inode) {
        m_error =
            tr("%1 was replaced by another file during the conversion; it was left as it was.")
                .arg(shown(m_target));
        return false;
    }
    // The old contents on the disk first, then room for the new ones, so that
    // a full drive fails before the target is touched.
    if (!m_staging.keepCopy(target.get())) {
        m_error = notWritten(m_staging.error());
        return false;
    }
    if (!Platform::reserve(target.get(), staged.size())) {
        m_error = notWritten(Platform::lastError());
        m_staging.dropCopy();
        return false;
    }
    if (!Platform::overwrite(target.get(), staged.handle())) {
        const int error = Platform::lastError();
        if (!Platform::overwrite(target.get(), m_staging.copyHandle())) {
            m_error =
                tr("The converted file could not be written to %1: %2; its old contents "
                   "are kept in %3.")
                    .arg(shown(m_target), Platform::errorText(error), shown(m_staging.copyPath()));
            return false;
        }
        m_staging.dropCopy();
        m_error = notWritten(error);
        return false;
    }
    m_staging.dropCopy();
    return true;
}

QString StagedTarget::cannotCreateIn(const QString &folder, int error) const
{
    return tr("Cannot create a file in %1: %2").arg(shown(folder), Platform::errorText(error));
}

QString StagedTarget::notWritten(int error) const
{
    const QString untouched = m_targetExisted ? tr("%1 was left as it was").arg(shown(m_target))
                                              : tr("no file was written");
    if (noRoom(error))
        return tr("The converted file could not be written to %1: there is not enough room for the "
                  "converted file on that drive; %2.")
            .arg(shown(m_target), untouched);
    return tr("The converted file could not be written to %1: %2; %3.")
        .arg(shown(m_target), Platform::errorText(error), untouched);
}

void StagedTarget::discard()
{
    m_staging.remove();
}
