// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhoneFile.h"

#include <QStorageInfo>

namespace {

// SoX's rate change rounds the new length to the nearest sample; one either
// way allows for a half it rounds the other way.
constexpr quint64 RoundingFrames = 1;

// The length SoX's rate change makes of a length, a half rounded up, in
// integers so that no length is too long for it.
quint64 resampled(quint64 frames, quint64 from, quint64 to)
{
    return frames / from * to + (frames % from * to * 2 + from) / (from * 2);
}

} // namespace

quint64 PhoneFile::expectedFrames(const WavFormat &input, int rate)
{
    // SoX decodes every block to its end, so the result is judged by what it
    // decodes, not by the fact chunk's count.
    if (input.frames == 0 || input.sampleRate == 0)
        return 0;
    return resampled(input.frames, input.sampleRate, quint64(rate));
}

ConversionResult::OutputCheck PhoneFile::check(const WavFormat &written, int rate, bool lengthKnown,
                                               quint64 expected, const QString &drivePath)
{
    using Check = ConversionResult::OutputCheck;
    // The phone reads RIFF alone, not its kin RIFX and RF64.
    if (!written.isWav() || !written.start.startsWith("RIFF"))
        return Check::NotWav;
    if (written.formatTag != WavFormat::ImaAdpcm || written.bitsPerSample != 4)
        return Check::NotImaAdpcm;
    if (written.channels != 1)
        return Check::Channels;
    if (written.sampleRate != quint32(rate))
        return Check::Rate;
    if (!written.complete) {
        // SoX goes on when a write fails, and writes its header last, over
        // the blocks already there: a drive that filled leaves a header
        // longer than the file.
        const QStorageInfo drive(drivePath);
        const quint64 missing =
            written.declaredDataBytes - qMin(written.declaredDataBytes, written.dataBytes);
        return drive.isValid() && quint64(qMax<qint64>(drive.bytesAvailable(), 0)) < missing
                   ? Check::NoRoom
                   : Check::ShorterThanHeader;
    }
    // A cut-off write or SoX stopped early leave a whole file that holds
    // less than the input. SoX pads the last block and counts what it wrote
    // in the fact chunk.
    const quint64 frames = written.writtenFrames;
    if (lengthKnown && (frames + RoundingFrames < expected || frames > expected + RoundingFrames))
        return Check::LengthDiffers;
    return Check::Passed;
}
