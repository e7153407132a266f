// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoxOutputReader.h"

#include <QRegularExpression>

#include <algorithm>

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

} // namespace

void SoxOutputReader::feed(const QByteArray &bytes)
{
    // Each byte is looked at once, whether SoX ends its lines often or never.
    const char *const end = bytes.constEnd();
    const char *begin = bytes.constBegin();
    for (;;) {
        const char *const stop =
            std::find_if(begin, end, [](char c) { return c == '\n' || c == '\r'; });
        append(begin, stop - begin);
        if (stop == end)
            return;
        endLine(*stop == '\n');
        begin = stop + 1;
    }
}

void SoxOutputReader::finish()
{
    if (!m_pending.isEmpty() || m_pendingCut)
        endLine(true);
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

void SoxOutputReader::endLine(bool newline)
{
    QString text = QString::fromLocal8Bit(m_pending).trimmed();
    if (m_pendingCut)
        text += QChar(0x2026);
    // Keeps the buffer for the next line.
    m_pending.truncate(0);
    m_pendingCut = false;
    if (newline || !text.isEmpty())
        take(text, newline);
}

void SoxOutputReader::take(const QString &text, bool endOfLine)
{
    // SoX redraws its progress line in place after a carriage return, and a
    // message it prints meanwhile continues that line: what follows the
    // clip count is a line of its own.
    static const QRegularExpression progressLine(
        QStringLiteral("^(In:\\s*([0-9.]+)%.*?Clip:\\S*)\\s*(.*)$"));
    if (text.startsWith(QLatin1String("In:"))) {
        if (const QRegularExpressionMatch match = progressLine.match(text); match.hasMatch()) {
            emit progress(qBound(0, int(match.captured(2).toDouble()), 100), match.captured(1));
            if (const QString message = match.captured(3); !message.isEmpty())
                takeLine(message);
            return;
        }
    }
    if (endOfLine || !text.isEmpty())
        takeLine(text);
}

void SoxOutputReader::takeLine(const QString &text)
{
    static const QRegularExpression duration(QStringLiteral("^Duration\\s*:.*=\\s*(\\d+) samples"));
    // Its first line says the name SoX begins its messages with, so that a
    // file name in a later line cannot pass for a message.
    static const QRegularExpression version(QStringLiteral("^(.+):\\s+SoX v\\S+$"));
    bool warning = false;
    if (text.startsWith(QLatin1String("Output File"))) {
        m_inOutputHeader = true;
    } else if (m_inOutputHeader && text.startsWith(QLatin1String("Duration"))) {
        if (const QRegularExpressionMatch match = duration.match(text); match.hasMatch()) {
            m_announcedFrames = match.captured(1).toULongLong();
            m_inOutputHeader = false;
        }
    } else if (text == QLatin1String("Aborted.")) {
        m_aborted = true;
    } else if (const std::optional<Message> said = message(text)) {
        if (!takeMessage(*said))
            return;
        warning = said->level == QLatin1String("WARN") || said->level == QLatin1String("FAIL");
    } else if (m_name.isEmpty()) {
        if (const QRegularExpressionMatch match = version.match(text); match.hasMatch())
            m_name = match.captured(1);
    }
    emit line(text, warning);
}

std::optional<SoxOutputReader::Message> SoxOutputReader::message(QStringView line) const
{
    // SoX begins a message with the name it was started by, whatever path
    // that is, then its level and the part of SoX that speaks:
    // "/usr/bin/sox WARN rate: rate clipped 5 samples; decrease volume?".
    static const QRegularExpression level(QStringLiteral(" (?:FAIL|WARN|INFO|DBUG) "));
    qsizetype at = m_name.size();
    if (m_name.isEmpty())
        at = matchIn(level, line).capturedStart();
    else if (!line.startsWith(m_name))
        return {};
    constexpr qsizetype LevelSize = 4;
    if (at <= 0 || line.size() < at + LevelSize + 2 || line.at(at) != QLatin1Char(' ')
        || line.at(at + LevelSize + 1) != QLatin1Char(' '))
        return {};
    Message said{line.mid(at + 1, LevelSize), {}, line.mid(at + LevelSize + 2)};
    if (said.level != QLatin1String("FAIL") && said.level != QLatin1String("WARN")
        && said.level != QLatin1String("INFO") && said.level != QLatin1String("DBUG"))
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
    const bool fromSox = said.source == QLatin1String("sox");
    if (said.level == QLatin1String("INFO") && fromSox) {
        if (!m_ignoredOverwrite.isEmpty() && said.text.startsWith(QLatin1String("Overwriting"))
            && said.text == QStringLiteral("Overwriting `%1'").arg(m_ignoredOverwrite))
            return false;
        if (said.text.startsWith(QLatin1String("effects chain:")))
            if (const QRegularExpressionMatch match = matchIn(chain, said.text); match.hasMatch())
                m_chain.insert(match.captured(1),
                               {match.captured(2).toLongLong(), match.captured(3).toInt()});
    } else if (said.level == QLatin1String("FAIL")) {
        if (m_failure == ConversionResult::SoxReason::None)
            takeFailure(said);
    } else if (said.level == QLatin1String("WARN")) {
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
    static const QLatin1String notWav[] = {
        QLatin1String("RIFF header not found"), QLatin1String("chunk fmt not found"),
        QLatin1String("Could not find data chunk"), QLatin1String("can't determine type")};
    static const QLatin1String unknownCoding[] = {QLatin1String("is not supported"),
                                                  QLatin1String("Unknown WAV file encoding"),
                                                  QLatin1String("incompatible with blockAlign"),
                                                  QLatin1String("expects wExtSize"),
                                                  QLatin1String("does not support this data size"),
                                                  QLatin1String("Channel count is zero")};
    const auto any = [why](const auto &phrases) {
        return std::any_of(std::begin(phrases), std::end(phrases),
                           [why](QLatin1String phrase) { return why.contains(phrase); });
    };
    m_failureText = why.toString();
    if (any(notWav))
        m_failure = Reason::NotWav;
    else if (any(unknownCoding))
        m_failure = Reason::UnknownCoding;
    else if (why.contains(QLatin1String("don't understand .wav size")))
        m_failure = Reason::CutShort;
    else if (opening)
        m_failure = Reason::CannotOpen;
    else
        m_failure = Reason::Other;
}

SoxOutputReader::Clip SoxOutputReader::worstClip() const
{
    using Stage = ConversionResult::ClipStage;
    if (m_clips.isEmpty())
        return {};
    const auto input = m_chain.constFind(QStringLiteral("input"));
    const auto output = m_chain.constFind(QStringLiteral("output"));
    if (input == m_chain.constEnd() || output == m_chain.constEnd())
        return {Stage::Unknown, 0};
    Clip worst{Stage::Unknown, 0};
    double worstShare = 0;
    for (auto clip = m_clips.constBegin(); clip != m_clips.constEnd(); ++clip) {
        const auto stage = m_chain.constFind(clip.key());
        if (stage == m_chain.constEnd() || stage->rate <= 0 || stage->channels <= 0)
            continue;
        Stage terms = Stage::Unknown;
        if (clip.key() == QLatin1String("input"))
            terms = Stage::Input;
        else if (*stage == *output)
            terms = Stage::Output;
        else if (clip.key() == QLatin1String("channels") && stage->rate == input->rate)
            terms = Stage::Mixing;
        else
            continue;
        // The same stretch of sound makes samples in proportion to a stage's
        // rate and channels.
        const double share = double(clip.value()) / (double(stage->rate) * stage->channels);
        if (share > worstShare) {
            worstShare = share;
            worst = {terms, clip.value()};
        }
    }
    return worst;
}
