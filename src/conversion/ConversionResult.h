// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Leftovers.h"
#include "platform/Platform.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

// Why the chosen output could not be written, as the staging of the result
// found it: facts only, put into words where every ending is.
struct TargetFault {
    enum class Kind {
        None,
        // The target is no regular file: fileKind says what it is.
        NotAFile,
        // The existing target may not be written: error is access()'s.
        NotWritable,
        // No file can be made in the folder that place names.
        CannotCreateIn,
        // The target's folder, named by place, does not exist.
        NoFolder,
        // The target's drive cannot hold its name.
        NameNotHeld,
        // The target can only be written in place, and the converted file
        // would wait meanwhile in the folder that place names, which is in
        // memory only.
        CopyInMemory,
        // Another conversion is writing the target in place.
        BeingWritten,
        // The target's folder, named by place, was moved or removed during the run.
        FolderMoved,
        // The staged file was swapped for another one during the run.
        NotTheFileCreated,
        // The result could not be read back, put on the disk or written in place.
        NotWritten,
        // The result could not be given the target's name.
        NotNamed,
        // The result has the target's name, but the folder's sync failed.
        NameNotSynced,
        // The target was replaced by another file during the run.
        ReplacedDuringRun,
        // The converted file could not be kept, in the folder that place
        // names, while the target is rewritten from it.
        ResultNotKept,
        // The rewrite was cut short: the converted file waits whole in the
        // file that place names, and the next Convert there finishes it.
        RewriteInterrupted,
    };
    Kind kind = Kind::None;
    // The system's error number, where there is one.
    int error = 0;
    Platform::FileKind fileKind = Platform::FileKind::Missing;
    // The folder or file the fault is about, where it is not the target.
    QString place;
};

// How one conversion ended, and everything its ending is told from. Only
// facts: the words are Ending's.
struct ConversionResult {
    Q_GADGET

public:
    enum class Outcome {
        Converted,
        // Converted, with a warning from SoX about the sound.
        ConvertedWithWarnings,
        NoInputChosen,
        NoOutputChosen,
        OutputIsInput,
        // An input that does not exist, cannot be opened or is no regular file.
        InputRefused,
        SoxNotFound,
        // A target that cannot be written: no regular file, write-protected, on a
        // read-only drive, or a name its drive cannot hold.
        TargetRefused,
        OutputNotCreated,
        FailedToStart,
        Crashed,
        // By stop().
        Stopped,
        // By a signal from elsewhere.
        Aborted,
        Failed,
        NoSound,
        // The input holds sound, too little to make one sample at the rate.
        TooShort,
        BadOutput,
        NotReplaced,
    };
    Q_ENUM(Outcome)

    // What became of the chosen output file.
    enum class Target {
        KeptAsItWas,
        NoneWritten,
        Created,
        Replaced,
        // Cut short while rewritten in place; the converted file waits whole
        // in recoveryFile, from which the next Convert finishes it.
        RecoveryFile,
    };
    Q_ENUM(Target)

    // Why SoX said it could not read the input, by SoX's words in soxText.
    enum class SoxReason {
        None,
        // Read as WAV, by its name or as SoX was told, it has no RIFF header.
        NotWav,
        // No sound file of a type SoX knows.
        NotSoundFile,
        // Read as the type its name says, it is none of that type.
        NotOfItsType,
        // A header whose fields SoX cannot make sense of.
        DamagedHeader,
        // A coding SoX does not know at all.
        UnknownCoding,
        // A coding SoX knows, in a form of it that SoX does not decode.
        Undecodable,
        CutShort,
        // The system would not let SoX open the file.
        CannotOpen,
        Other,
    };
    Q_ENUM(SoxReason)

    // What reading back SoX's file found.
    enum class OutputCheck {
        Passed,
        // targetFault says why.
        Unreadable,
        NotWav,
        NotImaAdpcm,
        // Not one channel: outputChannels.
        Channels,
        // Not the rate asked for: outputRate.
        Rate,
        // Shorter than its header says, on a drive that still has room.
        ShorterThanHeader,
        // Shorter than its header says, its drive full.
        NoRoom,
        // frames where expectedFrames were worked out from the input.
        LengthDiffers,
    };
    Q_ENUM(OutputCheck)

    // The stage of SoX's chain whose clipping spoilt the most of its samples.
    enum class ClipStage {
        None,
        // Samples of the input, all its channels at its rate, beyond full scale.
        Input,
        // The channels mixed into one, at the input's rate.
        Mixing,
        // Samples of the output's rate and channel.
        Output,
        // SoX clipped, and says nothing that tells how much of the sound.
        Unknown,
    };
    Q_ENUM(ClipStage)

    Outcome outcome = Outcome::Failed;
    Target target = Target::NoneWritten;
    QString input;
    QString output;
    // For OutputIsInput: the output is no name of the input's, but holds
    // exactly its bytes, as the input seen through another drive does.
    bool sameContents = false;
    int rate = 16000;
    // Where sox was looked for, when it was not found.
    QString startDirectory;
    QString searchPath;

    // The input that is refused: the system's error number, or what it is instead.
    int inputError = 0;
    Platform::FileKind inputKind = Platform::FileKind::Regular;

    TargetFault targetFault;
    // Where the converted file waits whole when a rewrite was cut short.
    QString recoveryFile;
    // Earlier rewrites, cut short, that this run found beside its own and did
    // not finish.
    QList<Platform::Leftover> leftovers;

    // The system's words for a start that failed, as QProcess gives them.
    QString startError;
    int exitCode = 0;
    SoxReason soxReason = SoxReason::None;
    // SoX's own words for the reason it failed.
    QString soxText;

    OutputCheck check = OutputCheck::Passed;
    int outputChannels = 0;
    quint32 outputRate = 0;
    // Samples written, and those the input makes at the rate.
    quint64 frames = 0;
    quint64 expectedFrames = 0;
    // expectedFrames is SoX's own count of what it would write, announced
    // from the input's header as SoX read it: a type of file whose length
    // this program does not work out.
    bool expectedAnnounced = false;

    ClipStage clipStage = ClipStage::None;
    quint64 clippedSamples = 0;
    // The input ends before its header says, so only the sound it holds was converted.
    bool inputCutShort = false;
};

Q_DECLARE_METATYPE(ConversionResult)
