// SPDX-License-Identifier: GPL-3.0-or-later
#include "StagedTarget.h"

#include "ConversionLog.h"
#include "platform/Leftovers.h"
#include "platform/Recovery.h"
#include "platform/Rewrite.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

#include <cerrno>
#include <utility>

namespace {

// Beside the target, so that its result is renamed rather than copied; a
// leading dot keeps it out of the user's file listings.
const QString Prefix = QStringLiteral(".wavoria-");
const QString StagedName = QStringLiteral("sound.wav");

// What a replace carries on without.
void logIfDropped(bool done, const char *what)
{
    if (!done)
        qCInfo(lcConversion, "%s could not be kept: %s", what,
               qPrintable(Platform::lastErrorText()));
}

// What QSaveFile does, from the file SoX wrote: the target's group before its
// mode, as a new group clears the set-group-ID bit; its ACL and other
// attributes, then the mode, which sets the ACL's mask; then the contents on
// the disk. 0, or why the contents are not.
int putOnDisk(int file, bool targetExisted, const QString &target, const Platform::FileStatus &seen)
{
    if (targetExisted) {
        logIfDropped(Platform::setGroup(file, seen.group), "the group");
        logIfDropped(Platform::copyAttributes(target, file), "the extended attributes");
        logIfDropped(Platform::setMode(file, seen.mode), "the permissions");
    }
    return Platform::syncFile(file) ? 0 : Platform::lastError();
}

} // namespace

StagedTarget::StagedTarget(QString target, Platform::FileStatus input)
    : m_target(std::move(target))
    , m_input(input)
{
}

StagedTarget::~StagedTarget()
{
    discard();
}

bool StagedTarget::create(const QString &resolvedTarget)
{
    m_final = resolvedTarget;
    m_folder = QFileInfo(m_final).path();
    m_name = QFileInfo(m_final).fileName();
    m_seen = Platform::fileStatus(m_final);
    m_targetExisted = m_seen.exists();
    if (m_seen.exists() && m_seen.kind != Platform::FileKind::Regular) {
        m_refused = true;
        return fail(TargetFault::Kind::NotAFile, 0, {}, m_seen.kind);
    }
    if (const int access = m_seen.exists() ? Platform::writeAccess(m_final) : 0) {
        m_refused = true;
        return fail(TargetFault::Kind::NotWritable, access);
    }
    m_folderHandle = Platform::openFolder(m_folder);
    // Why it failed, before another call can overwrite it.
    if (!m_folderHandle.isValid()) {
        const int error = Platform::lastError();
        return fail(error == ENOENT ? TargetFault::Kind::NoFolder
                                    : TargetFault::Kind::CannotCreateIn,
                    error, m_folder);
    }
    m_folderSeen = Platform::fileStatus(m_folderHandle.get());
    const int folderAccess = Platform::writeAccess(m_folder);
    if (!m_seen.exists() && folderAccess != 0)
        return fail(TargetFault::Kind::CannotCreateIn, folderAccess, m_folder);
    // Renaming a new file over these would cut the target off from its other
    // names, its owner or its folder's rules, so they are written into.
    m_inPlace = m_seen.exists()
                && (m_seen.links > 1 || m_seen.owner != Platform::userId() || folderAccess != 0);
    if (m_inPlace) {
        m_claim = Platform::claim(m_folderHandle.get(), m_name, m_writer);
        if (!m_claim.isValid()) {
            m_refused = true;
            const int error = Platform::lastError();
            return fail(error == EWOULDBLOCK ? TargetFault::Kind::BeingWritten
                                             : TargetFault::Kind::NotWritable,
                        error);
        }
    }
    if (!createStaging(folderAccess == 0))
        return false;
    startSweep();
    return true;
}

