// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoxOutputReader.h"

#include "platform/Platform.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

// From Qt 6.5 a view is matched by a function of its own name.
QRegularExpressionMatch matchIn(const QRegularExpression &pattern, QStringView text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return pattern.matchView(text);
#else
    return pattern.match(text);
#endif
}

// The white space of SoX's lines, as a pattern's \s matches it.
bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

// Words are compared in place, without a call for each: every line of a
// flood is looked at this way.
template <qsizetype N> bool startsWith(QStringView text, const char (&word)[N])
{
    constexpr qsizetype Size = N - 1;
    if (text.size() < Size)
        return false;
    for (qsizetype i = 0; i < Size; ++i)
        if (text[i].unicode() != uchar(word[i]))
            return false;
    return true;
}

template <qsizetype N> bool is(QStringView text, const char (&word)[N])
{
    return text.size() == N - 1 && startsWith(text, word);
}

bool isDigitOrPoint(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}

} // namespace

void SoxOutputReader::feed(const QByteArray &bytes)
{
    // Each byte is looked at at most twice, once for each end of line,
    // whether SoX ends its lines often or never.
    const char *const end = bytes.constEnd();
    const char *begin = bytes.constBegin();
    const auto next = [end](const char *from, char c) {
        const void *found = std::memchr(from, c, size_t(end - from));
        return found ? static_cast<const char *>(found) : end;
    };
    const char *newline = next(begin, '\n');
    const char *carriageReturn = next(begin, '\r');
    while (begin != end) {
        if (newline < begin)
            newline = next(begin, '\n');
        if (carriageReturn < begin)
            carriageReturn = next(begin, '\r');
        const char *const stop = std::min(newline, carriageReturn);
        if (stop == end) {
            append(begin, end - begin);
            break;
        }
        lineEnded(begin, stop, stop == newline);
        begin = stop + 1;
    }
    passOn();
}

void SoxOutputReader::finish()
{
    if (!m_pending.isEmpty() || m_pendingCut) {
        endLine(m_pending, m_pendingCut, true);
        m_pending.clear();
        m_pendingCut = false;
    }
    passOn();
}

void SoxOutputReader::append(const char *bytes, qsizetype size)
{
    const qsizetype room = MaxLineBytes - m_pending.size();
    if (size > room) {
        size = room;
        m_pendingCut = true;
    }
    m_pending.append(bytes, size);
}

void SoxOutputReader::lineEnded(const char *begin, const char *stop, bool newline)
{
    // A line that came whole in this piece is read where it is.
    if (m_pending.isEmpty() && !m_pendingCut) {
        const qsizetype size = stop - begin;
        endLine(QByteArrayView(begin, std::min(size, MaxLineBytes)), size > MaxLineBytes, newline);
        return;
    }
    append(begin, stop - begin);
    endLine(m_pending, m_pendingCut, newline);
    // Keeps the buffer for the next line.
    m_pending.truncate(0);
    m_pendingCut = false;
}

void SoxOutputReader::endLine(QByteArrayView bytes, bool cut, bool newline)
{
    // The bytes' white space goes before the line is decoded; only at a
    // character beyond ASCII is there more to look for.
    QString text = QString::fromLocal8Bit(bytes.trimmed());
    if (!text.isEmpty() && (text.front().unicode() >= 0x80 || text.back().unicode() >= 0x80))
        text = std::move(text).trimmed();
    if (cut)
        text += QChar(0x2026);
    if (newline || !text.isEmpty())
        take(text, newline);
}

void SoxOutputReader::take(const QString &text, bool endOfLine)
{
    // SoX redraws its progress line in place after a carriage return, and a
    // message it prints meanwhile continues that line: what follows the
    // clip count is a line of its own. "In:62.0% 00:00:03.97 [00:00:02.43]
    // Out:31.7k [======|======]        Clip:0    ".
    if (startsWith(text, "In:")) {
        const QStringView line(text);
        qsizetype at = 3;
        while (at < line.size() && isSpace(line.at(at)))
            ++at;
        const qsizetype digits = at;
        while (at < line.size() && isDigitOrPoint(line.at(at)))
            ++at;
        const qsizetype clip = line.indexOf(QLatin1String("Clip:"), at);
        if (at > digits && at < line.size() && line.at(at) == QLatin1Char('%') && clip > at) {
            qsizetype ends = clip + 5;
            while (ends < line.size() && !isSpace(line.at(ends)))
                ++ends;
            m_progressLine = line.first(ends).toString();
            m_percentAt = digits;
            m_percentSize = at - digits;
            qsizetype message = ends;
            while (message < line.size() && isSpace(line.at(message)))
                ++message;
            if (message < line.size())
                takeLine(line.mid(message).toString());
            return;
        }
    }
    if (endOfLine || !text.isEmpty())
        takeLine(text);
}

