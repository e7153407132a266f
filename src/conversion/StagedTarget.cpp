// SPDX-License-Identifier: GPL-3.0-or-later
#include "StagedTarget.h"

#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Beside the target, so that its result is renamed rather than copied; a
// leading dot keeps it out of the user's file listings.
const QString Prefix = QStringLiteral(".wavoria-");
const QString StagedName = QStringLiteral("sound.wav");
constexpr qint64 CopyChunk = 1 << 20;

// The file a path names past its symbolic links, also when the last one
// points to a file yet to be made.
QString resolved(const QString &path)
{
    QFileInfo file(path);
    for (int depth = 0; depth < 40 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.absoluteFilePath();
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
    m_final = resolved(m_target);
    m_folder = QFileInfo(m_final).absolutePath();
    const Platform::FileStatus target = Platform::fileStatus(m_final);
    m_targetExisted = target.exists;
    if (target.exists && !target.regular) {
        m_refused = true;
        m_error = tr("%1 is %2, not a file that can hold a sound; choose another output file.")
                      .arg(QDir::toNativeSeparators(m_target), target.kind);
        return false;
    }
    if (target.exists && !Platform::mayWrite(m_final)) {
        m_refused = true;
        m_error = tr("%1 is write-protected; it was left as it was.")
                      .arg(QDir::toNativeSeparators(m_target));
        return false;
    }
    const bool folderWritable = Platform::mayWrite(m_folder);
    if (!target.exists && !folderWritable) {
        m_error =
            tr("Cannot create a file in %1: %2")
                .arg(QDir::toNativeSeparators(m_folder),
                     QFileInfo::exists(m_folder) ? tr("Permission denied") : tr("No such folder"));
        return false;
    }
    const Platform::FileStatus folder = Platform::fileStatus(m_folder);
    if (!folder.exists) {
        m_error = tr("Cannot create a file in %1: %2")
                      .arg(QDir::toNativeSeparators(m_folder), tr("No such folder"));
        return false;
    }
    m_folderDevice = folder.device;
    m_folderInode = folder.inode;
    m_mode = target.mode;
    m_group = target.group;
    // Renaming a new file over these would cut the target off from its other
    // names, its owner or its folder's rules, so they are written into.
    m_inPlace = target.exists
                && (target.links > 1 || target.owner != Platform::userId() || !folderWritable);

    const QString stagingParent = folderWritable ? m_folder : QDir::tempPath();
    PrivateFolder::removeAbandoned(stagingParent, Prefix, StagedName);
    if (!m_staging.create(stagingParent, Prefix, StagedName)) {
        m_error = m_staging.errorString();
        return false;
    }
    return true;
}

QString StagedTarget::sinkPath() const
{
    return Platform::handlePath(sinkHandle());
}

bool StagedTarget::openStaged(QFile &file)
{
    if (m_staging.openFile(file))
        return true;
    m_error = m_staging.errorString();
    return false;
}

bool StagedTarget::folderStillThere()
{
    const Platform::FileStatus folder = Platform::fileStatus(m_folder);
    if (folder.exists && folder.device == m_folderDevice && folder.inode == m_folderInode)
        return true;
    m_error = tr("The folder %1 was moved or removed during the conversion; no file was written.")
                  .arg(QDir::toNativeSeparators(m_folder));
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
    // What QSaveFile does, from the file SoX wrote: the target's permissions
    // and group, the contents on the disk before the rename, and the new name
    // on the disk after it.
    const int fd = staged.handle();
    Platform::setMode(fd, m_targetExisted ? m_mode : Platform::newFileMode());
    if (m_targetExisted)
        Platform::setGroup(fd, m_group);
    if (!Platform::syncFile(fd)) {
        m_error = tr("The converted file could not be written to %1: %2")
                      .arg(QDir::toNativeSeparators(m_target), Platform::lastErrorText());
        return false;
    }
    if (!m_staging.moveFileTo(m_final)) {
        m_error = tr("The converted file could not be named %1: %2")
                      .arg(QDir::toNativeSeparators(m_target), m_staging.errorString());
        return false;
    }
    Platform::syncDirectory(m_folder);
    return true;
}

bool StagedTarget::writeInPlace(QFile &staged)
{
    QFile target(m_final);
    if (!target.open(QIODevice::WriteOnly | QIODevice::ExistingOnly)) {
        m_error = tr("The converted file could not be written to %1: %2")
                      .arg(QDir::toNativeSeparators(m_target), target.errorString());
        return false;
    }
    while (!staged.atEnd()) {
        const QByteArray chunk = staged.read(CopyChunk);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size())
            break;
    }
    if (!staged.atEnd() || !target.flush() || !Platform::syncFile(target.handle())) {
        m_error = tr("The converted file could not be written to %1: %2")
                      .arg(QDir::toNativeSeparators(m_target), target.errorString());
        return false;
    }
    return true;
}

void StagedTarget::discard()
{
    m_staging.remove();
}
