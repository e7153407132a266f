// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleLines.h"

#include <climits>

void ConsoleLines::append(const QString &line, bool stays)
{
    ++m_appended;
    if (m_first.size() < FirstLines) {
        m_first << line;
        return;
    }
    m_last.push_back(line);
    m_lastStays.push_back(stays);
    m_lastCharacters += line.size();
    while (m_last.size() > 1
           && (qsizetype(m_last.size()) > LastLines || m_lastCharacters > LastCharacters)) {
        m_lastCharacters -= m_last.front().size();
        if (m_lastStays.front() && m_staying.size() < MaxStaying)
            m_staying << std::move(m_last.front());
        else
            ++m_leftOut;
        m_last.pop_front();
        m_lastStays.pop_front();
        ++m_aged;
    }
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
    lines.append(QStringList(m_last.cbegin(), m_last.cend()));
    return lines;
}
