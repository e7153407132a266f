#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Turns what SoX prints into whole lines and progress, and keeps what the
// run's outcome depends on: the length SoX announces for its output.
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

signals:
    void line(const QString &line);
    void progress(int percent, const QString &line);

private:
    void take(const QString &line, bool endOfLine);
    void noteHeaderLine(const QString &line);

    QByteArray m_pending;
    quint64 m_announcedFrames = 0;
    bool m_inOutputHeader = false;
};
