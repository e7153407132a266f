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
    if (!m_pending.isEmpty())
        emit line(QString::fromLocal8Bit(m_pending));
    m_pending.clear();
}

void SoxOutputReader::take(const QString &text, bool endOfLine)
{
    static const QRegularExpression progressLine(QStringLiteral("^In:\\s*([0-9.]+)%"));
    // SoX redraws its progress line in place, ending it with a carriage return.
    const QRegularExpressionMatch match = progressLine.match(text);
    if (match.hasMatch()) {
        emit progress(qBound(0, int(match.captured(1).toDouble()), 100), text);
    } else if (endOfLine || !text.isEmpty()) {
        noteHeaderLine(text);
        emit line(text);
    }
}

void SoxOutputReader::noteHeaderLine(const QString &text)
{
    static const QRegularExpression duration(QStringLiteral("^Duration\\s*:.*=\\s*(\\d+) samples"));
    if (text.startsWith(QLatin1String("Output File")))
        m_inOutputHeader = true;
    else if (const QRegularExpressionMatch match = duration.match(text);
             m_inOutputHeader && match.hasMatch()) {
        m_announcedFrames = match.captured(1).toULongLong();
        m_inOutputHeader = false;
    }
}
