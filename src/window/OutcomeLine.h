// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// The sentence that says how a run ended, on a line of its own. It
// wraps to the window's width, yet a screen reader gets it whole, as its
// name: read when the line takes the focus, or, when it is only to be
// noticed, announced as a notification as it shows, the focus staying where
// it is.
class OutcomeLine : public QLabel {
    Q_OBJECT

public:
    explicit OutcomeLine(QWidget *parent = nullptr);

    // Shows the sentence to be read where the focus lands on it.
    void showForFocus(const QString &sentence);
    // Shows the sentence to be spoken at once, the focus staying elsewhere.
    void announce(const QString &sentence);
    bool announced() const { return m_announced; }

private:
    void setAnnounced(bool announced);
    void present(const QString &sentence);

    bool m_announced = false;
};
