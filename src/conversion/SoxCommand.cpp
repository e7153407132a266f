// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoxCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

// SOX_OPTS would add options of the user's to every run.
constexpr char SoxOptions[] = "SOX_OPTS";

// Whether a shell reads the word as it stands. Looked at character by
// character: a regular expression is compiled on the first Convert, before SoX.
bool plain(const QString &word)
{
    static constexpr QLatin1String Marks("_@%+=:,./-");
    return !word.isEmpty() && std::all_of(word.cbegin(), word.cend(), [](QChar c) {
        const char16_t code = c.unicode();
        return (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z')
               || (code >= u'0' && code <= u'9') || (code < 0x80 && Marks.contains(c));
    });
}

QString quoted(const QString &word)
{
    if (plain(word))
        return word;
    return QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''"))
           + QLatin1Char('\'');
}

// The types of sound file that Debian's SoX 14.4.2 and SoX_ng 14.7 read, as
// their --help lists them; no device, which -t would make SoX record from.
constexpr const char *FileTypes[] = {
    "3g2",  "3gp",  "3gp2",   "3gpp",     "3gpp2", "8svx",  "aac",    "ac3",    "adts",   "adx",
    "aif",  "aifc", "aiff",   "aiffc",    "al",    "amb",   "amr-nb", "amr-wb", "anb",    "ape",
    "apm",  "aptx", "aptxhd", "argo_asf", "asf",   "ast",   "au",     "avi",    "avr",    "awb",
    "caf",  "cdda", "cdr",    "cvs",      "cvsd",  "cvu",   "dat",    "dff",    "dfpwm",  "dsf",
    "dts",  "dvd",  "dvms",   "eac3",     "f32",   "f4",    "f4v",    "f64",    "f8",     "fap",
    "flac", "flv",  "fssd",   "gsm",      "gsrt",  "gxf",   "hcom",   "htk",    "ima",    "ircam",
    "ism",  "isma", "ismv",   "kvag",     "la",    "lpc",   "lpc10",  "lu",     "m1a",    "m4a",
    "m4b",  "m4v",  "mat",    "mat4",     "mat5",  "maud",  "mj2",    "mkv",    "mlp",    "mov",
    "mp1",  "mp2",  "mp3",    "mp4",      "mpc2k", "mpeg",  "mpegts", "mpg",    "mxf",    "nist",
    "nsp",  "nut",  "oga",    "ogg",      "opus",  "paf",   "prc",    "psp",    "pvf",    "ra",
    "raw",  "rm",   "rso",    "s1",       "s16",   "s2",    "s24",    "s3",     "s32",    "s4",
    "s8",   "sb",   "sbc",    "sd2",      "sds",   "sf",    "sl",     "sln",    "smjpeg", "smp",
    "snd",  "sndr", "sndt",   "sou",      "sox",   "speex", "sph",    "spx",    "svcd",   "svx",
    "sw",   "tta",  "txw",    "u1",       "u16",   "u2",    "u24",    "u3",     "u32",    "u4",
    "u8",   "ub",   "ul",     "uw",       "vag",   "vcd",   "vms",    "vob",    "voc",    "vorbis",
    "vox",  "w64",  "wav",    "wavpcm",   "webm",  "wma",   "wsaud",  "wsd",    "wtv",    "wv",
    "wve",  "xa",   "xi"};

// Whether SoX tells the file's type from its first bytes, as it does before
// it looks at the name: the magic numbers of the types Debian's SoX reads.
bool typeFromContents(QByteArrayView start)
{
    const auto at = [start](qsizetype offset, QByteArrayView magic) {
        return start.size() >= offset + magic.size() && start.sliced(offset, magic.size()) == magic;
    };
    for (const QByteArrayView magic : {QByteArrayView("Creative Voice File\x1a"),
                                       QByteArrayView("SOUND SAMPLE DATA"),
                                       QByteArrayView("ALawSoundFile**"),
                                       QByteArrayView("#!AMR"),
                                       QByteArrayView("NIST_1A"),
                                       QByteArrayView("LM8953"),
                                       QByteArrayView("SOUND\x1a"),
                                       QByteArrayView(".snd"),
                                       QByteArrayView("dns."),
                                       QByteArrayView("\0ds.", 4),
                                       QByteArrayView(".sd\0", 4),
                                       QByteArrayView("fLaC"),
                                       QByteArrayView("2BIT"),
                                       QByteArrayView("caff"),
                                       QByteArrayView("wvpk"),
                                       QByteArrayView(" paf"),
                                       QByteArrayView(".SoX"),
                                       QByteArrayView("XoS."),
                                       QByteArrayView("XA\0\0", 4),
                                       QByteArrayView("XAI\0", 4),
                                       QByteArrayView("XAJ\0", 4)})
        if (at(0, magic))
            return true;
    if (at(0, "OggS"))
        return true;
    if ((at(0, "RIFF") || at(0, "RIFX") || at(0, "RF64")) && at(8, "WAVE"))
        return true;
    if (at(0, "FORM"))
        for (const char *kind : {"AIFF", "AIFC", "8SVX", "MAUD"})
            if (at(8, QByteArrayView(kind)))
                return true;
    // IRCAM's sound files, whichever their byte order.
    return at(0, QByteArrayView("\x64\xa3", 2)) || at(2, QByteArrayView("\xa3\x64", 2));
}

} // namespace

namespace SoxCommand {

QString inputType(const QString &name, QByteArrayView start)
{
    const QString fileName = QFileInfo(name).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || typeFromContents(start))
        return {};
    const QString extension = fileName.mid(dot + 1).toLower();
    // SoX tells a WAV file by its contents, and refuses what is none either
    // way: a .wav name needs no telling.
    if (extension == QLatin1String("wav"))
        return {};
    for (const char *type : FileTypes)
        if (extension == QLatin1String(type))
            return extension;
    return {};
}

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

QStringList arguments(const QString &input, const QString &output, int rate, bool ignoreInputLength,
                      const QString &inputType)
{
    // --no-glob keeps SoX from reading wildcards in a name as a pattern, and
    // -t wav makes the output WAV whatever its name; -S feeds the progress bar.
    QStringList words{QStringLiteral("-V"), QStringLiteral("-S")};
    if (ignoreInputLength)
        words << QStringLiteral("--ignore-length");
    if (!inputType.isEmpty())
        words << QStringLiteral("-t") << inputType;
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
