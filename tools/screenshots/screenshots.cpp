// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the pictures of the main window and of the console after a failed
// conversion that README.md and docs/behaviour.md show, from the program's
// own windows; scripts/screenshots runs it on an X server.
#include "ConsoleWindow.h"
#include "Unit1.h"
#include "Wavoria.h"
#include "vcl/TApplication.h"

#include <QDir>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include <cstdio>

namespace {

bool save(QWidget *window, const QString &path)
{
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "%s was never shown\n", qPrintable(window->windowTitle()));
        return false;
    }
    // The strongest PNG compression keeps the pictures small in the repository.
    if (!window->grab().toImage().save(path, "PNG", 0)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: %s INPUT.wav OUTPUT.wav NOT-A-WAV.wav PICTURE-DIR\n",
                     qPrintable(arguments.value(0)));
        return 2;
    }
    const QDir pictures(arguments.at(4));

    application.Initialize();
    Wavoria::Identify(application);
    application.SetTitle(QStringLiteral("Wavoria"));
    // A blinking caret would be in some pictures and not in others.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    application.CreateForm(Form1);
    Form1->show();
    Form1->Edit1->setText(arguments.at(1));
    Form1->Edit2->setText(arguments.at(2));
    if (!save(Form1, pictures.filePath(QStringLiteral("main-window.png"))))
        return 1;

    Form1->Edit1->setText(arguments.at(3));
    Form1->Button1Click();
    const bool ended = QTest::qWaitFor([] { return !Form1->Converting(); }, 60000);
    ConsoleWindow *console = Form1->Console();
    // Drawn once it has settled as a user sees it: active, its focus on the
    // outcome.
    if (!ended || !console || !QTest::qWaitFor([console] {
            return console->isVisible() && console->isActiveWindow();
        })) {
        std::fprintf(stderr,
                     "the console did not stay open and active after the failed conversion\n");
        return 1;
    }
    return save(console, pictures.filePath(QStringLiteral("console-window.png"))) ? 0 : 1;
}
