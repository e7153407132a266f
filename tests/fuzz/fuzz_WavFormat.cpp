// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the WAV header reader: whatever bytes a file holds, the
// reader neither reads past them nor overflows, and what it reports stays
// within them.
#include "conversion/WavFormat.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const WavFormat format = WavFormat::read(buffer);
    if (format.dataBytes > size)
        std::abort();
    if (format.complete && !format.isWav())
        std::abort();
    // What a writer says it put in never exceeds what the data decodes to.
    if (format.writtenFrames > format.frames)
        std::abort();
    return 0;
}
