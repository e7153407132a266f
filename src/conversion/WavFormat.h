// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Handle.h"
#include "platform/Platform.h"

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// What the header of a RIFF WAVE file (or its kin RIFX and RF64) says about
// its samples, checked against the bytes the file really holds. Nothing it
// reads is believed beyond them.
struct WavFormat {
    static constexpr quint16 Pcm = 0x0001;
    static constexpr quint16 MsAdpcm = 0x0002;
    static constexpr quint16 IeeeFloat = 0x0003;
    static constexpr quint16 ALaw = 0x0006;
    static constexpr quint16 MuLaw = 0x0007;
    static constexpr quint16 ImaAdpcm = 0x0011;
    static constexpr quint16 Gsm610 = 0x0031;
    static constexpr quint16 Extensible = 0xFFFE;

    // How the data chunk's size field relates to the bytes that follow it.
    enum class Length {
        Consistent,
        // 0, with sound following: written by a recorder that never came back
        // to fill it in.
        Unset,
        // 0xFFFFFFFF, what streaming tools write when they cannot know.
        Unknown,
        // More than the file holds: the file was cut short.
        PastEnd,
    };

    quint16 formatTag = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    Length length = Length::Consistent;
    // The data chunk's size as its header gives it, and the bytes of sound
    // the file really holds.
    quint64 declaredDataBytes = 0;
    quint64 dataBytes = 0;
    // Samples per channel that SoX decodes from those bytes: whole frames,
    // or every block to its end and a last block cut short as far as it
    // goes, whatever the fact chunk says; 0 when the coding does not tell.
    quint64 frames = 0;
    // Samples per channel its writer put in: the fact chunk's count where the
    // data holds it, else frames. A block coder pads its last block, so this
    // may be less than frames.
    quint64 writtenFrames = 0;
    // The data chunk lies, as declared, inside both the RIFF size and the file.
    bool complete = false;

    // What keeps the file from being a WAV file with a format and a data chunk.
    enum class Problem {
        None,
        // Not opened: openError says why.
        CannotOpen,
        // A path that names no regular file; kind says what it names, and
        // nothing was read from it.
        NotARegularFile,
        CannotRead,
        NoRiffHeader,
        NoFormatChunk,
        FormatCutShort,
        NoChannels,
        // IMA ADPCM blocks too small for their header.
        EmptyBlocks,
        NoDataChunk,
    };
    Problem problem = Problem::None;
    // The file's first bytes, by which SoX tells the type of a file.
    QByteArray start;
    int openError = 0;
    Platform::FileKind kind = Platform::FileKind::Regular;

    bool isWav() const { return problem == Problem::None; }

    // With opened, the regular file read stays open there for reading, so
    // that what reads it next reads the file checked.
    static WavFormat read(const QString &path, Platform::Handle *opened = nullptr);
    static WavFormat read(QIODevice &device);
};
