// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoxOutputReader.h"

#include <QRegularExpression>

void SoxOutputReader::feed(const QByteArray &bytes)
{
    m_pending += bytes;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        const char c = m_pending.at(i);
        if (c != '\n' && c != '\r')
            continue;
        take(QString::fromLocal8Bit(m_pending.mid(begin, i - begin)).trimmed(), c == '\n');
        begin = i + 1;
    }
    m_pending.remove(0, begin);
}

void SoxOutputReader::finish()
{
    const QString rest = QString::fromLocal8Bit(m_pending).trimmed();
    m_pending.clear();
    if (!rest.isEmpty())
        take(rest, true);
}

void SoxOutputReader::take(const QString &text, bool endOfLine)
{
    // SoX redraws its progress line in place after a carriage return, and a
    // message it prints meanwhile continues that line: what follows the
    // clip count is a line of its own.
    static const QRegularExpression progressLine(
        QStringLiteral("^(In:\\s*([0-9.]+)%.*?Clip:\\S*)\\s*(.*)$"));
    if (const QRegularExpressionMatch match = progressLine.match(text); match.hasMatch()) {
        emit progress(qBound(0, int(match.captured(2).toDouble()), 100), match.captured(1));
        if (const QString message = match.captured(3); !message.isEmpty())
            takeLine(message);
    } else if (endOfLine || !text.isEmpty()) {
        takeLine(text);
    }
}

void SoxOutputReader::takeLine(const QString &text)
{
    static const QRegularExpression duration(QStringLiteral("^Duration\\s*:.*=\\s*(\\d+) samples"));
    static const QRegularExpression clipped(QStringLiteral("\\bWARN .*clipped (\\d+) samples"));
    if (text.startsWith(QLatin1String("Output File"))) {
        m_inOutputHeader = true;
    } else if (const QRegularExpressionMatch match = duration.match(text);
               m_inOutputHeader && match.hasMatch()) {
        m_announcedFrames = match.captured(1).toULongLong();
        m_inOutputHeader = false;
    } else if (const QRegularExpressionMatch match = clipped.match(text); match.hasMatch()) {
        m_clippedSamples += match.captured(1).toULongLong();
    } else if (text.contains(QLatin1String("WARN"))
               && text.contains(QLatin1String("Premature EOF"))) {
        m_inputEndedEarly = true;
    } else if (text == QLatin1String("Aborted.")) {
        m_aborted = true;
    }
    emit line(text);
}