void SoxOutputReader::passOn()
{
    if (!m_lines.isEmpty()) {
        emit lines(m_lines);
        m_lines.clear();
    }
    if (!m_progressLine.isEmpty()) {
        // Only the last value counts, and it is read only now.
        const double percent =
            QStringView(m_progressLine).sliced(m_percentAt, m_percentSize).toDouble();
        emit progress(qBound(0, int(percent), 100), m_progressLine);
        m_progressLine.clear();
    }
}

void SoxOutputReader::takeLine(const QString &text)
{
    static const QRegularExpression duration(QStringLiteral("^Duration\\s*:.*=\\s*(\\d+) samples"));
    // Its first line says the name SoX begins its messages with, so that a
    // file name in a later line cannot pass for a message.
    static const QRegularExpression version(QStringLiteral("^(.+):\\s+SoX v\\S+$"));
    bool warning = false;
    if (startsWith(text, "Output File")) {
        m_inOutputHeader = true;
    } else if (m_inOutputHeader && startsWith(text, "Duration")) {
        if (const QRegularExpressionMatch match = duration.match(text); match.hasMatch()) {
            m_announcedFrames = match.captured(1).toULongLong();
            m_inOutputHeader = false;
        }
    } else if (is(text, "Aborted.")) {
        m_aborted = true;
    } else if (const std::optional<Message> said = message(text)) {
        if (!takeMessage(*said))
            return;
        warning = is(said->level, "WARN") || is(said->level, "FAIL");
    } else if (m_name.isEmpty() && text.contains(QLatin1String("SoX v"))) {
        if (const QRegularExpressionMatch match = version.match(text); match.hasMatch())
            m_name = match.captured(1);
    }
    m_lines.append({text, warning});
}

std::optional<SoxOutputReader::Message> SoxOutputReader::message(QStringView line) const
{
    // SoX begins a message with the name it was started by, whatever path
    // that is, then its level and the part of SoX that speaks:
    // "/usr/bin/sox WARN rate: rate clipped 5 samples; decrease volume?".
    constexpr qsizetype LevelSize = 4;
    const auto isLevel = [](QStringView word) {
        return is(word, "FAIL") || is(word, "WARN") || is(word, "INFO") || is(word, "DBUG");
    };
    qsizetype at = m_name.size();
    if (m_name.isEmpty()) {
        // Until SoX has said its name, the first level between spaces tells.
        at = line.indexOf(QLatin1Char(' '));
        while (at >= 0
               && !(line.size() > at + LevelSize + 1
                    && line.at(at + LevelSize + 1) == QLatin1Char(' ')
                    && isLevel(line.sliced(at + 1, LevelSize))))
            at = line.indexOf(QLatin1Char(' '), at + 1);
    } else if (!line.startsWith(m_name)) {
        return {};
    }
    if (at <= 0 || line.size() < at + LevelSize + 2 || line.at(at) != QLatin1Char(' ')
        || line.at(at + LevelSize + 1) != QLatin1Char(' '))
        return {};
    Message said{line.mid(at + 1, LevelSize), {}, line.mid(at + LevelSize + 2)};
    if (!isLevel(said.level))
        return {};
    const qsizetype colon = said.text.indexOf(QLatin1String(": "));
    if (colon <= 0 || said.text.first(colon).contains(QLatin1Char(' ')))
        return {};
    said.source = said.text.first(colon);
    said.text = said.text.mid(colon + 2);
    return said;
}

bool SoxOutputReader::takeMessage(const Message &said)
{
    static const QRegularExpression chain(
        QStringLiteral("^effects chain: (\\S+)\\s+(\\d+)Hz\\s+(\\d+) channels"));
    // An effect names itself; the input and output name their file first.
    static const QRegularExpression effectClipped(QStringLiteral("^(\\S+) clipped (\\d+) samples"));
    static const QRegularExpression fileClipped(
        QStringLiteral("' (input|output) clipped (\\d+) samples$"));
    // SoX_ng speaks as "sox_ng" where SoX says "sox".
    const bool fromSox = is(said.source, "sox") || is(said.source, "sox_ng");
    if (is(said.level, "INFO") && fromSox) {
        if (!m_ignoredOverwrite.isEmpty() && said.text.startsWith(QLatin1String("Overwriting"))
            && said.text == QStringLiteral("Overwriting `%1'").arg(m_ignoredOverwrite))
            return false;
        if (said.text.startsWith(QLatin1String("effects chain:")))
            if (const QRegularExpressionMatch match = matchIn(chain, said.text); match.hasMatch())
                m_chain.append({match.captured(1),
                                {match.captured(2).toLongLong(), match.captured(3).toInt()}});
    } else if (is(said.level, "FAIL")) {
        if (m_failure == ConversionResult::SoxReason::None)
            takeFailure(said);
    } else if (is(said.level, "WARN")) {
        if (said.text.contains(QLatin1String(" clipped "))) {
            QRegularExpressionMatch match = matchIn(effectClipped, said.text);
            if (!(match.hasMatch() && match.capturedView(1) == said.source))
                match = fromSox ? matchIn(fileClipped, said.text) : QRegularExpressionMatch();
            if (match.hasMatch()) {
                quint64 &count = m_clips[match.captured(1)];
                count = std::max(count, match.captured(2).toULongLong());
            }
        } else if (said.text.contains(QLatin1String("Premature EOF"))) {
            m_inputEndedEarly = true;
        }
    }
    return true;
}

