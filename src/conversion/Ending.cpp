// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ending.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <climits>

namespace {

using Outcome = ConversionResult::Outcome;

// Turns the facts in a ConversionResult into one translated text for the user. A success is told
// in a single sentence; any other outcome is put together from a cause, the fate of the chosen
// file and, for some outcomes, a piece of advice. The cause is handed on to helpers for a refused
// input, a target fault, a SoX failure or a bad output, which read the fields that belong to that
// outcome. No state is kept between calls, so a text depends on the result passed in, the
// translation and the locale.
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
        //: A conversion that succeeded. %1 is the output file's name, %2 the
        //: rate in kHz (8 or 16), %3 the sound's length ("3.0 s", "1:05 min").
        said = tr("Converted: %1, %2 kHz, %3")
                   .arg(QFileInfo(result.output).fileName())
                   .arg(result.rate / 1000)
                   .arg(length(result.frames, result.rate));
        break;
    case Outcome::ConvertedWithWarnings:
        said = warnings(result);
        break;
    default:
        //: A conversion that made no file, or not the one asked for. %1 is why it
        //: ended ("SoX was stopped"), %2 what became of the output file ("no file
        //: was written", "/music/ring.wav was left as it was").
        said = tr("%1; %2.").arg(cause(result), fate(result));
        if (const QString todo = advice(result); !todo.isEmpty())
            said += QLatin1Char(' ') + todo;
        break;
    }
    const QString earlier = leftovers(result);
    if (earlier.isEmpty())
        return said;
    // The success's line ends in its length; what follows is a sentence of its own.
    if (!said.endsWith(QLatin1Char('.')))
        said += QLatin1Char('.');
    return said + QLatin1Char(' ') + earlier;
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
            //: %1 is the output file an earlier, killed conversion was writing.
            said << tr("An earlier conversion into %1 was cut short before it changed the file, "
                       "which still holds its old sound, so that conversion's file was removed.")
                        .arg(target);
            break;
        case Kind::Waits:
            //: %1 is the output file an earlier, killed conversion was writing, %2
            //: the path of the whole converted file it left.
            said << tr("An earlier conversion into %1 was cut short, and the file has since been "
                       "changed, moved or replaced, so it was left as it is; that conversion's "
                       "whole file waits in %2.")
                        .arg(target, contents);
            break;
        case Kind::Input:
            //: %1 is the file an earlier, killed conversion was writing, chosen as
            //: this run's input; %2 the path of the whole converted file it left.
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
    // A few samples are sound all the same, and "0.0 s" would say there is none.
    if (frames > 0 && tenths == 0)
        //: The length of a sound shorter than a tenth of a second: %1 is 0.1.
        return tr("under %1 s").arg(locale.toString(0.1, 'f', 1));
    if (tenths < 600)
        //: A sound's length under a minute: %1 is the seconds, with one decimal.
        return tr("%1 s").arg(locale.toString(double(tenths) / 10, 'f', 1));
    const quint64 seconds = (frames + perSecond / 2) / perSecond;
    const QString secondsShown =
        (seconds % 60 < 10 ? locale.zeroDigit() : QString()) + locale.toString(seconds % 60);
    //: A sound's length from a minute on: %1 is the minutes, %2 the seconds,
    //: always two digits.
    return tr("%1:%2 min").arg(locale.toString(seconds / 60), secondsShown);
}

