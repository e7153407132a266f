// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <deque>

// What the console keeps of a run's lines, however many SoX prints: the first
// lines, the command among them, the last few thousand, and every line that
// must stay in view, and how many it left out. The lines kept come in this
// order: the first, then the left out, then those that had to stay, then the
// last.
class ConsoleLines {
    Q_DECLARE_TR_FUNCTIONS(ConsoleLines)

public:
    static constexpr qsizetype FirstLines = 200;
    static constexpr qsizetype LastLines = 3000;
    // The last lines are fewer when they are long: SoX's lines are cut at
    // 8 kB, so that is at least 128 of them, in at most 2 MB.
    static constexpr qsizetype LastCharacters = 1 << 20;
    // Far more warnings than a SoX gives; more of them are a flood like any.
    static constexpr qsizetype MaxStaying = 1000;

    void append(const QString &line, bool stays);
    // The lines kept, in their order, a line saying how many were left out
    // where they were.
    QStringList kept() const;

    const QStringList &first() const { return m_first; }
    const QStringList &staying() const { return m_staying; }
    const std::deque<QString> &last() const { return m_last; }
    quint64 leftOut() const { return m_leftOut; }
    // Counts every line ever appended, and every one that has gone from the
    // last lines, kept or not: what a view of them needs to catch up.
    quint64 appended() const { return m_appended; }
    quint64 aged() const { return m_aged; }

private:
    QStringList m_first;
    QStringList m_staying;
    std::deque<QString> m_last;
    // Which of the last lines must stay once they are no longer the last.
    std::deque<bool> m_lastStays;
    qsizetype m_lastCharacters = 0;
    quint64 m_leftOut = 0;
    quint64 m_appended = 0;
    quint64 m_aged = 0;
};
