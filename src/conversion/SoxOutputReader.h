// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Turns what SoX prints into whole lines and progress, and keeps what the
// run's outcome depends on: the length SoX announces for its output, whether
// it was aborted, and its warnings about the sound.
class SoxOutputReader : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void feed(const QByteArray &bytes);
    // Hands on what is left once SoX has ended.
    void finish();

    // The output's length in samples per channel as SoX announced it; 0 when
    // it announced none.
    quint64 announcedFrames() const { return m_announcedFrames; }
    // SoX ends with "Aborted." when a signal stopped it, and still exits 0.
    bool aborted() const { return m_aborted; }
    // Samples SoX had to clip to full scale, over all its effects.
    quint64 clippedSamples() const { return m_clippedSamples; }
    // SoX found the input shorter than its header said.
    bool inputEndedEarly() const { return m_inputEndedEarly; }

signals:
    void line(const QString &line);
    void progress(int percent, const QString &line);

private:
    void take(const QString &text, bool endOfLine);
    void takeLine(const QString &text);

    QByteArray m_pending;
    quint64 m_announcedFrames = 0;
    quint64 m_clippedSamples = 0;
    bool m_inOutputHeader = false;
    bool m_aborted = false;
    bool m_inputEndedEarly = false;
};