// What follows each cause is "; " and what became of the output file, so a
// cause starts a sentence and ends without a full stop.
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
            //: %1 is the output file's path, %2 the input file's path.
            return tr("The output file %1 holds exactly what the input file %2 holds, and may be "
                      "the input itself seen through another drive")
                .arg(shown(result.output), shown(result.input));
        //: %1 is the path of the file chosen as both input and output.
        return tr("The output file is the input file %1").arg(shown(result.input));
    case Outcome::InputRefused:
        return inputRefused(result);
    case Outcome::SoxNotFound:
        if (result.startDirectory.isEmpty())
            //: %1 is the search path, the folders of PATH separated by colons.
            return tr("SoX was not found: there is no executable sox along PATH (%1)")
                .arg(result.searchPath);
        //: %1 is the folder the program was started in, %2 the search path, the
        //: folders of PATH separated by colons.
        return tr("SoX was not found: there is no executable sox in %1 or along PATH (%2)")
            .arg(shown(result.startDirectory), result.searchPath);
    case Outcome::TargetRefused:
    case Outcome::OutputNotCreated:
    case Outcome::NotReplaced:
        return targetFault(result.output, result.targetFault);
    case Outcome::FailedToStart:
        //: %1 is the system's reason, as Qt words it.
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
        //: %1 is the rate asked for, in kHz: 8 or 16.
        return tr("The input is too short to make a single sample at %1 kHz")
            .arg(result.rate / 1000);
    case Outcome::BadOutput:
        return badOutput(result);
    }
    return {};
}