bool StagedTarget::createStaging(bool besideTarget)
{
    // Where the target's folder takes no new file, the result waits in the
    // user's cache, which a power cut does not empty.
    QString parent = m_folder;
    if (!besideTarget) {
        parent = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                 + QStringLiteral("/wavoria");
        if (!QDir().mkpath(parent))
            return fail(TargetFault::Kind::CannotCreateIn, Platform::lastError(), parent);
        if (Platform::inMemory(parent) && !Platform::inMemory(m_folder)) {
            m_refused = true;
            return fail(TargetFault::Kind::CopyInMemory, 0, parent);
        }
    }
    m_besideTarget = besideTarget;
    m_stagingParent = parent;
    if (!m_staging.create(parent, Prefix, StagedName))
        return fail(TargetFault::Kind::CannotCreateIn, m_staging.error(), parent);
    // Made under the target's name where it will be renamed to, a name its
    // drive cannot hold fails now rather than after the whole run.
    if (!besideTarget || m_targetExisted)
        return true;
    const int naming = m_staging.tryName(m_name);
    if (naming == EINVAL || naming == ENAMETOOLONG || naming == EILSEQ) {
        m_refused = true;
        return fail(TargetFault::Kind::NameNotHeld, naming);
    }
    if (naming != 0)
        return fail(TargetFault::Kind::CannotCreateIn, naming, m_folder);
    return true;
}

void StagedTarget::Sweeping::reach(Stage reached)
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        stage = reached;
    }
    changed.notify_all();
}

bool StagedTarget::Sweeping::tell(const Platform::Leftover &leftover)
{
    const std::lock_guard<std::mutex> hold(lock);
    if (told) {
        untold = true;
        return false;
    }
    leftovers.append(leftover);
    return true;
}

void StagedTarget::startSweep()
{
    using Stage = Sweeping::Stage;
    const auto job = std::make_shared<Sweeping>();
    const bool inPlace = m_inPlace;
    const int claimed = m_claim.get();
    // What the target holds before it is rewritten, read while SoX runs, once
    // an earlier rewrite of it is finished.
    const auto judged = [job, inPlace, claimed] {
        Platform::Recovery::OldContents old;
        if (inPlace)
            old = Platform::Recovery::hashPages(claimed);
        {
            const std::lock_guard<std::mutex> hold(job->lock);
            job->old = std::move(old);
        }
        job->reach(Stage::Judged);
    };
    Platform::Sweep sweep{Prefix,
                          StagedName,
                          m_input,
                          m_inPlace ? m_seen : Platform::FileStatus(),
                          m_staging.name(),
                          [job](const Platform::Leftover &leftover) { return job->tell(leftover); },
                          judged};
    m_sweep = job;
    // Qt's shared pool: not the replace's one thread, which waits for this,
    // and one beside a long sweep for the next run's; the application waits
    // for it as it ends, so that the program's end cuts no sweep short.
    QThreadPool::globalInstance()->start(
        [job, parent = m_stagingParent, sweep = std::move(sweep), inPlace, judged] {
            // A rewrite left unfinished for this very file must be finished
            // before this one, or a later sweep would finish it over this
            // one's result.
            if (inPlace)
                Platform::removeAbandoned(parent, sweep);
            else
                Platform::removeAbandonedOnce(parent, sweep);
            bool pending = false;
            bool untold = false;
            {
                const std::lock_guard<std::mutex> hold(job->lock);
                pending = job->stage == Stage::Queued;
                untold = job->untold;
            }
            // A folder swept before in this run of the program judges nothing.
            if (pending)
                judged();
            // What it found once the run had told its outcome, the next run tells.
            if (untold)
                Platform::sweepAgain(parent);
            job->reach(Stage::Ended);
        });
}

void StagedTarget::waitForSweep()
{
    if (!m_sweep)
        return;
    std::unique_lock<std::mutex> hold(m_sweep->lock);
    m_sweep->changed.wait(hold, [this] { return m_sweep->stage != Sweeping::Stage::Queued; });
}

QList<Platform::Leftover> StagedTarget::leftovers() const
{
    if (!m_sweep)
        return {};
    const std::lock_guard<std::mutex> hold(m_sweep->lock);
    m_sweep->told = true;
    return m_sweep->leftovers;
}

bool StagedTarget::holdsStaged()
{
    if (m_staging.holdsFile())
        return true;
    if (m_staging.error() == PrivateFolder::NotTheFileCreated)
        return fail(TargetFault::Kind::NotTheFileCreated);
    return fail(TargetFault::Kind::NotWritten, m_staging.error());
}

