// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleLines.h"

#include <climits>
#include <cstring>

namespace {

// Eight bytes at a time: the last lines of a flood are looked at as they come.
bool isAscii(QByteArrayView bytes)
{
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    quint64 any = 0;
    for (; end - at >= 8; at += 8) {
        quint64 word;
        std::memcpy(&word, at, sizeof word);
        any |= word;
    }
    for (; at != end; ++at)
        any |= uchar(*at);
    return (any & 0x8080808080808080ULL) == 0;
}

// The line's length as it shows.
qsizetype charactersOf(const SoxOutputReader::Line &line)
{
    if (isAscii(line.bytes))
        return line.bytes.size() + (line.cut ? 1 : 0);
    return line.text().size();
}

} // namespace

void ConsoleLines::append(const QString &line, bool stays)
{
    if (m_first.size() < FirstLines) {
        ++m_appended;
        m_first << line;
        return;
    }
    appendLast(line.toLocal8Bit(), false, stays, line.size());
}

void ConsoleLines::append(const SoxOutputReader::Lines &lines)
{
    qsizetype next = 0;
    for (; next < lines.size() && m_first.size() < FirstLines; ++next) {
        ++m_appended;
        m_first << lines.at(next).text();
    }
    // Of the rest only the lines still among the last at the end are kept as
    // the last, found from the end back; those before them go as they come.
    m_characters.clear();
    qsizetype characters = 0;
    qsizetype last = lines.size();
    while (last > next) {
        const qsizetype size = charactersOf(lines.at(last - 1));
        if (!m_characters.isEmpty()
            && (m_characters.size() == LastLines || characters + size > LastCharacters))
            break;
        m_characters.append(size);
        characters += size;
        --last;
    }
    if (last > next) {
        while (lastSize() > 0)
            ageFirstOfLast();
        for (; next < last; ++next)
            leave(lines.at(next));
    }
    for (qsizetype ended = m_characters.size(); next < lines.size(); ++next) {
        const SoxOutputReader::Line line = lines.at(next);
        appendLast(line.bytes, line.cut, line.warning, m_characters.at(--ended));
    }
}

void ConsoleLines::appendLast(QByteArrayView bytes, bool cut, bool stays, qsizetype characters)
{
    ++m_appended;
    m_last.append({m_bytesGone + m_lastBytes.size(), bytes.size(), characters, cut, stays});
    m_lastBytes.append(bytes);
    m_lastCharacters += characters;
    while (lastSize() > 1 && (lastSize() > LastLines || m_lastCharacters > LastCharacters))
        ageFirstOfLast();
}

void ConsoleLines::leave(const SoxOutputReader::Line &line)
{
    ++m_appended;
    ++m_aged;
    if (line.warning && m_staying.size() < MaxStaying)
        m_staying << line.text();
    else
        ++m_leftOut;
}

void ConsoleLines::ageFirstOfLast()
{
    const Last &line = m_last.at(m_lastBegin);
    m_lastCharacters -= line.characters;
    if (line.stays && m_staying.size() < MaxStaying)
        m_staying << text(line);
    else
        ++m_leftOut;
    ++m_lastBegin;
    ++m_aged;
    // What has gone is dropped once it is as much as what is kept, so that
    // each line is moved once at most on average.
    const qint64 bytesGone =
        (lastSize() > 0 ? m_last.at(m_lastBegin).at : m_bytesGone + m_lastBytes.size())
        - m_bytesGone;
    if (bytesGone > m_lastBytes.size() - bytesGone) {
        m_lastBytes.remove(0, bytesGone);
        m_bytesGone += bytesGone;
    }
    if (m_lastBegin > lastSize()) {
        m_last.remove(0, m_lastBegin);
        m_lastBegin = 0;
    }
}

QString ConsoleLines::text(const Last &line) const
{
    const QByteArrayView bytes(m_lastBytes.constData() + (line.at - m_bytesGone), line.size);
    return SoxOutputReader::Line{bytes, line.cut, false}.text();
}

QStringList ConsoleLines::last(qsizetype count) const
{
    QStringList lines;
    lines.reserve(count);
    for (qsizetype index = m_last.size() - count; index < m_last.size(); ++index)
        lines << text(m_last.at(index));
    return lines;
}

QStringList ConsoleLines::kept() const
{
    QStringList lines = m_first;
    if (m_leftOut > 0)
        //: A line of the console, in place of the lines of SoX's output it
        //: does not keep. %n is how many.
        lines << tr("[%n line(s) of SoX's output left out]", nullptr,
                    int(qMin<quint64>(m_leftOut, INT_MAX)));
    lines << m_staying;
    lines << last(lastSize());
    return lines;
}
