// SPDX-License-Identifier: GPL-3.0-or-later
#include "TargetText.h"

#include "FileKindText.h"

#include <QDir>

#include <cerrno>

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// Both paths go into one arg() call, which fills all places in a single pass: a file named
// "%2.wav" is shown as it is, where chained calls would replace its "%2" with the next path. The
// sentences below with several values rely on the same.
QString TargetText::sameContents(const QString &target, const QString &input)
{
    return tr("The output file %1 holds exactly what the input file %2 holds, and may be the input "
              "itself seen through another drive; it was left as it was.")
        .arg(shown(target), shown(input));
}

// The kind's text stands right after "is", so it has to read as a noun with its article.
QString TargetText::notAFile(const QString &target, Platform::FileKind kind)
{
    return tr("%1 is %2, not a file that can hold a sound; choose another output file.")
        .arg(shown(target), fileKindText(kind));
}

// A NotWritable fault from StagedTarget::create() carries the error of the write check or of a
// failed claim on the file, so numbers other than the three told apart here fall through to the
// system's own text.
QString TargetText::notWritable(const QString &target, int error)
{
    if (error == EROFS)
        return tr("%1 is on a drive that is mounted read-only; it was left as it was.")
            .arg(shown(target));
    if (error == EACCES || error == EPERM)
        return tr("%1 is write-protected; it was left as it was.").arg(shown(target));
    return tr("%1 cannot be written: %2; it was left as it was.")
        .arg(shown(target), Platform::errorText(error));
}

// The folder need not be the target's: createStaging() also reports the cache folder where a
// result to be written in place would wait.
QString TargetText::cannotCreateIn(const QString &folder, int error)
{
    return tr("Cannot create a file in %1: %2").arg(shown(folder), Platform::errorText(error));
}

QString TargetText::nameNotHeld(const QString &target, int error)
{
    return tr("The drive of %1 cannot hold a file of that name (%2); choose another name.")
        .arg(shown(target), Platform::errorText(error));
}

QString TargetText::copyInMemory(const QString &target, const QString &copyFolder)
{
    return tr("%1 can only be written in place, and %2, where the converted file would wait "
              "meanwhile, is kept in memory only; it was left as it was.")
        .arg(shown(target), shown(copyFolder));
}

QString TargetText::folderMoved(const QString &folder)
{
    return tr("The folder %1 was moved or removed during the conversion; no file was written.")
        .arg(shown(folder));
}

// A clause without capital or full stop, to be set into another sentence.
QString TargetText::notTheFileCreated()
{
    return tr("it is no longer the file created for it");
}

QString TargetText::notWritten(const QString &target, bool existed, int error)
{
    // A full drive and a used-up quota get the same sentence.
    if (error == ENOSPC || error == EDQUOT)
        return tr("The converted file could not be written to %1: there is not enough room for the "
                  "converted file on that drive; %2.")
            .arg(shown(target), untouched(target, existed));
    return tr("The converted file could not be written to %1: %2; %3.")
        .arg(shown(target), Platform::errorText(error), untouched(target, existed));
}

QString TargetText::notNamed(const QString &target, bool existed, int error)
{
    return tr("The converted file could not be named %1: %2; %3.")
        .arg(shown(target), Platform::errorText(error), untouched(target, existed));
}

QString TargetText::replacedDuringRun(const QString &target)
{
    return tr("%1 was replaced by another file during the conversion; it was left as it was.")
        .arg(shown(target));
}

QString TargetText::beingWritten(const QString &target)
{
    return tr("%1 is being written by another conversion; convert again once it has finished.")
        .arg(shown(target));
}

// By this fault the rename has already happened, so this sentence cannot end with untouched() as
// notNamed() does.
QString TargetText::nameNotSynced(const QString &target, int error)
{
    return tr("The converted file was named %1, but the drive did not confirm that the change is "
              "on the disk: %2; a power cut could still undo it.")
        .arg(shown(target), Platform::errorText(error));
}

QString TargetText::resultNotKept(const QString &target, const QString &folder, int error)
{
    // Places are filled by number, not by position: the target goes to both %1, though %2 comes
    // first in the text.
    return tr("The converted file could not be kept in %2 while %1 is rewritten from it: %3; %1 "
              "was left as it was.")
        .arg(shown(target), shown(folder), Platform::errorText(error));
}

// The rewrite had already begun, so nothing here says the target was left as it was; kept is the
// path of the whole copy.
QString TargetText::rewriteInterrupted(const QString &target, int error, const QString &kept)
{
    return tr("The converted file could not be written to %1: %2; it is kept whole in %3, and the "
              "next conversion into that folder finishes %1 from it.")
        .arg(shown(target), Platform::errorText(error), shown(kept));
}

// Ends the sentences of notWritten() and notNamed(), which add the full stop. With existed false
// there was no earlier file to speak of, so the path is left out.
QString TargetText::untouched(const QString &target, bool existed)
{
    return existed ? tr("%1 was left as it was").arg(shown(target)) : tr("no file was written");
}
