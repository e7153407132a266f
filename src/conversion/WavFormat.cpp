// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavFormat.h"

#include "platform/Platform.h"

#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr quint32 UnknownSize = 0xFFFFFFFF;

// The header is read in pieces that start at a page, which holds a usual
// header whole, and double up to a megabyte: a file of millions of empty
// chunks costs a read a megabyte, not two a chunk.
constexpr qint64 FirstPieceBytes = 4096;
constexpr qint64 PieceBytes = 1 << 20;

// A chunk's name as the number its four bytes make, compared once a chunk.
constexpr quint32 chunkId(const char (&name)[5])
{
    return quint32(quint8(name[0])) | quint32(quint8(name[1])) << 8 | quint32(quint8(name[2])) << 16
           | quint32(quint8(name[3])) << 24;
}
constexpr quint32 FormatId = chunkId("fmt ");
constexpr quint32 FactId = chunkId("fact");
constexpr quint32 DataId = chunkId("data");

quint32 le32(const char *bytes)
{
    return qFromLittleEndian<quint32>(bytes);
}

quint16 le16(const char *bytes)
{
    return qFromLittleEndian<quint16>(bytes);
}

// A device read forwards through one large buffer.
class Pieces {
public:
    Pieces(QIODevice &device, qint64 deviceSize)
        : m_device(device)
        , m_deviceSize(deviceSize)
    {
    }

    // Up to size bytes from offset; fewer at the end of the device, none
    // when it cannot be read there.
    QByteArrayView at(qint64 offset, qint64 size)
    {
        if (offset < m_start || offset + size > m_start + m_buffer.size()) {
            // No more than the device holds: a small file costs a small buffer.
            const qint64 piece = qMin(m_piece, qMax(size, m_deviceSize - offset));
            m_piece = qMin(m_piece * 2, PieceBytes);
            m_start = offset;
            m_buffer.resize(piece);
            const qint64 got = m_device.seek(offset) ? m_device.read(m_buffer.data(), piece) : -1;
            m_buffer.resize(qMax<qint64>(got, 0));
        }
        const qint64 from = offset - m_start;
        return QByteArrayView(m_buffer).sliced(from, qMin(size, m_buffer.size() - from));
    }

private:
    QIODevice &m_device;
    const qint64 m_deviceSize;
    QByteArray m_buffer;
    qint64 m_start = 0;
    qint64 m_piece = FirstPieceBytes;
};

// SoX reads a block's bytes from the file whatever chunk they belong to,
// and counts no more samples than the data's size makes. The last block, of
// rest bytes of data, holds what they make, no more than a block's count;
// when fewer than a block's bytes are left to the end of the file, SoX
// decodes those left as far as they go, and drops them when they would make
// more than a block's count.
template <typename Samples>
quint64 blockFrames(quint64 bytes, quint64 align, quint64 perBlock, quint64 toEnd, Samples samples)
{
    const quint64 rest = bytes % align;
    quint64 last = qMin(samples(rest), perBlock);
    if (rest > 0 && toEnd < align) {
        const quint64 left = samples(toEnd);
        last = left == 0 || left > perBlock ? 0 : qMin(last, left);
    }
    return bytes / align * perBlock + last;
}

// IMA ADPCM keeps one sample per channel in a 4-byte header, then 8 per 4
// bytes of each channel. SoX refuses a count of samples per block that is
// not 8n + 1 or does not fit in a block.
quint64 imaAdpcmFrames(quint64 bytes, quint64 align, quint64 channels, quint64 perBlock,
                       quint64 toEnd)
{
    const auto samples = [channels](quint64 size) {
        const quint64 word = 4 * channels;
        return size < word ? 0 : (size - word) / word * 8 + 1;
    };
    if (perBlock % 8 != 1 || perBlock > samples(align))
        return 0;
    return blockFrames(bytes, align, perBlock, toEnd, samples);
}

