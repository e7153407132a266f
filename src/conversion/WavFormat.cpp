// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavFormat.h"

#include "FileKindText.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

#include <fcntl.h>

namespace {

constexpr quint32 UnknownSize = 0xFFFFFFFF;

quint32 le32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 le16(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// Whether the bytes at a position start another chunk rather than sound.
bool looksLikeChunk(QIODevice &device, qint64 offset, qint64 fileSize)
{
    if (!device.seek(offset))
        return false;
    const QByteArray header = device.read(8);
    if (header.size() < 8)
        return false;
    for (int i = 0; i < 4; ++i)
        if (header.at(i) < 0x20 || header.at(i) > 0x7e)
            return false;
    return offset + 8 + qint64(le32(header, 4)) <= fileSize;
}

// SoX's decoders take a block's samples as far as its bytes go: IMA ADPCM
// keeps one sample per channel in a 4-byte header, then 8 per 4 bytes of
// each channel.
quint64 imaAdpcmSamples(quint64 bytes, quint64 channels)
{
    const quint64 word = 4 * channels;
    return bytes < word ? 0 : (bytes - word) / word * 8 + 1;
}

// MS ADPCM keeps two samples per channel in a 7-byte header, then two per
// byte.
quint64 msAdpcmSamples(quint64 bytes, quint64 channels)
{
    const quint64 header = 7 * channels;
    return bytes < header ? 0 : (bytes - header) * 2 / channels + 2;
}

// GSM 6.10 as WAV keeps two 160-sample frames in each 65-byte block, and a
// block cut short decodes to nothing.
constexpr quint64 GsmBlockBytes = 65;
constexpr quint64 GsmBlockSamples = 320;

// Samples per channel that SoX decodes from the data, whatever the fact
// chunk says; 0 when SoX would refuse the coding's fields.
quint64 decodedFrames(const WavFormat &format, quint16 samplesPerBlock)
{
    const quint64 channels = format.channels;
    const quint64 bytes = format.dataBytes;
    const quint64 align = format.blockAlign;
    switch (format.formatTag) {
    case WavFormat::ImaAdpcm:
        return bytes / align * imaAdpcmSamples(align, channels)
               + imaAdpcmSamples(bytes % align, channels);
    case WavFormat::MsAdpcm: {
        // SoX refuses blocks too small for their count, and takes no more
        // from a block than the count, however much room is left.
        const quint64 perBlock = samplesPerBlock;
        if (align == 0 || perBlock > msAdpcmSamples(align, channels))
            return 0;
        return bytes / align * perBlock + qMin(perBlock, msAdpcmSamples(bytes % align, channels));
    }
    case WavFormat::Gsm610:
        // SoX reads no other block size.
        return align == GsmBlockBytes ? bytes / GsmBlockBytes * GsmBlockSamples : 0;
    default: {
        // Frames of whole bytes, as SoX counts them, whatever the block
        // alignment field says.
        const quint64 frameBytes =
            format.bitsPerSample % 8 == 0 ? channels * (format.bitsPerSample / 8) : align;
        return frameBytes == 0 ? 0 : bytes / frameBytes;
    }
    }
}

} // namespace

WavFormat WavFormat::read(const QString &path, Platform::Handle *opened)
{
    Platform::FileStatus status;
    const int handle = Platform::openRegularFile(path, &status);
    if (handle < 0) {
        WavFormat format;
        if (status.exists() && status.kind != Platform::FileKind::Regular) {
            format.otherKind = fileKindText(status.kind);
            format.error = QCoreApplication::translate("WavFormat", "%1, not a regular file")
                               .arg(format.otherKind);
        } else {
            format.error = Platform::lastErrorText();
        }
        return format;
    }
    if (opened)
        opened->reset(::fcntl(handle, F_DUPFD_CLOEXEC, 0));
    QFile file;
    file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    return read(file);
}

WavFormat WavFormat::read(QIODevice &device)
{
    WavFormat format;
    const qint64 fileSize = device.size();
    if (!device.seek(0)) {
        format.error = QCoreApplication::translate("WavFormat", "cannot be read");
        return format;
    }
    const QByteArray riff = device.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE") {
        format.error = QCoreApplication::translate("WavFormat", "no RIFF WAVE header");
        return format;
    }
    const qint64 riffEnd = qint64(le32(riff, 4)) + 8;

    bool haveFormat = false;
    bool haveFact = false;
    quint64 fact = 0;
    quint16 samplesPerBlock = 0;
    qint64 offset = 12;
    for (int chunks = 0; offset + 8 <= fileSize; ++chunks) {
        if (chunks == MaxChunks) {
            format.tooManyChunks = true;
            format.error =
                QCoreApplication::translate("WavFormat", "more than %1 chunks before the sound")
                    .arg(MaxChunks);
            return format;
        }
        if (!device.seek(offset))
            break;
        const QByteArray header = device.read(8);
        if (header.size() < 8)
            break;
        const QByteArray id = header.left(4);
        const quint32 size = le32(header, 4);
        const qint64 body = offset + 8;
        if (id == "fmt ") {
            const QByteArray fmt = device.read(qMin<qint64>(size, 20));
            if (size < 16 || fmt.size() < 16) {
                format.error = QCoreApplication::translate("WavFormat", "format chunk cut short");
                return format;
            }
            format.formatTag = le16(fmt, 0);
            format.channels = le16(fmt, 2);
            format.sampleRate = le32(fmt, 4);
            format.blockAlign = le16(fmt, 12);
            format.bitsPerSample = le16(fmt, 14);
            // Block codings keep their samples per block right after the
            // size of their extra fields.
            if (fmt.size() >= 20 && le16(fmt, 16) >= 2)
                samplesPerBlock = le16(fmt, 18);
            if (format.channels == 0) {
                format.error = QCoreApplication::translate("WavFormat", "no channels");
                return format;
            }
            if (format.formatTag == ImaAdpcm && format.blockAlign <= 4u * format.channels) {
                format.error = QCoreApplication::translate(
                                   "WavFormat", "IMA ADPCM blocks of %1 bytes hold no samples")
                                   .arg(format.blockAlign);
                return format;
            }
            haveFormat = true;
        } else if (id == "fact" && size >= 4) {
            const QByteArray count = device.read(4);
            if (count.size() == 4) {
                fact = le32(count, 0);
                haveFact = true;
            }
        } else if (id == "data") {
            if (!haveFormat)
                break;
            const quint64 present = quint64(fileSize - body);
            format.declaredDataBytes = size;
            if (size == UnknownSize)
                format.length = Length::Unknown;
            else if (size == 0 && present > 0 && !looksLikeChunk(device, body, fileSize))
                format.length = Length::Unset;
            else if (size > present)
                format.length = Length::PastEnd;
            format.dataBytes = format.length == Length::Consistent ? size : present;
            format.complete = format.length == Length::Consistent && body + qint64(size) <= riffEnd
                              && riffEnd <= fileSize;
            format.frames = decodedFrames(format, samplesPerBlock);
            // The fact chunk counts the samples before the last block's
            // padding, unless it claims more than the data holds.
            format.writtenFrames = haveFact && fact <= format.frames ? fact : format.frames;
            return format;
        }
        offset = body + qint64(size) + (size & 1);
    }
    format.error = haveFormat ? QCoreApplication::translate("WavFormat", "no data chunk")
                              : QCoreApplication::translate("WavFormat", "no format chunk");
    return format;
}
