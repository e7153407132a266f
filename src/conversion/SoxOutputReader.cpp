// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoxOutputReader.h"

#include "platform/Platform.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The white space of SoX's lines, as a pattern's \s matches it.
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigitOrPoint(char c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

// Every line of a flood is looked at with these: the standard library's
// search outruns Qt's for the short words looked for.
bool is(QByteArrayView text, QByteArrayView word)
{
    return text.size() == word.size() && std::memcmp(text.data(), word.data(), text.size()) == 0;
}

qsizetype indexOf(QByteArrayView text, QByteArrayView word, qsizetype from = 0)
{
    const size_t found =
        std::string_view(text.data(), size_t(text.size()))
            .find(std::string_view(word.data(), size_t(word.size())), size_t(from));
    return found == std::string_view::npos ? -1 : qsizetype(found);
}

// Compared in place, the word's length known.
template <qsizetype Size> bool begins(QByteArrayView text, const char (&word)[Size])
{
    return text.size() >= Size - 1 && std::memcmp(text.data(), word, Size - 1) == 0;
}

bool contains(QByteArrayView text, QByteArrayView word)
{
    return indexOf(text, word) >= 0;
}

// " clipped ", looked for from its first letter: a search from the space
// would stop at every word of a flood's line.
bool saysClipped(QByteArrayView text)
{
    for (qsizetype at = indexOf(text, "clipped "); at >= 0; at = indexOf(text, "clipped ", at + 1))
        if (at > 0 && text.at(at - 1) == ' ')
            return true;
    return false;
}

// The bytes of a line as the console shows it.
QString decoded(QByteArrayView bytes)
{
    return QString::fromLocal8Bit(bytes);
}

} // namespace

QString SoxOutputReader::Line::text() const
{
    QString text = decoded(bytes);
    if (cut)
        text += QChar(0x2026);
    return text;
}

void SoxOutputReader::Lines::append(QByteArrayView bytes, bool cut, bool warning)
{
    const auto begin = quintptr(bytes.data());
    const auto piece = quintptr(m_piece.constData());
    if (!bytes.isEmpty() && begin >= piece && begin + bytes.size() <= piece + m_piece.size()) {
        m_lines.append({qsizetype(begin - piece), bytes.size(), false, cut, warning});
        return;
    }
    m_lines.append({m_copied.size(), bytes.size(), true, cut, warning});
    m_copied.append(bytes);
}

void SoxOutputReader::Lines::clear()
{
    m_piece.clear();
    m_copied.truncate(0);
    m_lines.clear();
}