// MS ADPCM keeps two samples per channel in a 7-byte header, then two per
// byte. SoX refuses blocks too small for their count.
quint64 msAdpcmFrames(quint64 bytes, quint64 align, quint64 channels, quint64 perBlock,
                      quint64 toEnd)
{
    const auto samples = [channels](quint64 size) {
        const quint64 header = 7 * channels;
        return size < header ? 0 : (size - header) * 2 / channels + 2;
    };
    if (align == 0 || perBlock > samples(align))
        return 0;
    return blockFrames(bytes, align, perBlock, toEnd, samples);
}

// GSM 6.10 as WAV keeps two 160-sample frames in each 65-byte block, and a
// block cut short decodes to nothing.
constexpr quint64 GsmBlockBytes = 65;
constexpr quint64 GsmBlockSamples = 320;

// Samples per channel that SoX decodes from the data, whatever the fact
// chunk says, with toEnd bytes from the data's last block to the end of the
// file; 0 when SoX would refuse the coding's fields.
quint64 decodedFrames(const WavFormat &format, quint16 samplesPerBlock, quint64 toEnd)
{
    const quint64 channels = format.channels;
    const quint64 bytes = format.dataBytes;
    const quint64 align = format.blockAlign;
    switch (format.formatTag) {
    case WavFormat::ImaAdpcm:
        return imaAdpcmFrames(bytes, align, channels, samplesPerBlock, toEnd);
    case WavFormat::MsAdpcm:
        return msAdpcmFrames(bytes, align, channels, samplesPerBlock, toEnd);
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

// Whether the bytes from offset to the end of the file are chunks, each
// header naming a chunk whose body ends where the next begins.
bool chunksToTheEnd(Pieces &pieces, qint64 offset, qint64 fileSize, bool bigEndian)
{
    while (offset + 8 <= fileSize) {
        const QByteArrayView header = pieces.at(offset, 8);
        if (header.size() < 8)
            return false;
        const quint32 size =
            bigEndian ? qFromBigEndian<quint32>(header.data() + 4) : le32(header.data() + 4);
        offset += 8 + qint64(size) + (size & 1);
    }
    return offset == fileSize;
}

} // namespace

WavFormat WavFormat::read(const QString &path, Platform::Handle *opened)
{
    Platform::FileStatus status;
    const int handle = Platform::openRegularFile(path, &status);
    if (handle < 0) {
        WavFormat format;
        if (status.exists() && status.kind != Platform::FileKind::Regular) {
            format.problem = Problem::NotARegularFile;
            format.kind = status.kind;
        } else {
            format.problem = Problem::CannotOpen;
            format.openError = Platform::lastError();
        }
        return format;
    }
    if (opened)
        opened->reset(::fcntl(handle, F_DUPFD_CLOEXEC, 0));
    QFile file;
    if (!file.open(handle, QIODevice::ReadOnly | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        WavFormat format;
        format.problem = Problem::CannotRead;
        return format;
    }
    return read(file);
}

WavFormat WavFormat::read(QIODevice &device)
{
    WavFormat format;
    const qint64 fileSize = device.size();
    if (!device.seek(0)) {
        format.problem = Problem::CannotRead;
        return format;
    }
    Pieces pieces(device, fileSize);
    format.start = pieces.at(0, 32).toByteArray();
    const QByteArrayView riff =
        QByteArrayView(format.start).first(qMin<qsizetype>(format.start.size(), 12));
    // SoX reads RIFX, RIFF in big-endian numbers, and RF64, whose sizes
    // beyond 4 GB stand in a ds64 chunk first, as it reads RIFF.
    const bool bigEndian = riff.startsWith("RIFX");
    const bool rf64 = riff.startsWith("RF64");
    if (riff.size() < 12 || !(riff.startsWith("RIFF") || bigEndian || rf64)
        || riff.sliced(8, 4) != "WAVE") {
        format.problem = Problem::NoRiffHeader;
        return format;
    }
    const auto u32 = [bigEndian](const char *bytes) {
        return bigEndian ? qFromBigEndian<quint32>(bytes) : le32(bytes);
    };
    const auto u16 = [bigEndian](const char *bytes) {
        return bigEndian ? qFromBigEndian<quint16>(bytes) : le16(bytes);
    };
    quint64 riffSize = u32(riff.data() + 4);
    quint64 rf64DataSize = 0;
    if (rf64 && riffSize == UnknownSize) {
        const QByteArrayView ds64 = pieces.at(12, 8 + 16);
        if (ds64.size() == 24 && ds64.startsWith("ds64")) {
            riffSize = qFromLittleEndian<quint64>(ds64.data() + 8);
            rf64DataSize = qFromLittleEndian<quint64>(ds64.data() + 16);
        }
    }
    const qint64 riffEnd = qint64(qMin<quint64>(riffSize, quint64(1) << 62)) + 8;

    bool haveFormat = false;
    bool haveFact = false;
    quint64 fact = 0;
    quint16 samplesPerBlock = 0;
    // Every chunk up to the sound is walked, however many there are.
    for (qint64 offset = 12; offset + 8 <= fileSize;) {
        const QByteArrayView header = pieces.at(offset, 8);
        if (header.size() < 8)
            break;
        const quint32 id = le32(header.data());
        const quint32 size = u32(header.data() + 4);
        const qint64 body = offset + 8;
        // SoX takes the first format chunk, whatever others follow.
        if (id == FormatId && !haveFormat) {
            const QByteArrayView fmt = pieces.at(body, qMin<qint64>(size, 20));
            if (size < 16 || fmt.size() < 16) {
                format.problem = Problem::FormatCutShort;
                return format;
            }
            format.formatTag = u16(fmt.data());
            format.channels = u16(fmt.data() + 2);
            format.sampleRate = u32(fmt.data() + 4);
            format.blockAlign = u16(fmt.data() + 12);
            format.bitsPerSample = u16(fmt.data() + 14);
            // Block codings keep their samples per block right after the
            // size of their extra fields.
            if (fmt.size() >= 20 && u16(fmt.data() + 16) >= 2)
                samplesPerBlock = u16(fmt.data() + 18);
            if (format.channels == 0) {
                format.problem = Problem::NoChannels;
                return format;
            }
            if (format.formatTag == ImaAdpcm && format.blockAlign <= 4u * format.channels) {
                format.problem = Problem::EmptyBlocks;
                return format;
            }
            haveFormat = true;
        } else if (id == FactId && size >= 4) {
            if (const QByteArrayView count = pieces.at(body, 4); count.size() == 4) {
                fact = u32(count.data());
                haveFact = true;
            }
        } else if (id == DataId) {
            if (!haveFormat)
                break;
            const quint64 present = quint64(fileSize - body);
            // RF64 gives the data's size in its ds64 chunk.
            const bool sizeElsewhere = rf64 && size == UnknownSize;
            const quint64 declared = sizeElsewhere ? rf64DataSize : size;
            format.declaredDataBytes = declared;
            // A recorder that streams cannot know the length when it writes
            // the header, and leaves 0 or all ones there. A 0 is the truth
            // where the RIFF size says the file is complete, or chunks follow
            // to the end of the file.
            if (sizeElsewhere ? declared == ~quint64(0) : size == UnknownSize)
                format.length = Length::Unknown;
            else if (declared == 0 && present > 0 && riffEnd != fileSize
                     && !chunksToTheEnd(pieces, body, fileSize, bigEndian))
                format.length = Length::Unset;
            else if (declared > present)
                format.length = Length::PastEnd;
            format.dataBytes = format.length == Length::Consistent ? declared : present;
            format.complete = format.length == Length::Consistent
                              && body + qint64(declared) <= riffEnd && riffEnd <= fileSize;
            const quint64 lastBlock = format.blockAlign > 0
                                          ? format.dataBytes / format.blockAlign * format.blockAlign
                                          : 0;
            format.frames =
                decodedFrames(format, samplesPerBlock, quint64(fileSize - body) - lastBlock);
            // The fact chunk counts the samples before the last block's
            // padding, unless it claims more than the data holds.
            format.writtenFrames = haveFact && fact <= format.frames ? fact : format.frames;
            return format;
        }
        offset = body + qint64(size) + (size & 1);
    }
    format.problem = haveFormat ? Problem::NoDataChunk : Problem::NoFormatChunk;
    return format;
}
