// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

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

// Samples per channel in a block of a block coding; 0 when the coding has no
// blocks or its header does not allow one.
quint64 samplesPerBlock(const WavFormat &format, quint16 extraSamplesPerBlock)
{
    const quint64 channels = format.channels;
    switch (format.formatTag) {
    case WavFormat::ImaAdpcm:
        return (format.blockAlign / channels - 4) * 2 + 1;
    case WavFormat::MsAdpcm:
    case WavFormat::Gsm610:
        return extraSamplesPerBlock;
    default:
        return 0;
    }
}

bool isBlockCoding(quint16 tag)
{
    return tag == WavFormat::ImaAdpcm || tag == WavFormat::MsAdpcm || tag == WavFormat::Gsm610;
}

void countFrames(WavFormat &format, quint16 extraSamplesPerBlock, bool haveFact, quint64 fact)
{
    if (format.blockAlign == 0 || format.channels == 0)
        return;
    if (!isBlockCoding(format.formatTag)) {
        format.frames = format.dataBytes / format.blockAlign;
        return;
    }
    const quint64 perBlock = samplesPerBlock(format, extraSamplesPerBlock);
    quint64 capacity = format.dataBytes / format.blockAlign * perBlock;
    // IMA ADPCM decodes a last block that was cut short as far as it goes.
    const quint64 rest = format.dataBytes % format.blockAlign;
    if (format.formatTag == WavFormat::ImaAdpcm && rest > 4u * format.channels)
        capacity += (rest / format.channels - 4) * 2 + 1;
    // The fact chunk gives the exact count, unless it claims more than the
    // blocks can hold.
    format.frames = haveFact && fact <= capacity ? fact : capacity;
}

} // namespace

WavFormat WavFormat::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        WavFormat format;
        format.error = file.errorString();
        return format;
    }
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
    quint16 extraSamplesPerBlock = 0;
    qint64 offset = 12;
    while (offset + 8 <= fileSize) {
        if (!device.seek(offset))
            break;
        const QByteArray header = device.read(8);
        if (header.size() < 8)
            break;
        const QByteArray id = header.left(4);
        const quint32 size = le32(header, 4);
        const qint64 body = offset + 8;
        if (id == "fmt ") {
            const QByteArray fmt = device.read(qMin<qint64>(size, 22));
            if (size < 16 || fmt.size() < 16) {
                format.error = QCoreApplication::translate("WavFormat", "format chunk cut short");
                return format;
            }
            format.formatTag = le16(fmt, 0);
            format.channels = le16(fmt, 2);
            format.sampleRate = le32(fmt, 4);
            format.blockAlign = le16(fmt, 12);
            format.bitsPerSample = le16(fmt, 14);
            // The samples per block that block codings keep after the basic fields.
            if (fmt.size() >= 22 && le16(fmt, 16) >= 4)
                extraSamplesPerBlock = le16(fmt, 20);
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
            countFrames(format, extraSamplesPerBlock, haveFact, fact);
            return format;
        }
        offset = body + qint64(size) + (size & 1);
    }
    format.error = haveFormat ? QCoreApplication::translate("WavFormat", "no data chunk")
                              : QCoreApplication::translate("WavFormat", "no format chunk");
    return format;
}
