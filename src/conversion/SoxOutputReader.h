// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConversionResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// Turns what SoX prints into whole lines and progress, and keeps what the
// run's outcome depends on: the length SoX announces for its output, whether
// it was aborted, why it failed, and its warnings about the sound. Each piece
// it is fed is passed on at once, as lines and the latest progress: between
// pieces it holds nothing but the line SoX has not ended yet, however much
// SoX prints.
class SoxOutputReader : public QObject {
    Q_OBJECT

public:
    // A line as SoX printed it, in the local 8-bit encoding: of a flood of
    // lines only those that are shown are ever decoded.
    struct Line {
        QByteArrayView bytes;
        // It went on past MaxLineBytes; its text ends in "…".
        bool cut = false;
        // One of SoX's warnings or failures.
        bool warning = false;

        QString text() const;
    };
    // Lines whose bytes stay in the piece they came in, where they came
    // whole, so that no line costs an allocation of its own.
    class Lines {
    public:
        qsizetype size() const { return m_lines.size(); }
        bool isEmpty() const { return m_lines.isEmpty(); }
        // Every line of a flood is looked at through it.
        Line at(qsizetype index) const
        {
            const Stored &line = m_lines.at(index);
            const QByteArray &bytes = line.copied ? m_copied : m_piece;
            return {QByteArrayView(bytes.constData() + line.at, line.size), line.cut, line.warning};
        }
        // Copied unless it lies in the piece.
        void append(QByteArrayView bytes, bool cut = false, bool warning = false);
        // The piece the lines appended next may lie in.
        void setPiece(const QByteArray &piece) { m_piece = piece; }
        // Keeps the room, for the next piece's lines.
        void clear();

        class const_iterator {
        public:
            Line operator*() const { return m_lines->at(m_index); }
            const_iterator &operator++()
            {
                ++m_index;
                return *this;
            }
            bool operator==(const const_iterator &) const = default;

        private:
            friend class Lines;
            const_iterator(const Lines *lines, qsizetype index)
                : m_lines(lines)
                , m_index(index)
            {
            }
            const Lines *m_lines;
            qsizetype m_index;
        };
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, size()}; }

    private:
        struct Stored {
            // In the piece when not copied, else in m_copied.
            qsizetype at;
            qsizetype size;
            bool copied;
            bool cut;
            bool warning;
        };
        QByteArray m_piece;
        QByteArray m_copied;
        QList<Stored> m_lines;
    };

    // A longer line is cut here and ends in "…": SoX's longest lines name a
    // file, and a path has at most 4096 bytes.
    static constexpr qsizetype MaxLineBytes = 8192;

    using QObject::QObject;

    void feed(const QByteArray &bytes);
    // Hands on what is left once SoX has ended.
    void finish();
    // SoX's notice that it overwrites this file is not passed on as a line.
    void ignoreOverwriting(const QString &path);

    // The output's length in samples per channel as SoX announced it; 0 when
    // it announced none.
    quint64 announcedFrames() const { return m_announcedFrames; }
    // SoX ends with "Aborted." when a signal stopped it, and still exits 0.
    bool aborted() const { return m_aborted; }
    // Some stage of SoX's chain had to clip samples to full scale.
    bool clipped() const { return !m_clips.isEmpty(); }
    struct Clip {
        ConversionResult::ClipStage stage = ConversionResult::ClipStage::None;
        quint64 samples = 0;
    };
    // The stage that clipped the largest share of the samples it makes, in
    // its own terms: the input's samples over all its channels at its rate,
    // the mix of its channels, or the output's samples. Each stage clips
    // much the same stretch of sound again, so their counts do not add up.
    // Unknown when SoX did not say what the clipping stage makes.
    Clip worstClip() const;
    // SoX found the input shorter than its header said.
    bool inputEndedEarly() const { return m_inputEndedEarly; }
    // Why SoX said it failed, from the first failure it printed, and its own
    // words for it; None when it printed none.
    ConversionResult::SoxReason failure() const { return m_failure; }
    QString failureText() const { return m_failureText; }

signals:
    // The lines a piece ended, in their order: once for the piece, if it
    // ended any.
    void lines(const SoxOutputReader::Lines &lines);
    // How far SoX had got by the last progress line a piece ended, and that
    // line: once for the piece, if it ended any.
    void progress(int percent, const QString &line);

private:
    struct Stage {
        qint64 rate = 0;
        int channels = 0;
        bool operator==(const Stage &) const = default;
    };

    void append(const char *bytes, qsizetype size);
    void lineEnded(const char *begin, const char *stop, bool newline);
    void endLine(QByteArrayView bytes, bool cut, bool newline);
    void take(QByteArrayView bytes, bool cut, bool endOfLine);
    void takeLine(QByteArrayView bytes, bool cut);
    void passOn();
    // A message as SoX printed it: every line of a flood is looked at, and
    // only what is kept is decoded.
    struct Said {
        QByteArrayView level;
        QByteArrayView source;
        QByteArrayView text;
    };
    std::optional<Said> message(QByteArrayView line) const;
    // Whether to pass the message on.
    bool takeMessage(const Said &said);
    struct Message {
        // FAIL, WARN, INFO or DBUG.
        QStringView level;
        // The effect or part of SoX that speaks.
        QStringView source;
        QStringView text;
    };
    void takeFailure(const Message &said);

    QByteArray m_pending;
    bool m_pendingCut = false;
    // What the piece being read came to so far.
    Lines m_lines;
    QByteArray m_progressLine;
    // Where its percentage stands in it.
    qsizetype m_percentAt = 0;
    qsizetype m_percentSize = 0;
    // SoX's notice, in its bytes, that it overwrites the staged file.
    QByteArray m_ignoredOverwrite;
    // What SoX calls itself at the start of its messages, once it has said.
    QByteArray m_name;
    quint64 m_announcedFrames = 0;
    // SoX's effects chain in its order: "input", each effect, "output".
    QList<std::pair<QString, Stage>> m_chain;
    QHash<QString, quint64> m_clips;
    bool m_inOutputHeader = false;
    bool m_aborted = false;
    bool m_inputEndedEarly = false;
    ConversionResult::SoxReason m_failure = ConversionResult::SoxReason::None;
    QString m_failureText;
};