// What follows a cause and "; ", so each starts in lower case.
QString Ending::fate(const ConversionResult &result)
{
    switch (result.target) {
    case ConversionResult::Target::KeptAsItWas:
        //: What became of the output file: %1 is its path.
        return tr("%1 was left as it was").arg(shown(result.output));
    case ConversionResult::Target::RecoveryFile:
        //: What became of the output file: %1 is the path of the converted file
        //: kept whole, %2 the output file's path.
        return tr("the converted file is kept whole in %1, and the next conversion into that "
                  "folder finishes %2 from it")
            .arg(shown(result.recoveryFile), shown(result.output));
    case ConversionResult::Target::Created:
    case ConversionResult::Target::Replaced:
        // A run that failed after naming its result failed to make it last.
        //: What became of the output file: it was named, but not surely on the disk.
        return tr("a power cut could still undo it");
    case ConversionResult::Target::NoneWritten:
        break;
    }
    //: What became of the output file, after why the conversion ended.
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
    case Outcome::Failed:
        return soxSaid(result);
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

// The kind is looked at before the error number, because an input refused for its kind may carry
// no error. Missing is left to the error number, where ENOENT gets its own wording.
QString Ending::inputRefused(const ConversionResult &result)
{
    const QString input = shown(result.input);
    if (result.inputKind != Platform::FileKind::Regular
        && result.inputKind != Platform::FileKind::Missing)
        //: %1 is the input file's path, %2 what it is instead: "a folder", "a
        //: named pipe", "a socket", "a device", "a symbolic link that leads
        //: round in a circle".
        return tr("%1 is %2, not a sound file").arg(input, fileKind(result.inputKind));
    if (result.inputError == ENOENT)
        //: %1 is the input file's path.
        return tr("The input file %1 does not exist").arg(input);
    //: %1 is the input file's path, %2 the system's reason.
    return tr("The input file %1 cannot be opened: %2")
        .arg(input, Platform::errorText(result.inputError));
}

QString Ending::targetFault(const QString &target, const TargetFault &fault)
{
    using Kind = TargetFault::Kind;
    const QString name = shown(target);
    const QString place = shown(fault.place);
    const QString why = Platform::errorText(fault.error);
    switch (fault.kind) {
    case Kind::None:
        break;
    case Kind::NotAFile:
        //: %1 is the output file's path, %2 what it is instead: "a folder", "a
        //: named pipe", "a socket", "a device", "a symbolic link that leads
        //: round in a circle".
        return tr("%1 is %2, not a file that can hold a sound").arg(name, fileKind(fault.fileKind));
    case Kind::NotWritable:
        if (fault.error == EROFS)
            //: %1 is the output file's path.
            return tr("%1 is on a drive that is mounted read-only").arg(name);
        if (fault.error == EACCES || fault.error == EPERM)
            //: %1 is the output file's path.
            return tr("%1 is write-protected").arg(name);
        //: %1 is the output file's path, %2 the system's reason.
        return tr("%1 cannot be written: %2").arg(name, why);
    case Kind::NoFolder:
        //: %1 is the path of the output file's folder.
        return tr("The folder %1 does not exist").arg(place);
    case Kind::CannotCreateIn:
        //: %1 is the path of the output file's folder, %2 the system's reason.
        return tr("Cannot create a file in %1: %2").arg(place, why);
    case Kind::NameNotHeld:
        //: %1 is the output file's path, %2 the system's reason.
        return tr("The drive of %1 cannot hold a file of that name (%2)").arg(name, why);
    case Kind::CopyInMemory:
        //: %1 is the output file's path, %2 the path of a folder in memory.
        return tr("%1 can only be written in place, and %2, where the converted file would wait "
                  "meanwhile, is kept in memory only")
            .arg(name, place);
    case Kind::BeingWritten:
        //: %1 is the output file's path.
        return tr("%1 is being written by another conversion").arg(name);
    case Kind::FolderMoved:
        //: %1 is the path the output file's folder had.
        return tr("The folder %1 was moved or removed during the conversion").arg(place);
    case Kind::NotTheFileCreated:
        //: %1 is the output file's path.
        return tr("The converted file could not be written to %1: SoX's file is no longer the "
                  "file created for it")
            .arg(name);
    case Kind::NotWritten:
        if (fault.error == ENOSPC || fault.error == EDQUOT)
            //: %1 is the output file's path.
            return tr("The converted file could not be written to %1: there is not enough room "
                      "for the converted file on that drive")
                .arg(name);
        [[fallthrough]];
    case Kind::RewriteInterrupted:
        //: %1 is the output file's path, %2 the system's reason.
        return tr("The converted file could not be written to %1: %2").arg(name, why);
    case Kind::NotNamed:
        //: %1 is the output file's path, %2 the system's reason.
        return tr("The converted file could not be named %1: %2").arg(name, why);
    case Kind::NameNotSynced:
        //: %1 is the output file's path, %2 the system's reason.
        return tr("The converted file was named %1, but the drive did not confirm that the change "
                  "is on the disk: %2")
            .arg(name, why);
    case Kind::ReplacedDuringRun:
        //: %1 is the output file's path.
        return tr("%1 was replaced by another file during the conversion").arg(name);
    case Kind::ResultNotKept:
        //: %1 is the folder the converted file was to wait in, %2 the output
        //: file's path, %3 the system's reason.
        return tr("The converted file could not be kept in %1 while %2 is rewritten from it: %3")
            .arg(place, name, why);
    }
    return {};
}

QString Ending::soxFailure(const ConversionResult &result)
{
    using Reason = ConversionResult::SoxReason;
    const QString input = shown(result.input);
    switch (result.soxReason) {
    case Reason::NotWav:
        return tr("SoX cannot read %1: it is not a WAV file").arg(input);
    case Reason::NotSoundFile:
        return tr("SoX cannot read %1: it is no sound file of a type SoX knows").arg(input);
    case Reason::NotOfItsType:
        return tr("SoX cannot read %1: it is no sound file of the type its name says").arg(input);
    case Reason::DamagedHeader:
        return tr("SoX cannot read %1: its header is damaged").arg(input);
    case Reason::UnknownCoding:
        return tr("SoX cannot read %1: its sound is stored in a coding SoX does not know")
            .arg(input);
    case Reason::Undecodable:
        return tr("SoX cannot read %1: SoX knows the coding of its sound, but not in the form it "
                  "is stored in")
            .arg(input);
    case Reason::CutShort:
        return tr("SoX cannot read %1: the file is cut short").arg(input);
    case Reason::CannotOpen:
        //: %1 is the input file, %2 the system's reason, as SoX gives it
        return tr("SoX cannot open %1: %2").arg(input, result.soxText);
    case Reason::Other:
        return tr("SoX could not convert %1").arg(input);
    case Reason::None:
        break;
    }
    return tr("SoX failed with exit status %1").arg(result.exitCode);
}

QString Ending::soxSaid(const ConversionResult &result)
{
    using Reason = ConversionResult::SoxReason;
    // SoX's own words where ours cannot say all it said, apart from ours.
    switch (result.soxReason) {
    case Reason::DamagedHeader:
    case Reason::UnknownCoding:
    case Reason::Undecodable:
    case Reason::Other: {
        QString said = result.soxText;
        if (said.endsWith(QLatin1Char('.')))
            said.chop(1);
        if (said.isEmpty())
            break;
        //: %1 is SoX's own message, in English
        return tr("SoX said: \u201c%1\u201d.").arg(said);
    }
    default:
        break;
    }
    return {};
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
        if (result.expectedAnnounced)
            return tr("SoX's file holds %1 samples where SoX announced %2, so the result could "
                      "not be checked")
                .arg(QLocale().toString(result.frames), QLocale().toString(result.expectedFrames));
        // The expected length is our own model of SoX's decoders: a
        // difference may be the model's.
        return tr("SoX's file holds %1 samples where %2 were worked out from the input, so the "
                  "result could not be checked")
            .arg(QLocale().toString(result.frames), QLocale().toString(result.expectedFrames));
    }
    return tr("SoX reported success, but the file it wrote %1").arg(problem);
}

