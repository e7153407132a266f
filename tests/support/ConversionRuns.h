// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TestFiles.h"
#include "conversion/Ending.h"
#include "conversion/SoxConversion.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QtEndian>

// Conversions run as the window runs them, and what bare SoX and its files
// say, read byte by byte rather than through the program's own reader.

using Outcome = SoxConversion::Outcome;

inline bool sox(const QStringList &arguments)
{
    return QProcess::execute(installedSox(), arguments) == 0;
}

// The input most rows convert: 2 s of two tones in 16-bit stereo at 44.1 kHz,
// as a computer usually makes a WAV file.
inline bool stereoSound(const QString &path)
{
    return sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                QStringLiteral("16"), path, QStringLiteral("synth"), QStringLiteral("2"),
                QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("sine"),
                QStringLiteral("660")});
}

// Sets a little-endian 32-bit field of a WAV file.
inline QByteArray patched(QByteArray wav, qsizetype at, quint32 value)
{
    qToLittleEndian(value, wav.data() + at);
    return wav;
}

inline qint64 samples(const QString &path)
{
    QProcess soxi;
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-s"), path});
    soxi.waitForFinished();
    return soxi.exitCode() == 0 ? soxi.readAllStandardOutput().trimmed().toLongLong() : -1;
}

inline QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Every file below a folder with its contents' digest, to see that a run
// touched nothing but its target.
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, digest(path));
    }
    return files;
}

inline quint32 le32At(const QByteArray &wav, qsizetype at)
{
    return at + 4 <= wav.size() ? qFromLittleEndian<quint32>(wav.constData() + at) : 0;
}

// Where a chunk of a WAV file begins, walking its chunks; -1 when it has none.
inline qsizetype chunkAt(const QByteArray &wav, const QByteArray &id)
{
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        if (wav.mid(at, 4) == id)
            return at;
        const quint32 size = le32At(wav, at + 4);
        at += 8 + qsizetype(size) + (size & 1);
    }
    return -1;
}

// What SoX says it wrote into a file of a block coding: the fact chunk's
// count and the bytes of its blocks. Read byte by byte, not through the
// program's own reader.
inline QString writtenCount(const QString &path)
{
    const QByteArray wav = contents(path);
    const qsizetype fact = chunkAt(wav, "fact");
    const qsizetype data = chunkAt(wav, "data");
    if (fact < 0 || data < 0)
        return QStringLiteral("no fact or data chunk");
    return QStringLiteral("%1 samples in %2 bytes")
        .arg(le32At(wav, fact + 8))
        .arg(le32At(wav, data + 4));
}

struct Run {
    Outcome outcome = Outcome::Converted;
    ConversionResult result;
    QString summary;
    QStringList lines;
    QList<int> progress;
    QStringList progressLines;
    // The command as the console shows it.
    QString command;
};

inline Run convert(const SoxConversion::Request &request)
{
    Run run;
    SoxConversion conversion(request);
    QObject::connect(&conversion, &SoxConversion::outputLines,
                     [&run](const SoxOutputReader::Lines &lines) {
                         for (const SoxOutputReader::Line line : lines)
                             run.lines << line.text();
                     });
    QObject::connect(&conversion, &SoxConversion::progress,
                     [&run](int percent, const QString &line) {
                         run.progress << percent;
                         run.progressLines << line;
                     });
    QObject::connect(&conversion, &SoxConversion::started,
                     [&run](const QString &command) { run.command = command; });
    QSignalSpy finished(&conversion, &SoxConversion::finished);
    conversion.start();
    if (finished.isEmpty())
        finished.wait(60000);
    if (!finished.isEmpty()) {
        run.result = finished.constFirst().at(0).value<ConversionResult>();
        run.outcome = run.result.outcome;
        run.summary = Ending::sentence(run.result);
    }
    return run;
}
