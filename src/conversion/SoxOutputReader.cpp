// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoxOutputReader.h"

#include <QRegularExpression>

#include <algorithm>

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
    // SoX begins a message with the name it was started by, whatever path
    // that is, then its level and the part of SoX that speaks:
    // "/usr/bin/sox WARN rate: rate clipped 5 samples; decrease volume?".
    static const QRegularExpression message(
        QStringLiteral("^(.+?) (FAIL|WARN|INFO|DBUG) ([^\\s:]+): (.*)$"));
    // Its first line says the name, so that a file name in a later line
    // cannot pass for a message.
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
    } else if (const QRegularExpressionMatch match = message.match(text);
               match.hasMatch() && (m_name.isEmpty() || match.capturedView(1) == m_name)) {
        const QStringView level = match.capturedView(2);
        if (!takeMessage(level, match.capturedView(3), match.capturedView(4)))
            return;
        warning = level == QLatin1String("WARN") || level == QLatin1String("FAIL");
    } else if (const QRegularExpressionMatch match = version.match(text);
               m_name.isEmpty() && match.hasMatch()) {
        m_name = match.captured(1);
    }
    emit line(text, warning);
}

bool SoxOutputReader::takeMessage(QStringView level, QStringView source, QStringView text)
{
    static const QRegularExpression chain(
        QStringLiteral("^effects chain: (\\S+)\\s+(\\d+)Hz\\s+(\\d+) channels"));
    // An effect names itself; the input and output name their file first.
    static const QRegularExpression effectClipped(QStringLiteral("^(\\S+) clipped (\\d+) samples"));
    static const QRegularExpression fileClipped(
        QStringLiteral("' (input|output) clipped (\\d+) samples$"));
    const bool fromSox = source == QLatin1String("sox");
    if (level == QLatin1String("INFO")) {
        if (fromSox && !m_ignoredOverwrite.isEmpty()
            && text == QStringLiteral("Overwriting `%1'").arg(m_ignoredOverwrite))
            return false;
        if (const QRegularExpressionMatch match = chain.match(text); fromSox && match.hasMatch())
            m_chain.insert(match.captured(1),
                           {match.captured(2).toLongLong(), match.captured(3).toInt()});
    } else if (level == QLatin1String("WARN")) {
        QRegularExpressionMatch match = effectClipped.match(text);
        if (!(match.hasMatch() && match.capturedView(1) == source))
            match = fromSox ? fileClipped.match(text) : QRegularExpressionMatch();
        if (match.hasMatch()) {
            quint64 &count = m_clips[match.captured(1)];
            count = std::max(count, match.captured(2).toULongLong());
        } else if (text.contains(QLatin1String("Premature EOF"))) {
            m_inputEndedEarly = true;
        }
    }
    return true;
}

quint64 SoxOutputReader::clippedSamples() const
{
    const auto output = m_chain.constFind(QStringLiteral("output"));
    if (output == m_chain.constEnd())
        return 0;
    quint64 most = 0;
    for (auto clip = m_clips.constBegin(); clip != m_clips.constEnd(); ++clip)
        if (m_chain.value(clip.key()) == *output)
            most = std::max(most, clip.value());
    return most;
}
