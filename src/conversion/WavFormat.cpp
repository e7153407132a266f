#include "WavFormat.h"

#include <QFile>
#include <QtEndian>

namespace {

quint32 le32(const char *bytes)
{
    return qFromLittleEndian<quint32>(bytes);
}

quint16 le16(const char *bytes)
{
    return qFromLittleEndian<quint16>(bytes);
}

} // namespace

WavFormat WavFormat::read(const QString &path)
{
    WavFormat format;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        format.error = file.errorString();
        return format;
    }
    const qint64 fileSize = file.size();
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE") {
        format.error = QStringLiteral("no RIFF WAVE header");
        return format;
    }
    const qint64 riffEnd = qint64(le32(riff.constData() + 4)) + 8;

    bool haveFormat = false;
    qint64 offset = 12;
    while (offset + 8 <= fileSize) {
        file.seek(offset);
        const QByteArray header = file.read(8);
        const QByteArray id = header.left(4);
        const qint64 size = le32(header.constData() + 4);
        const qint64 body = offset + 8;
        if (id == "fmt ") {
            const QByteArray fmt = file.read(qMin<qint64>(size, 16));
            if (fmt.size() < 16) {
                format.error = QStringLiteral("format chunk cut short");
                return format;
            }
            format.formatTag = le16(fmt.constData());
            format.channels = le16(fmt.constData() + 2);
            format.sampleRate = le32(fmt.constData() + 4);
            format.blockAlign = le16(fmt.constData() + 12);
            format.bitsPerSample = le16(fmt.constData() + 14);
            haveFormat = true;
        } else if (id == "fact" && size >= 4) {
            format.frames = le32(file.read(4).constData());
        } else if (id == "data") {
            if (!haveFormat)
                break;
            format.dataBytes = quint32(size);
            // Without a fact chunk, whole IMA ADPCM blocks tell the length.
            if (format.frames == 0 && format.formatTag == ImaAdpcm && format.channels > 0
                && format.blockAlign > 4 * format.channels)
                format.frames = quint32(size / format.blockAlign)
                                * ((format.blockAlign / format.channels - 4) * 2 + 1);
            format.complete = body + size <= fileSize && riffEnd <= fileSize;
            return format;
        }
        offset = body + size + (size & 1);
    }
    format.error = haveFormat ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk");
    return format;
}
