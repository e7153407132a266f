// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConsoleWindow.h"
#include "conversion/SoxConversion.h"
#include "ui_Unit1.h"
#include "vcl/TForm.h"
#include "vcl/TOpenDialog.h"
#include "vcl/TSaveDialog.h"

#include <QPointer>
#include <QString>

// The converter's one window: an input and an output file, chosen only through
// the file dialogs, a rate, and Convert. Its components are those of its form
// description and its two dialog components, by name, as public members.
class TForm1 : public TForm, public Ui::Form1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    TOpenDialog *OpenDialog1;
    TSaveDialog *SaveDialog1;

    // The console, made once SoX has first started and kept for every run.
    ConsoleWindow *Console() const { return m_console; }
    // Whether SoX runs; meanwhile the window takes no input of any kind.
    bool Converting() const { return m_conversion; }

public slots:
    void Edit1Click();
    void Edit1KeyPress(QChar &Key);
    void Edit2KeyPress(QChar &Key);
    void Edit2Click();
    void Button1Click();
    void FormCreate();
    void Label4Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // When the output would be the input, shows the warning, empties the
    // Output field and says true.
    bool WarnAndEmptyOutputIfInput();
    void WarnAndEmptyOutput();
    // Tells screen readers what a path field holds now, by its label's name.
    void AnnounceField(const TEdit *field);
    void ConversionFinished(const ConversionResult &result);
    // The console, made ready for the run the first time the run needs it.
    ConsoleWindow *RunConsole();

    QPointer<SoxConversion> m_conversion;
    QPointer<ConsoleWindow> m_console;
    // What SoX was started with, for the console once SoX runs.
    QString m_commandLine;
    QString m_target;
    // Whether the console shows this run yet.
    bool m_runShownInConsole = false;
    QPointer<QWidget> m_focusBeforeRun;
};

// The one main window, and the directory that was current when it was created.
extern TForm1 *Form1;
extern QString StartDir;

// The information box's text.
QString InfoText();
