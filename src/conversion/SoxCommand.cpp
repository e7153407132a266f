// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoxCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// SOX_OPTS would add options of the user's to every run.
constexpr char SoxOptions[] = "SOX_OPTS";

QString quoted(const QString &word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    return QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''"))
           + QLatin1Char('\'');
}

} // namespace

namespace SoxCommand {

QString findSox(const QString &startDirectory)
{
    if (!startDirectory.isEmpty()) {
        const QFileInfo local(QDir(startDirectory).filePath(QStringLiteral("sox")));
        if (local.isFile() && local.isExecutable())
            return local.absoluteFilePath();
    }
    // The search along PATH is made once, and again only when PATH changes
    // or the sox it found is no longer an executable file.
    static QString searchedPath;
    static QString found;
    const QString path = qEnvironmentVariable("PATH");
    const QFileInfo last(found);
    if (found.isEmpty() || path != searchedPath || !last.isFile() || !last.isExecutable()) {
        searchedPath = path;
        found = QStandardPaths::findExecutable(QStringLiteral("sox"));
    }
    return found;
}

void setEnvironment(QProcess &process)
{
    // Without SOX_OPTS, SoX inherits the environment as it is, with no copy.
    if (!qEnvironmentVariableIsSet(SoxOptions))
        return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QString::fromLatin1(SoxOptions));
    process.setProcessEnvironment(environment);
}

QStringList arguments(const QString &input, const QString &output, int rate, bool ignoreInputLength)
{
    // --no-glob keeps SoX from reading wildcards in a name as a pattern, and
    // -t wav makes the output WAV whatever its name; -S feeds the progress bar.
    QStringList words{QStringLiteral("-V"), QStringLiteral("-S")};
    if (ignoreInputLength)
        words << QStringLiteral("--ignore-length");
    words << QStringLiteral("--no-glob") << input << QStringLiteral("-r") << QString::number(rate)
          << QStringLiteral("-c") << QStringLiteral("1") << QStringLiteral("-e")
          << QStringLiteral("ima-adpcm") << QStringLiteral("-t") << QStringLiteral("wav")
          << QStringLiteral("--no-glob") << output;
    return words;
}

QString shellCommand(const QString &program, const QStringList &arguments)
{
    QStringList words;
    if (qEnvironmentVariableIsSet(SoxOptions))
        words << QStringLiteral("env") << QStringLiteral("-u") << QString::fromLatin1(SoxOptions);
    words << quoted(program);
    for (const QString &argument : arguments)
        words << quoted(argument);
    return words.join(QLatin1Char(' '));
}

} // namespace SoxCommand