void SoxOutputReader::takeFailure(const Message &said)
{
    using Reason = ConversionResult::SoxReason;
    // "can't open input file `notes.wav': WAVE: RIFF header not found": what
    // follows the name is why, in the words of SoX's reader or the system's.
    static const QLatin1String cannotOpen("can't open input file `");
    QStringView why = said.text;
    const bool opening = why.startsWith(cannotOpen);
    if (const qsizetype named = why.lastIndexOf(QLatin1String("': ")); opening && named > 0)
        why = why.mid(named + 3);
    m_failureText = why.toString();
    // SoX 14.4.2's words, and SoX_ng's where they differ; SoX_ng writes them
    // in lower case.
    struct Phrases {
        Reason reason;
        std::initializer_list<QLatin1String> phrases;
    };
    static const Phrases kinds[] = {
        {Reason::NotWav, {QLatin1String("RIFF header not found")}},
        {Reason::NotSoundFile,
         {QLatin1String("can't determine type"), QLatin1String("no handler for")}},
        {Reason::NotOfItsType,
         {QLatin1String("does not begin with magic word"), QLatin1String("Format not recognised"),
          QLatin1String("can't find Sun/NeXT/DEC identifier")}},
        {Reason::CutShort,
         {QLatin1String("don't understand .wav size"), QLatin1String("file is truncated")}},
        // A coding SoX knows, in a form of it SoX does not decode.
        {Reason::Undecodable,
         {QLatin1String("padded samples"), QLatin1String("can only handle"),
          QLatin1String("does not support this data size")}},
        {Reason::UnknownCoding,
         {QLatin1String("is not supported"), QLatin1String("Unknown WAV file encoding")}},
        {Reason::DamagedHeader,
         {QLatin1String("chunk fmt not found"), QLatin1String("fmt chunk not found"),
          QLatin1String("find data chunk"), QLatin1String("fmt chunk is too short"),
          QLatin1String("makes no sense"), QLatin1String("expects samplesPerBlock"),
          QLatin1String("incompatible with blockAlign"), QLatin1String("expects wExtSize"),
          QLatin1String("channel count is zero"), QLatin1String("file is malformed")}},
    };
    for (const Phrases &kind : kinds)
        for (const QLatin1String phrase : kind.phrases)
            if (why.contains(phrase, Qt::CaseInsensitive)) {
                m_failure = kind.reason;
                return;
            }
    // Only the system's own reason, as SoX took it from strerror(), is an
    // open that failed.
    if (opening)
        for (int error = 1; error < 134; ++error)
            if (why == Platform::errorText(error)) {
                m_failure = Reason::CannotOpen;
                return;
            }
    m_failure = Reason::Other;
}

SoxOutputReader::Clip SoxOutputReader::worstClip() const
{
    using Stage = ConversionResult::ClipStage;
    if (m_clips.isEmpty())
        return {};
    const auto named = [this](QLatin1String name) {
        return std::find_if(m_chain.cbegin(), m_chain.cend(),
                            [name](const auto &stage) { return stage.first == name; });
    };
    const auto input = named(QLatin1String("input"));
    const auto output = named(QLatin1String("output"));
    if (input == m_chain.cend() || output == m_chain.cend())
        return {Stage::Unknown, 0};
    Clip worst{Stage::Unknown, 0};
    double worstShare = 0;
    // In the chain's order: of stages that spoilt the same share, the
    // earliest is where the clipping began, the input itself before the
    // effects that only clip it again.
    for (const auto &[name, stage] : m_chain) {
        const auto clip = m_clips.constFind(name);
        if (clip == m_clips.constEnd() || stage.rate <= 0 || stage.channels <= 0)
            continue;
        Stage terms = Stage::Unknown;
        if (name == QLatin1String("input"))
            terms = Stage::Input;
        else if (stage == output->second)
            terms = Stage::Output;
        else if (name == QLatin1String("channels") && stage.rate == input->second.rate)
            terms = Stage::Mixing;
        else
            continue;
        // The same stretch of sound makes samples in proportion to a stage's
        // rate and channels.
        const double share = double(*clip) / (double(stage.rate) * stage.channels);
        if (share > worstShare) {
            worstShare = share;
            worst = {terms, *clip};
        }
    }
    return worst;
}
