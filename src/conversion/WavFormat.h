#pragma once

#include <QString>
#include <QtGlobal>

// What the header of a RIFF WAVE file says about its samples, and whether the
// file really holds as many bytes as the header claims.
struct WavFormat {
    static constexpr quint16 ImaAdpcm = 0x0011;

    quint16 formatTag = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    quint32 dataBytes = 0;
    // Samples per channel: the fact chunk's count, else what whole IMA ADPCM
    // blocks hold; 0 when neither tells.
    quint32 frames = 0;
    bool complete = false;
    // Empty when the file is a WAV file with a format and a data chunk.
    QString error;

    static WavFormat read(const QString &path);
};
