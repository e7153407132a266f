// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ending.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>

namespace {

using Outcome = ConversionResult::Outcome;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QString Ending::sentence(const ConversionResult &result)
{
    QString said;
    switch (result.outcome) {
    case Outcome::Converted:
        // Which file, at which rate and how long: a glance tells that it is
        // the sound the user meant.
        said = tr("Converted: %1, %2 kHz, %3")
                   .arg(QFileInfo(result.output).fileName())
                   .arg(result.rate / 1000)
                   .arg(length(result.frames, result.rate));
        break;
    case Outcome::ConvertedWithWarnings:
        said = tr("Converted, but %1.").arg(warnings(result));
        break;
    default:
        said = tr("%1; %2.").arg(cause(result), fate(result));
        if (const QString todo = advice(result); !todo.isEmpty())
            said += QLatin1Char(' ') + todo;
        break;
    }
    const QString earlier = leftovers(result);
    return earlier.isEmpty() ? said : said + QLatin1Char(' ') + earlier;
}

QString Ending::leftovers(const ConversionResult &result)
{
    using Kind = Platform::Leftover::Kind;
    QStringList said;
    for (const Platform::Leftover &left : result.leftovers) {
        const QString target = shown(left.target);
        const QString contents = shown(left.contents);
        switch (left.kind) {
        case Kind::Removed:
            said << tr("An earlier conversion into %1 was cut short before it changed the file, "
                       "which still holds its old sound, so that conversion's file was removed.")
                        .arg(target);
            break;
        case Kind::Waits:
            said << tr("An earlier conversion into %1 was cut short, and the file has since been "
                       "changed, moved or replaced, so it was left as it is; that conversion's "
                       "whole file waits in %2.")
                        .arg(target, contents);
            break;
        case Kind::Input:
            said << tr("An earlier conversion into %1, the input, was cut short; it was not "
                       "finished, as an input is only ever read, and that conversion's whole "
                       "file waits in %2.")
                        .arg(target, contents);
            break;
        }
    }
    return said.join(QLatin1Char(' '));
}

QString Ending::length(quint64 frames, int rate)
{
    const QLocale locale;
    const auto perSecond = quint64(qMax(rate, 1));
    const quint64 tenths = (frames * 10 + perSecond / 2) / perSecond;
    if (tenths < 600)
        return tr("%1 s").arg(locale.toString(double(tenths) / 10, 'f', 1));
    const quint64 seconds = (frames + perSecond / 2) / perSecond;
    const QString secondsShown =
        (seconds % 60 < 10 ? locale.zeroDigit() : QString()) + locale.toString(seconds % 60);
    return tr("%1:%2 min").arg(locale.toString(seconds / 60), secondsShown);
}

QString Ending::cause(const ConversionResult &result)
{
    switch (result.outcome) {
    case Outcome::Converted:
    case Outcome::ConvertedWithWarnings:
        break;
    case Outcome::NoInputChosen:
        return tr("No input file has been chosen");
    case Outcome::NoOutputChosen:
        return tr("No output file has been chosen");
    case Outcome::OutputIsInput:
        if (result.sameContents)
            return tr("The output file %1 holds exactly what the input file %2 holds, and may be "
                      "the input itself seen through another drive")
                .arg(shown(result.output), shown(result.input));
        return tr("The output file is the input file %1").arg(shown(result.input));
    case Outcome::InputRefused:
        return inputRefused(result);
    case Outcome::SoxNotFound: {
        const QString places = result.startDirectory.isEmpty()
                                   ? tr("along PATH (%1)").arg(result.searchPath)
                                   : tr("in %1 or along PATH (%2)")
                                         .arg(shown(result.startDirectory), result.searchPath);
        return tr("SoX was not found: there is no executable sox %1").arg(places);
    }
    case Outcome::TargetRefused:
    case Outcome::OutputNotCreated:
    case Outcome::NotReplaced:
        return targetFault(result.output, result.targetFault);
    case Outcome::FailedToStart:
        return tr("SoX could not be started: %1").arg(result.startError);
    case Outcome::Crashed:
        return tr("SoX crashed or was killed");
    case Outcome::Stopped:
        return tr("SoX was stopped");
    case Outcome::Aborted:
        return tr("SoX was stopped from outside the program (it said \"Aborted.\")");
    case Outcome::Failed:
        return soxFailure(result);
    case Outcome::NoSound:
        return tr("The input holds no sound");
    case Outcome::TooShort:
        return tr("The input is too short to make a single sample at %1 kHz")
            .arg(result.rate / 1000);
    case Outcome::BadOutput:
        return badOutput(result);
    }
    return {};
}

QString Ending::fate(const ConversionResult &result)
{
    switch (result.target) {
    case ConversionResult::Target::KeptAsItWas:
        return tr("%1 was left as it was").arg(shown(result.output));
    case ConversionResult::Target::RecoveryFile:
        return tr("the converted file is kept whole in %1, and the next conversion into that "
                  "folder finishes %2 from it")
            .arg(shown(result.recoveryFile), shown(result.output));
    case ConversionResult::Target::Created:
    case ConversionResult::Target::Replaced:
        // A run that failed after naming its result failed to make it last.
        return tr("a power cut could still undo it");
    case ConversionResult::Target::NoneWritten:
        break;
    }
    return tr("no file was written");
}

QString Ending::advice(const ConversionResult &result)
{
    switch (result.outcome) {
    case Outcome::InputRefused:
        if (result.inputKind != Platform::FileKind::Regular
            && result.inputKind != Platform::FileKind::Missing)
            return tr("Choose a WAV file.");
        break;
    case Outcome::SoxNotFound:
        return tr("Install the package sox.");
    case Outcome::TargetRefused:
        if (result.targetFault.kind == TargetFault::Kind::NotAFile)
            return tr("Choose another output file.");
        if (result.targetFault.kind == TargetFault::Kind::NameNotHeld)
            return tr("Choose another name.");
        if (result.targetFault.kind == TargetFault::Kind::BeingWritten)
            return tr("Convert again once it has finished.");
        break;
    default:
        break;
    }
    return {};
}

QString Ending::inputRefused(const ConversionResult &result)
{
    const QString input = shown(result.input);
    if (result.inputKind != Platform::FileKind::Regular
        && result.inputKind != Platform::FileKind::Missing)
        return tr("%1 is %2, not a sound file").arg(input, fileKind(result.inputKind));
    if (result.inputError == ENOENT)
        return tr("The input file %1 does not exist").arg(input);
    return tr("The input file %1 cannot be opened: %2")
        .arg(input, Platform::errorText(result.inputError));
}

QString Ending::targetFault(const QString &target, const TargetFault &fault)
{
    using Kind = TargetFault::Kind;
    const QString name = shown(target);
    const QString place = shown(fault.place);
    switch (fault.kind) {
    case Kind::None:
        break;
    case Kind::NotAFile:
        return tr("%1 is %2, not a file that can hold a sound").arg(name, fileKind(fault.fileKind));
    case Kind::NotWritable:
        if (fault.error == EROFS)
            return tr("%1 is on a drive that is mounted read-only").arg(name);
        if (fault.error == EACCES || fault.error == EPERM)
            return tr("%1 is write-protected").arg(name);
        return tr("%1 cannot be written: %2").arg(name, Platform::errorText(fault.error));
    case Kind::NoFolder:
        return tr("The folder %1 does not exist").arg(place);
    case Kind::CannotCreateIn:
        return tr("Cannot create a file in %1: %2").arg(place, Platform::errorText(fault.error));
    case Kind::NameNotHeld:
        return tr("The drive of %1 cannot hold a file of that name (%2)")
            .arg(name, Platform::errorText(fault.error));
    case Kind::CopyInMemory:
        return tr("%1 can only be written in place, and %2, where the converted file would wait "
                  "meanwhile, is kept in memory only")
            .arg(name, place);
    case Kind::BeingWritten:
        return tr("%1 is being written by another conversion").arg(name);
    case Kind::FolderMoved:
        return tr("The folder %1 was moved or removed during the conversion").arg(place);
    case Kind::NotTheFileCreated:
        return notWritten(name, tr("SoX's file is no longer the file created for it"));
    case Kind::NotWritten:
        if (fault.error == ENOSPC || fault.error == EDQUOT)
            return notWritten(name, tr("there is not enough room for the converted file on that "
                                       "drive"));
        return notWritten(name, Platform::errorText(fault.error));
    case Kind::NotNamed:
        return tr("The converted file could not be named %1: %2")
            .arg(name, Platform::errorText(fault.error));
    case Kind::NameNotSynced:
        return tr("The converted file was named %1, but the drive did not confirm that the change "
                  "is on the disk: %2")
            .arg(name, Platform::errorText(fault.error));
    case Kind::ReplacedDuringRun:
        return tr("%1 was replaced by another file during the conversion").arg(name);
    case Kind::ResultNotKept:
        return tr("The converted file could not be kept in %1 while %2 is rewritten from it: %3")
            .arg(place, name, Platform::errorText(fault.error));
    case Kind::RewriteInterrupted:
        return notWritten(name, Platform::errorText(fault.error));
    }
    return {};
}

QString Ending::notWritten(const QString &target, const QString &why)
{
    return tr("The converted file could not be written to %1: %2").arg(target, why);
}

QString Ending::soxFailure(const ConversionResult &result)
{
    using Reason = ConversionResult::SoxReason;
    const QString input = shown(result.input);
    switch (result.soxReason) {
    case Reason::NotWav:
        return tr("SoX cannot read %1: it is not a WAV file").arg(input);
    case Reason::UnknownCoding:
        return tr("SoX cannot read %1: its sound is stored in a coding SoX does not know")
            .arg(input);
    case Reason::CutShort:
        return tr("SoX cannot read %1: the file is cut short").arg(input);
    case Reason::CannotOpen:
        return tr("SoX cannot open %1: %2").arg(input, result.soxText);
    case Reason::Other:
        return tr("SoX failed, saying \"%1\"").arg(result.soxText);
    case Reason::None:
        break;
    }
    return tr("SoX failed with exit status %1").arg(result.exitCode);
}

QString Ending::badOutput(const ConversionResult &result)
{
    using Check = ConversionResult::OutputCheck;
    QString problem;
    switch (result.check) {
    case Check::Passed:
        break;
    case Check::Unreadable:
        problem = tr("could not be read back (%1)")
                      .arg(result.targetFault.kind == TargetFault::Kind::NotTheFileCreated
                               ? tr("SoX's file is no longer the file created for it")
                               : Platform::errorText(result.targetFault.error));
        break;
    case Check::NotWav:
        problem = tr("is no WAV file");
        break;
    case Check::NotImaAdpcm:
        problem = tr("does not hold IMA ADPCM samples");
        break;
    case Check::Channels:
        problem = tr("has %n channel(s), not one", nullptr, result.outputChannels);
        break;
    case Check::Rate:
        problem = tr("has a rate of %1 rather than %2").arg(result.outputRate).arg(result.rate);
        break;
    case Check::ShorterThanHeader:
        problem = tr("is shorter than its header says");
        break;
    case Check::NoRoom:
        return targetFault(result.output, {TargetFault::Kind::NotWritten, ENOSPC, {}, {}});
    case Check::LengthDiffers:
        // The expected length is our own model of SoX's decoders: a
        // difference may be the model's.
        return tr("SoX's file holds %1 samples where %2 were worked out from the input, so the "
                  "result could not be checked")
            .arg(QLocale().toString(result.frames), QLocale().toString(result.expectedFrames));
    }
    return tr("SoX reported success, but the file it wrote %1").arg(problem);
}

QString Ending::warnings(const ConversionResult &result)
{
    QStringList said;
    if (result.clipStage != ConversionResult::ClipStage::None)
        said << clipping(result);
    if (result.inputCutShort)
        said << tr("the input file ends before its header says, so only the sound it holds was "
                   "converted");
    return said.join(tr("; and "));
}

QString Ending::clipping(const ConversionResult &result)
{
    const int count = int(qMin<quint64>(result.clippedSamples, INT_MAX));
    switch (result.clipStage) {
    case ConversionResult::ClipStage::Input:
        return tr("%Ln of the input's samples lie beyond full scale, so the sound may be "
                  "distorted; a quieter input avoids it",
                  nullptr, count);
    case ConversionResult::ClipStage::Mixing:
        return tr("SoX had to clip %Ln sample(s) to full scale as it mixed the channels into one, "
                  "so the sound may be distorted; a quieter input avoids it",
                  nullptr, count);
    case ConversionResult::ClipStage::Output:
        return tr("SoX had to clip %Ln sample(s) to full scale, so the sound may be distorted; a "
                  "quieter input avoids it",
                  nullptr, count);
    case ConversionResult::ClipStage::None:
    case ConversionResult::ClipStage::Unknown:
        break;
    }
    return tr("SoX had to clip the sound to full scale, so it may be distorted; a quieter input "
              "avoids it");
}

QString Ending::fileKind(Platform::FileKind kind)
{
    switch (kind) {
    case Platform::FileKind::Folder:
        return tr("a folder");
    case Platform::FileKind::NamedPipe:
        return tr("a named pipe");
    case Platform::FileKind::Socket:
        return tr("a socket");
    case Platform::FileKind::SymbolicLink:
        return tr("a symbolic link that leads round in a circle");
    default:
        return tr("a device");
    }
}
