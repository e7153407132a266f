// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConversionResult.h"
#include "WavFormat.h"

#include <QString>

// What makes SoX's file the phone's: a RIFF WAVE file of one channel of 4-bit
// IMA ADPCM at the rate asked for, whole as its header says, and as long as
// the input makes at that rate. Facts only, for the result.
namespace PhoneFile {

// The input's length at the rate, as SoX's rate change makes it; 0 where the
// input's header does not tell.
quint64 expectedFrames(const WavFormat &input, int rate);

// What is wrong with the written file, or Passed. Its length is held to
// expected only where that is known; drivePath names where the file lies,
// asked for its free room when the file is shorter than its header.
ConversionResult::OutputCheck check(const WavFormat &written, int rate, bool lengthKnown,
                                    quint64 expected, const QString &drivePath);

} // namespace PhoneFile