// Each warning a whole sentence; the first also says the conversion succeeded.
QString Ending::warnings(const ConversionResult &result)
{
    if (result.clipStage == ConversionResult::ClipStage::None)
        return tr("Converted, but the input file ends before its header says, so only the sound it "
                  "holds was converted.");
    const QString clipped = clipping(result);
    if (!result.inputCutShort)
        return clipped;
    return clipped + QLatin1Char(' ')
           + tr("The input file also ends before its header says, so only the sound it holds was "
                "converted.");
}

QString Ending::clipping(const ConversionResult &result)
{
    const int count = int(qMin<quint64>(result.clippedSamples, INT_MAX));
    switch (result.clipStage) {
    case ConversionResult::ClipStage::Input:
        //: %Ln is how many of the input's samples, of all its channels.
        return tr("Converted, but %Ln of the input's samples lie beyond full scale, so the sound "
                  "may be distorted; a quieter input avoids it.",
                  nullptr, count);
    case ConversionResult::ClipStage::Mixing:
        //: %Ln is how many samples of the one channel, at the input's rate.
        return tr("Converted, but SoX had to clip %Ln sample(s) to full scale as it mixed the "
                  "channels into one, so the sound may be distorted; a quieter input avoids it.",
                  nullptr, count);
    case ConversionResult::ClipStage::Output:
        //: %Ln is how many samples of the converted file.
        return tr("Converted, but SoX had to clip %Ln sample(s) to full scale, so the sound may be "
                  "distorted; a quieter input avoids it.",
                  nullptr, count);
    case ConversionResult::ClipStage::None:
    case ConversionResult::ClipStage::Unknown:
        break;
    }
    return tr("Converted, but SoX had to clip the sound to full scale, so it may be distorted; a "
              "quieter input avoids it.");
}

// Completes "%1 is %2", so each text carries its article. The default also takes in Regular and
// Missing, which callers have to rule out beforehand.
QString Ending::fileKind(Platform::FileKind kind)
{
    switch (kind) {
    case Platform::FileKind::Folder:
        //: The %2 of "%1 is %2, not a sound file".
        return tr("a folder");
    case Platform::FileKind::NamedPipe:
        //: The %2 of "%1 is %2, not a sound file".
        return tr("a named pipe");
    case Platform::FileKind::Socket:
        //: The %2 of "%1 is %2, not a sound file".
        return tr("a socket");
    case Platform::FileKind::SymbolicLink:
        //: The %2 of "%1 is %2, not a sound file".
        return tr("a symbolic link that leads round in a circle");
    default:
        //: The %2 of "%1 is %2, not a sound file".
        return tr("a device");
    }
}
