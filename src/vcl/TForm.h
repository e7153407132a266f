// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// A top-level form: its position, border and font height are settings of its
// form description, and its creation event fires once it is fully built. The
// description may give the border by its key names in a string
// ("biSystemMenu|biMinimize"), which Qt converts: Qt Designer keeps no
// enumeration of a class it has no plugin for.
class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE setLeft)
    Q_PROPERTY(int Top READ Top WRITE setTop)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(TBorderIcons BorderIcons READ BorderIcons WRITE setBorderIcons)
    Q_PROPERTY(int FontHeight READ FontHeight WRITE setFontHeight)

public:
    enum TBorderStyle { bsSizeable, bsDialog };
    Q_ENUM(TBorderStyle)
    enum TBorderIcon { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4 };
    Q_DECLARE_FLAGS(TBorderIcons, TBorderIcon)
    Q_FLAG(TBorderIcons)

    explicit TForm(QWidget *parent = nullptr);

    int Left() const { return x(); }
    void setLeft(int left) { move(left, y()); }
    int Top() const { return y(); }
    void setTop(int top) { move(x(), top); }

    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(TBorderStyle style);
    TBorderIcons BorderIcons() const { return m_borderIcons; }
    void setBorderIcons(TBorderIcons icons);

    int FontHeight() const;
    void setFontHeight(int height);

    // Fires the creation event; the application object calls it right after
    // constructing the form.
    void DoCreate();

    // Has screen readers say the text once the form has the keyboard, at once
    // if it has: said while a dialog still goes, it would be cut short by the
    // reading of the window the keyboard comes back to. A newer text replaces
    // one not yet said.
    void Announce(const QString &text);

signals:
    void OnCreate();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyBorder();
    void announceWaiting();
    void followWindowStates();
    void windowStatesChanged(Qt::WindowState state);

    TBorderStyle m_borderStyle = bsSizeable;
    TBorderIcons m_borderIcons = {biSystemMenu, biMinimize, biMaximize};
    QString m_announcement;
    // A dialog border's client size, and how far its controls have been
    // moved to stay in the middle of a window made larger than that.
    QSize m_fixedSize;
    QPoint m_centred;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TForm::TBorderIcons)