void SoxOutputReader::feed(const QByteArray &bytes)
{
    m_lines.setPiece(bytes);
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

void SoxOutputReader::ignoreOverwriting(const QString &path)
{
    m_ignoredOverwrite = "Overwriting `" + path.toLocal8Bit() + '\'';
}

void SoxOutputReader::endLine(QByteArrayView bytes, bool cut, bool newline)
{
    if (!bytes.isEmpty() && (isSpace(bytes.front()) || isSpace(bytes.back())))
        bytes = bytes.trimmed();
    // Only at a character beyond ASCII is there more white space to look for.
    QByteArray trimmed;
    if (!bytes.isEmpty() && (uchar(bytes.front()) >= 0x80 || uchar(bytes.back()) >= 0x80)) {
        trimmed = decoded(bytes).trimmed().toLocal8Bit();
        bytes = trimmed;
    }
    if (newline || !bytes.isEmpty() || cut)
        take(bytes, cut, newline);
}

void SoxOutputReader::take(QByteArrayView bytes, bool cut, bool endOfLine)
{
    // SoX redraws its progress line in place after a carriage return, and a
    // message it prints meanwhile continues that line: what follows the
    // clip count is a line of its own. "In:62.0% 00:00:03.97 [00:00:02.43]
    // Out:31.7k [======|======]        Clip:0    ".
    if (begins(bytes, "In:")) {
        qsizetype at = 3;
        while (at < bytes.size() && isSpace(bytes.at(at)))
            ++at;
        const qsizetype digits = at;
        while (at < bytes.size() && isDigitOrPoint(bytes.at(at)))
            ++at;
        const qsizetype clip = indexOf(bytes, "Clip:", at);
        if (at > digits && at < bytes.size() && bytes.at(at) == '%' && clip > at) {
            qsizetype ends = clip + 5;
            while (ends < bytes.size() && !isSpace(bytes.at(ends)))
                ++ends;
            m_progressLine = bytes.first(ends).toByteArray();
            m_percentAt = digits;
            m_percentSize = at - digits;
            qsizetype message = ends;
            while (message < bytes.size() && isSpace(bytes.at(message)))
                ++message;
            if (message < bytes.size())
                takeLine(bytes.sliced(message), cut);
            return;
        }
    }
    if (endOfLine || !bytes.isEmpty() || cut)
        takeLine(bytes, cut);
}

void SoxOutputReader::passOn()
{
    if (!m_lines.isEmpty())
        emit lines(m_lines);
    // The piece goes with its lines.
    m_lines.clear();
    if (!m_progressLine.isEmpty()) {
        // Only the last value counts, and it is read only now.
        const QString line = decoded(m_progressLine);
        const double percent = QStringView(line).sliced(m_percentAt, m_percentSize).toDouble();
        // Bounded before it is made whole: a figure past an int's range has no int.
        emit progress(int(qBound(0.0, percent, 100.0)), line);
        m_progressLine.clear();
    }
}

void SoxOutputReader::takeLine(QByteArrayView bytes, bool cut)
{
    static const QRegularExpression duration(QStringLiteral("^Duration\\s*:.*=\\s*(\\d+) samples"));
    // Its first line says the name SoX begins its messages with, so that a
    // file name in a later line cannot pass for a message.
    static const QRegularExpression version(QStringLiteral("^(.+):\\s+SoX v\\S+$"));
    bool warning = false;
    if (begins(bytes, "Output File")) {
        m_inOutputHeader = true;
    } else if (m_inOutputHeader && begins(bytes, "Duration")) {
        if (const QRegularExpressionMatch match = duration.match(decoded(bytes));
            match.hasMatch()) {
            m_announcedFrames = match.captured(1).toULongLong();
            m_inOutputHeader = false;
        }
    } else if (is(bytes, "Aborted.")) {
        m_aborted = true;
    } else if (const std::optional<Said> said = message(bytes)) {
        if (!takeMessage(*said))
            return;
        warning = is(said->level, "WARN") || is(said->level, "FAIL");
    } else if (m_name.isEmpty() && contains(bytes, "SoX v")) {
        if (const QRegularExpressionMatch match = version.match(decoded(bytes)); match.hasMatch())
            m_name = match.captured(1).toLocal8Bit();
    }
    m_lines.append(bytes, cut, warning);
}

std::optional<SoxOutputReader::Said> SoxOutputReader::message(QByteArrayView line) const
{
    // SoX begins a message with the name it was started by, whatever path
    // that is, then its level and the part of SoX that speaks:
    // "/usr/bin/sox WARN rate: rate clipped 5 samples; decrease volume?".
    constexpr qsizetype LevelSize = 4;
    const auto isLevel = [](QByteArrayView word) {
        return is(word, "FAIL") || is(word, "WARN") || is(word, "INFO") || is(word, "DBUG");
    };
    qsizetype at = m_name.size();
    if (m_name.isEmpty()) {
        // Until SoX has said its name, the first level between spaces tells.
        at = line.indexOf(' ');
        while (at >= 0
               && !(line.size() > at + LevelSize + 1 && line.at(at + LevelSize + 1) == ' '
                    && isLevel(line.sliced(at + 1, LevelSize))))
            at = line.indexOf(' ', at + 1);
    } else if (!line.startsWith(m_name)) {
        return {};
    }
    if (at <= 0 || line.size() < at + LevelSize + 2 || line.at(at) != ' '
        || line.at(at + LevelSize + 1) != ' ')
        return {};
    Said said{line.sliced(at + 1, LevelSize), {}, line.sliced(at + LevelSize + 2)};
    if (!isLevel(said.level))
        return {};
    // The part that speaks is one word, and ": " ends it.
    const QByteArrayView text = said.text;
    qsizetype colon = 0;
    while (colon + 1 < text.size() && text.at(colon) != ' '
           && !(text.at(colon) == ':' && text.at(colon + 1) == ' '))
        ++colon;
    if (colon == 0 || colon + 1 >= text.size() || text.at(colon) != ':')
        return {};
    said.source = said.text.first(colon);
    said.text = said.text.sliced(colon + 2);
    return said;
}

bool SoxOutputReader::takeMessage(const Said &said)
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
        if (!m_ignoredOverwrite.isEmpty() && said.text == m_ignoredOverwrite)
            return false;
        if (begins(said.text, "effects chain:"))
            if (const QRegularExpressionMatch match = chain.match(decoded(said.text));
                match.hasMatch())
                m_chain.append({match.captured(1),
                                {match.captured(2).toLongLong(), match.captured(3).toInt()}});
    } else if (is(said.level, "FAIL")) {
        if (m_failure == ConversionResult::SoxReason::None) {
            const QString level = decoded(said.level);
            const QString source = decoded(said.source);
            const QString text = decoded(said.text);
            takeFailure({level, source, text});
        }
    } else if (is(said.level, "WARN")) {
        if (saysClipped(said.text)) {
            const QString text = decoded(said.text);
            QRegularExpressionMatch match = effectClipped.match(text);
            if (!(match.hasMatch() && match.capturedView(1) == decoded(said.source)))
                match = fromSox ? fileClipped.match(text) : QRegularExpressionMatch();
            if (match.hasMatch()) {
                quint64 &count = m_clips[match.captured(1)];
                count = std::max(count, match.captured(2).toULongLong());
            }
        } else if (contains(said.text, "Premature EOF")) {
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
