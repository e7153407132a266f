// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the signals that end a program from outside (SIGTERM, SIGINT, SIGHUP:
// a logout, Ctrl+C in the terminal it was started from) into a Qt signal, so
// that the program can clean up in its event loop instead of dying at once.
// One at a time; the default actions are back once it goes.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};
