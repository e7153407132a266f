// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConversionResult.h"
#include "platform/Handle.h"
#include "platform/Leftovers.h"
#include "platform/Platform.h"
#include "platform/PrivateFolder.h"
#include "platform/Rewrite.h"

#include <QFile>
#include <QList>
#include <QSemaphore>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// Where SoX writes instead of the chosen target, and how its checked result
// then becomes the target. SoX writes into a file in a private folder that no
// other user can reach, through a handle open since its creation; the result
// reaches the disk before it takes the target's place, and the target keeps
// what it is: its permissions, group, ACL and extended attributes; a symbolic
// link stays a link; and a file with other links, of another owner or in a
// folder where no new file can be made is written in place, one run at a
// time, from the result kept whole on the disk meanwhile, so that a rewrite
// cut short is finished by the next run. Nothing else is left behind.
// Not QSaveFile: SoX writes through an inherited handle, not a QIODevice; a
// linked target is written in place; the group and the folder's fsync are kept.
class StagedTarget {
public:
    // The input, as opened, is what a sweep for killed runs' folders leaves.
    explicit StagedTarget(QString target, Platform::FileStatus input = {});
    ~StagedTarget();
    StagedTarget(const StagedTarget &) = delete;
    StagedTarget &operator=(const StagedTarget &) = delete;

    // Checks the target, as Platform::resolvedPath gives it, and makes the
    // staging file; false, with fault(), when the target is refused or
    // nothing can be written.
    bool create(const QString &resolvedTarget);
    // Whether create() refused the target itself rather than failed.
    bool refused() const { return m_refused; }
    QString stagingPath() const { return m_staging.filePath(); }
    // The open staging file, and the name under which SoX, inheriting it,
    // writes into it: no name another user could change is ever opened.
    int sinkHandle() const { return m_staging.fileHandle(); }
    QString sinkPath() const { return Platform::handlePath(sinkHandle()); }
    QString targetPath() const { return m_target; }
    // Whether the target existed when the staging file was created.
    bool targetExisted() const { return m_targetExisted; }

    // Opens the staging file for reading as SoX left it, through the handle
    // it was written by, if its name still leads to that file.
    bool readStaged(QFile &file);

    // Whether the target's folder is still where it was; false, with
    // fault(), when it was moved or removed meanwhile.
    bool folderStillThere();

    // Where the target is renamed over, the work that puts the staging file
    // on the disk, with the target's group, attributes and permissions, to be
    // run at once on the thread that then calls replaceTarget(), while the
    // file is checked; nothing where it is written in place. It touches only
    // a handle of its own, and may outlast this.
    std::function<void()> flush();
    // Makes the staging file's contents the target's, durably; false, with
    // fault(), when it cannot: a fault of kind RewriteInterrupted leaves the
    // converted file whole in its place, any other the target as it was.
    // With emptied, the removed staging folder's handle is left there to be
    // closed.
    bool replaceTarget(Platform::Handle *emptied = nullptr);
    void discard();

    TargetFault fault() const { return m_fault; }
    // The interrupted rewrites that the sweep left, or removed unwritten; what
    // it finds after this is asked, the next run into the folder tells.
    QList<Platform::Leftover> leftovers() const;

private:
    bool createStaging(bool besideTarget);
    // The private folders that killed runs left beside ours: once per folder
    // in a run of the program, and again after a rewrite was cut short here
    // or something was found too late to be told; before every rewrite in
    // place. Begun on a pooled thread as SoX starts. A run that writes over a
    // file waits only until the interrupted rewrites, which a look at each
    // folder finds, are judged: an earlier rewrite of the target must be
    // finished before the target is written, and the sweep writes the file
    // this run holds without its lock. A run into a new file does not wait;
    // the removal of the rest goes on by itself, beside the outcome.
    void startSweep();
    void waitForSweep();
    // Whether the staging file's name still leads to the file created; false,
    // with fault(), when not.
    bool holdsStaged();
    bool openStaged(QFile &file);
    bool replaceByRename(Platform::Handle *emptied);
    bool writeInPlace(QFile &staged);
    // Records why it failed; false.
    bool fail(TargetFault::Kind kind, int error = 0, const QString &place = {},
              Platform::FileKind fileKind = Platform::FileKind::Missing);

    QString m_target;
    // The file the target leads to, its real folder and its name there.
    QString m_final;
    QString m_folder;
    QString m_name;
    Platform::Handle m_folderHandle;
    Platform::FileStatus m_folderSeen;
    // The target as it was seen before SoX ran, and held, locked, while it is
    // to be written in place.
    Platform::FileStatus m_seen;
    Platform::Handle m_claim;
    Platform::WriterLock m_writer;
    Platform::FileStatus m_input;
    QString m_stagingParent;
    PrivateFolder m_staging;
    TargetFault m_fault;
    // Shared with the sweep, which may outlast the run.
    struct Sweeping {
        enum class Stage { Queued, Judged, Ended };
        void reach(Stage stage);
        // Keeps a notice for the run's outcome; false once that was told.
        bool tell(const Platform::Leftover &leftover);
        std::mutex lock;
        std::condition_variable changed;
        Stage stage = Stage::Queued;
        QList<Platform::Leftover> leftovers;
        bool told = false;
        bool untold = false;
        // The target to be written in place, hashed once its earlier rewrite
        // is judged.
        Platform::Recovery::OldContents old;
    };
    std::shared_ptr<Sweeping> m_sweep;
    // The staging file's sync, begun by flush(), and how it ended.
    struct Flushing {
        Platform::Handle file;
        int error = 0;
        QSemaphore ended;
    };
    std::shared_ptr<Flushing> m_flush;
    bool m_refused = false;
    bool m_targetExisted = false;
    bool m_inPlace = false;
    bool m_besideTarget = true;
};
