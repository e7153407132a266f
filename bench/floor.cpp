// SPDX-License-Identifier: GPL-3.0-or-later
// The floor the program's start-up and memory are measured against: a plain Qt
// Widgets window with the main window's controls, at their places, in their
// fonts, under its title and size, and nothing else: no style of ours, no
// translations, no signal handling, no file dialogs. Started with
// DefaultFontArgument, it draws every control in the toolkit's default font
// instead, so that what finding the form's fonts costs shows on its own.

#include "ChildReport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

namespace {

// Family, bold and pixel height, as the form description gives them, its
// Windows fonts named by the metric-compatible ones the program draws them in.
QFont formFont(const char *family, bool bold, int pixels)
{
    QFont font(QString::fromLatin1(family));
    font.setBold(bold);
    font.setPixelSize(pixels);
    return font;
}

template <class Control>
Control *place(QWidget *window, const char *text, int x, int y, int width, int height)
{
    auto *control = new Control(window);
    control->setText(QString::fromUtf8(text));
    control->setGeometry(x, y, width, height);
    return control;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const bool formFonts = !QCoreApplication::arguments().contains(
        QString::fromLatin1(ChildReport::DefaultFontArgument));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Wavoria"));
    if (formFonts)
        window.setFont(formFont("Liberation Sans", false, 11));
    window.setGeometry(230, 163, 231, 175);
    auto *title = place<QLabel>(&window, "Wavoria für Siemens CX65", 19, 7, 192, 16);
    place<QLineEdit>(&window, "", 19, 47, 193, 21)->setReadOnly(true);
    place<QLineEdit>(&window, "", 19, 95, 193, 21)->setReadOnly(true);
    place<QRadioButton>(&window, "8.000 kHz", 35, 122, 73, 17);
    place<QRadioButton>(&window, "16.000 kHz", 123, 122, 73, 17)->setChecked(true);
    place<QPushButton>(&window, "Convert", 35, 143, 161, 19);
    place<QLabel>(&window, "Input", 103, 31, 24, 13);
    place<QLabel>(&window, "Output", 99, 79, 32, 13);
    auto *help = place<QLabel>(&window, "?", 216, 152, 11, 20);
    if (formFonts) {
        title->setFont(formFont("Liberation Mono", true, 13));
        help->setFont(formFont("Liberation Sans", true, 16));
    }

    ChildReport::reportWhenShown(&window);
    window.show();
    return application.exec();
}
