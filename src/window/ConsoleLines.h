// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/SoxOutputReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

// What the console keeps of a run's lines, however many SoX prints: the first
// lines, the command among them, the last few thousand, and every line that
// must stay in view, and how many it left out. The lines kept come in this
// order: the first, then the left out, then those that had to stay, then the
// last. SoX's lines are kept as it printed them, and decoded only when they
// are shown or go from the last lines to stay.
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
    // A warning stays.
    void append(const SoxOutputReader::Lines &lines);
    // The lines kept, in their order, a line saying how many were left out
    // where they were.
    QStringList kept() const;

    const QStringList &first() const { return m_first; }
    const QStringList &staying() const { return m_staying; }
    qsizetype lastSize() const { return m_last.size() - m_lastBegin; }
    // The last of the last lines.
    QStringList last(qsizetype count) const;
    quint64 leftOut() const { return m_leftOut; }
    // Counts every line ever appended, and every one that has gone from the
    // last lines, kept or not: what a view of them needs to catch up.
    quint64 appended() const { return m_appended; }
    quint64 aged() const { return m_aged; }

private:
    struct Last {
        // Where its bytes begin among all the last lines' bytes ever kept.
        qint64 at;
        qsizetype size;
        qsizetype characters;
        bool cut;
        // It must stay once it is no longer among the last.
        bool stays;
    };

    void appendLast(QByteArrayView bytes, bool cut, bool stays, qsizetype characters);
    // A line that is never among the last.
    void leave(const SoxOutputReader::Line &line);
    void ageFirstOfLast();
    QString text(const Last &line) const;

    QStringList m_first;
    QStringList m_staying;
    // The last lines from m_lastBegin on, and their bytes one after another
    // from m_bytesGone on: what has gone is dropped in bulk.
    QList<Last> m_last;
    qsizetype m_lastBegin = 0;
    QByteArray m_lastBytes;
    qint64 m_bytesGone = 0;
    qsizetype m_lastCharacters = 0;
    // The characters of the lines of a batch that are to be the last.
    QList<qsizetype> m_characters;
    quint64 m_leftOut = 0;
    quint64 m_appended = 0;
    quint64 m_aged = 0;
};
