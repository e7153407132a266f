// SPDX-License-Identifier: GPL-3.0-or-later
#include "StagedTarget.h"

#include "ConversionLog.h"
#include "TargetText.h"
#include "platform/Rewrite.h"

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
    if (target.exists() && target.kind != Platform::FileKind::Regular) {
        m_refused = true;
        m_error = TargetText::notAFile(m_target, target.kind);
        return false;
    }
    if (const int access = target.exists() ? Platform::writeAccess(m_final) : 0) {
        m_refused = true;
        m_error = TargetText::notWritable(m_target, access);
        return false;
    }
    m_folderHandle = Platform::openFolder(m_folder);
    const Platform::FileStatus folder = Platform::fileStatus(m_folderHandle.get());
    if (!m_folderHandle.isValid()) {
        m_error = TargetText::cannotCreateIn(m_folder, Platform::lastError());
        return false;
    }
    const int folderAccess = Platform::writeAccess(m_folder);
    if (!target.exists() && folderAccess != 0) {
        m_error = TargetText::cannotCreateIn(m_folder, folderAccess);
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
    return createStaging(folderAccess == 0);
}

bool StagedTarget::createStaging(bool besideTarget)
{
    // Where the target's folder takes no new file, the result and the old
    // contents wait in the user's cache, which a power cut does not empty.
    QString parent = m_folder;
    if (!besideTarget) {
        parent = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                 + QStringLiteral("/wavoria");
        if (!QDir().mkpath(parent)) {
            m_error = TargetText::cannotCreateIn(parent, Platform::lastError());
            return false;
        }
        if (Platform::inMemory(parent) && !Platform::inMemory(m_folder)) {
            m_refused = true;
            m_error = TargetText::copyInMemory(m_target, parent);
            return false;
        }
    }
    m_copyBesideTarget = besideTarget;
    PrivateFolder::removeAbandoned(parent, Prefix, StagedName);
    if (!m_staging.create(parent, Prefix, StagedName, CopyName)) {
        m_error = TargetText::cannotCreateIn(parent, m_staging.error());
        return false;
    }
    // Made under the target's name where it will be renamed to, a name its
    // drive cannot hold fails now rather than after the whole run.
    if (!besideTarget || m_targetExisted)
        return true;
    const int naming = m_staging.tryName(m_name);
    if (naming == EINVAL || naming == ENAMETOOLONG || naming == EILSEQ) {
        m_refused = true;
        m_error = TargetText::nameNotHeld(m_target, naming);
    } else if (naming != 0) {
        m_error = TargetText::cannotCreateIn(m_folder, naming);
    }
    return naming == 0;
}

bool StagedTarget::openStaged(QFile &file)
{
    if (m_staging.openFile(file))
        return true;
    m_error = m_staging.error() == PrivateFolder::NotTheFileCreated
                  ? TargetText::notTheFileCreated()
                  : Platform::errorText(m_staging.error());
    return false;
}

bool StagedTarget::folderStillThere()
{
    const Platform::FileStatus folder = Platform::fileStatus(m_folder);
    if (folder.exists() && folder.device == m_folderDevice && folder.inode == m_folderInode)
        return true;
    m_error = TargetText::folderMoved(m_folder);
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
        m_error = TargetText::notWritten(m_target, m_targetExisted, Platform::lastError());
        return false;
    }
    if (!m_staging.moveFileTo(m_folderHandle.get(), m_name)) {
        m_error = TargetText::notNamed(m_target, m_targetExisted, m_staging.error());
        return false;
    }
    logIfDropped(Platform::syncFile(m_folderHandle.get()), "the folder's new entry on the disk");
    return true;
}

bool StagedTarget::writeInPlace(QFile &staged)
{
    const Platform::Rewrite rewrite = Platform::rewriteInPlace(
        m_folderHandle.get(), m_name, m_device, m_inode, staged.handle(), m_staging);
    switch (rewrite.result) {
    case Platform::Rewrite::Result::Written:
        return true;
    case Platform::Rewrite::Result::Replaced:
        m_error = TargetText::replacedDuringRun(m_target);
        break;
    case Platform::Rewrite::Result::NoCopy:
        // Beside the target, a full drive is the target's own.
        m_error = m_copyBesideTarget
                      ? TargetText::notWritten(m_target, true, rewrite.error)
                      : TargetText::copyNotMade(m_target, m_staging.currentPath(), rewrite.error);
        break;
    case Platform::Rewrite::Result::NotWritten:
        m_error = TargetText::notWritten(m_target, true, rewrite.error);
        break;
    case Platform::Rewrite::Result::CopyKept:
        m_error = TargetText::copyKept(m_target, rewrite.error, m_staging.copyPath());
        break;
    }
    return false;
}

void StagedTarget::discard()
{
    m_staging.remove();
}
