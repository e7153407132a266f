// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/SoxCommand.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QtEndian>

// Files, stand-in programs and environment for tests that need no window.

// Writes a file afresh, with the given permissions when there are any.
inline bool writeFile(const QString &path, const QByteArray &bytes,
                      QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !permissions || file.setPermissions(permissions);
}

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The hidden folders a conversion stages its result in, left in a folder.
inline QStringList stagingFoldersIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".wavoria-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The sox the program itself would run from an empty start directory.
inline QString installedSox()
{
    return SoxCommand::findSox(QString());
}

// Puts an executable sox into a folder that runs the given shell commands;
// $SOX in them names the installed sox.
inline bool placeSox(const QString &folder, const QString &commands)
{
    const QString path = QDir(folder).filePath(QStringLiteral("sox"));
    const QByteArray script =
        "#!/bin/sh\nSOX='" + QFile::encodeName(installedSox()) + "'\n" + commands.toUtf8() + '\n';
    return writeFile(path, script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Empty when the bytes begin with the header SoX writes for the phone: RIFF
// WAVE, IMA ADPCM, one channel at the rate, 256-byte blocks of 4-bit samples,
// and a RIFF size that matches the file; else what differs. Read byte by
// byte, not through the program's own reader.
inline QString phoneHeaderProblem(const QByteArray &wav, int rate)
{
    if (wav.size() < 36 || !wav.startsWith("RIFF") || wav.mid(8, 8) != "WAVEfmt ")
        return QStringLiteral("no RIFF WAVE header with a format chunk");
    // Byte by byte indeed: a pointer into the bytes would be read past a
    // string the compiler takes for empty.
    const auto byte = [&wav](int at) {
        return quint32(quint8(wav.at(at)));
    };
    const auto le16 = [&byte](int at) {
        return byte(at) | byte(at + 1) << 8;
    };
    const auto le32 = [&le16](int at) {
        return le16(at) | le16(at + 2) << 16;
    };
    struct Field {
        const char *name;
        quint32 actual;
        quint32 expected;
    };
    const Field fields[] = {{"RIFF size + 8", le32(4) + 8, quint32(wav.size())},
                            {"format tag", le16(20), 0x0011},
                            {"channels", le16(22), 1},
                            {"rate", le32(24), quint32(rate)},
                            {"block align", le16(32), 256},
                            {"bits per sample", le16(34), 4}};
    for (const Field &field : fields)
        if (field.actual != field.expected)
            return QStringLiteral("%1 is %2, not %3")
                .arg(QLatin1String(field.name))
                .arg(field.actual)
                .arg(field.expected);
    return {};
}

// Sets an environment variable for as long as it is kept, and puts back what
// was there before.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_before(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_before);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_before;
};