bool StagedTarget::readStaged(QFile &file)
{
    if (!holdsStaged())
        return false;
    // Not opened again: the handle SoX wrote through is that file.
    if (!file.open(sinkHandle(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return fail(TargetFault::Kind::NotWritten, EBADF);
    return true;
}

bool StagedTarget::openStaged(QFile &file)
{
    if (m_staging.openFile(file))
        return true;
    if (m_staging.error() == PrivateFolder::NotTheFileCreated)
        return fail(TargetFault::Kind::NotTheFileCreated);
    return fail(TargetFault::Kind::NotWritten, m_staging.error());
}

bool StagedTarget::folderStillThere()
{
    const Platform::FileStatus folder = Platform::fileStatus(m_folder);
    if (folder.exists() && folder.device == m_folderSeen.device
        && folder.inode == m_folderSeen.inode)
        return true;
    return fail(TargetFault::Kind::FolderMoved, 0, m_folder);
}

std::function<void()> StagedTarget::flush()
{
    if (m_inPlace || m_flush)
        return {};
    Platform::Handle file = Platform::duplicate(sinkHandle());
    if (!file.isValid())
        return {};
    m_flush = std::make_shared<Flushing>();
    m_flush->file = std::move(file);
    return [flush = m_flush, existed = m_targetExisted, target = m_final, seen = m_seen] {
        flush->error = putOnDisk(flush->file.get(), existed, target, seen);
        flush->file.reset();
        flush->ended.release();
    };
}

bool StagedTarget::replaceTarget(Platform::Handle *emptied)
{
    if (!folderStillThere())
        return false;
    // An interrupted rewrite of the file written over is finished first; a
    // new file has none, and the rest of the folder does not hold it back.
    if (m_inPlace || m_targetExisted)
        waitForSweep();
    QFile staged;
    const bool replaced = m_inPlace ? openStaged(staged) && writeInPlace(staged)
                                    : holdsStaged() && replaceByRename(emptied);
    if (replaced)
        discard();
    return replaced;
}

bool StagedTarget::replaceByRename(Platform::Handle *emptied)
{
    // The contents on the disk before the rename, and the new name on the
    // disk after it, with the staging folder's removal in the same sync.
    int error = 0;
    if (m_flush) {
        m_flush->ended.acquire();
        error = m_flush->error;
    } else {
        error = putOnDisk(sinkHandle(), m_targetExisted, m_final, m_seen);
    }
    if (error != 0)
        return fail(TargetFault::Kind::NotWritten, error);
    if (!m_staging.moveFileTo(m_folderHandle.get(), m_name))
        return fail(TargetFault::Kind::NotNamed, m_staging.error());
    m_staging.removeFolder(emptied);
    if (!Platform::syncFile(m_folderHandle.get()))
        return fail(TargetFault::Kind::NameNotSynced, Platform::lastError());
    return true;
}

bool StagedTarget::writeInPlace(QFile &staged)
{
    const Platform::Rewrite rewrite = Platform::rewriteInPlace(
        m_folderHandle.get(), m_name, m_final, m_seen, staged.handle(), m_staging, m_sweep->old);
    switch (rewrite.result) {
    case Platform::Rewrite::Result::Written:
        return true;
    case Platform::Rewrite::Result::Replaced:
        return fail(TargetFault::Kind::ReplacedDuringRun);
    case Platform::Rewrite::Result::NotKept:
        // Beside the target, a full drive is the target's own.
        if (m_besideTarget)
            return fail(TargetFault::Kind::NotWritten, rewrite.error);
        return fail(TargetFault::Kind::ResultNotKept, rewrite.error, m_staging.currentPath());
    case Platform::Rewrite::Result::NotWritten:
        return fail(TargetFault::Kind::NotWritten, rewrite.error);
    case Platform::Rewrite::Result::Interrupted:
        // The next Convert into that folder in this run sweeps it again.
        Platform::sweepAgain(m_stagingParent);
        return fail(TargetFault::Kind::RewriteInterrupted, rewrite.error,
                    m_staging.currentPath() + QLatin1Char('/') + Platform::Recovery::ContentsName);
    }
    return false;
}

bool StagedTarget::fail(TargetFault::Kind kind, int error, const QString &place,
                        Platform::FileKind fileKind)
{
    m_fault = {kind, error, fileKind, place};
    return false;
}

void StagedTarget::discard()
{
    // The sweep writes a file this run holds without its lock.
    if (m_inPlace)
        waitForSweep();
    m_staging.remove();
    m_claim.reset();
    m_writer.release();
}
