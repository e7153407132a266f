// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include "ConsoleWindow.h"
#include "WavoriaConfig.h"
#include "conversion/ConversionLog.h"
#include "conversion/Ending.h"
#include "conversion/SoxConversion.h"
#include "platform/Platform.h"
#include "vcl/TApplication.h"

#include <QApplication>
#include <QShortcut>

TForm1 *Form1 = nullptr;
QString StartDir;

QString InfoText()
{
    return QStringLiteral("Informationen zu Sox: " WAVORIA_SOX_URL "\n"
                          "Informationen und Hilfe zu Wavoria: " WAVORIA_HELP "\n"
                          "Release 01 04-07-2004");
}

TForm1::TForm1(QWidget *parent)
    : TForm(parent)
{
    setupUi(this);
    // The caption above the fields names the window's purpose.
    Label1->setHeading(true);
    // Qt Designer keeps no component that is not a widget in a form.
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFilter(QStringLiteral("wav Files|*.wav"));
    OpenDialog1->setFilterIndex(0);
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setDefaultExt(QStringLiteral("wav"));
    SaveDialog1->setFilter(QStringLiteral("wav Files|*.wav"));

    connect(this, &TForm::OnCreate, this, &TForm1::FormCreate);
    connect(Edit1, &TEdit::OnClick, this, &TForm1::Edit1Click);
    connect(Edit1, &TEdit::OnKeyPress, this, &TForm1::Edit1KeyPress);
    connect(Edit2, &TEdit::OnClick, this, &TForm1::Edit2Click);
    connect(Edit2, &TEdit::OnKeyPress, this, &TForm1::Edit2KeyPress);
    connect(Label2, &TLabel::OnClick, this, &TForm1::Edit1Click);
    // A label opens the dialog of the field beneath it, for Output as for Input.
    connect(Label3, &TLabel::OnClick, this, &TForm1::Edit2Click);
    connect(Label4, &TLabel::OnClick, this, &TForm1::Label4Click);
    connect(Button1, &TButton::OnClick, this, &TForm1::Button1Click);

    // The desktop's keys for opening, saving and help click the field or label
    // that does it with the mouse, from anywhere in the window. Each belongs to
    // its control, so it goes quiet when the control does.
    new QShortcut(QKeySequence::Open, Edit1, Edit1, &TEdit::Click);
    new QShortcut(QKeySequence::Save, Edit2, Edit2, &TEdit::Click);
    new QShortcut(QKeySequence::HelpContents, Label4, Label4, &TLabel::Click);
}

TForm1::~TForm1()
{
    delete m_console;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Closing the window ends the program: SoX stops, and what it wrote goes,
    // and so does the console.
    delete m_conversion;
    if (m_console)
        m_console->abandon();
    TForm::closeEvent(event);
}

void TForm1::FormCreate()
{
    StartDir = Platform::currentDirectory();
}

void TForm1::Edit1Click()
{
    if (!OpenDialog1->Execute())
        return;
    Edit1->setText(OpenDialog1->FileName());
    AnnounceField(Edit1);
}

void TForm1::Edit2Click()
{
    if (!SaveDialog1->Execute())
        return;
    Edit2->setText(SaveDialog1->FileName());
    if (!WarnAndEmptyOutputIfInput())
        AnnounceField(Edit2);
}

void TForm1::AnnounceField(const TEdit *field)
{
    // The field may not have the focus, and its new text is read only with it.
    const QString caption = field == Edit1 ? Label2->text() : Label3->text();
    if (field->text().isEmpty())
        //: Told to a screen reader when a path field is emptied. %1 is the
        //: field's label ("Input", "Output").
        Announce(tr("%1: empty").arg(caption));
    else
        //: Told to a screen reader when a file is chosen. %1 is the field's
        //: label ("Input", "Output"), %2 the file's path.
        Announce(tr("%1: %2").arg(caption, field->text()));
}

void TForm1::Edit1KeyPress(QChar &Key)
{
    Key = QChar::Null;
}

void TForm1::Edit2KeyPress(QChar &Key)
{
    Key = QChar::Null;
}

bool TForm1::WarnAndEmptyOutputIfInput()
{
    // The texts are compared exactly, and two names of one existing file are
    // refused as well: SoX writing over its own input destroys it.
    if (!Platform::sameFile(Edit2->text(), Edit1->text()))
        return false;
    WarnAndEmptyOutput();
    return true;
}

void TForm1::WarnAndEmptyOutput()
{
    Application()->MessageBox(QStringLiteral("\"Input\" Datei kann nicht überschrieben werden\n"
                                             "Bitte andere Datei für \"Output\" auswählen!"));
    Edit2->clear();
    AnnounceField(Edit2);
}

void TForm1::Button1Click()
{
    // One run at a time, whatever asks for another.
    if (m_conversion)
        return;
    // The directory current at start is current again after every press, as
    // it has always been. Nothing below depends on it: sox is looked for in
    // StartDir by its full path, and the dialogs give full paths.
    if (!Platform::setCurrentDirectory(StartDir))
        qCInfo(lcConversion, "the start directory %s cannot be made current: %s",
               qPrintable(StartDir), qPrintable(Platform::lastErrorText()));
    const int rate = RadioButton1->isChecked() ? 8000 : 16000;
    auto *conversion = new SoxConversion({StartDir, Edit1->text(), Edit2->text(), rate}, this);
    // The conversion resolves each path once, for this check and for its run.
    if (conversion->outputIsInput()) {
        delete conversion;
        WarnAndEmptyOutput();
        return;
    }
    m_conversion = conversion;
    // Until SoX runs there are only the checks; the console waits for it.
    m_commandLine.clear();
    m_target.clear();
    m_runShownInConsole = false;
    connect(m_conversion, &SoxConversion::started, this,
            [this](const QString &commandLine, const QString &target) {
                m_commandLine = commandLine;
                m_target = target;
            });
    // Made ready once the window is back in its event loop, SoX already
    // running; whatever SoX prints first makes it ready itself.
    connect(m_conversion, &SoxConversion::soxStarted, this, &TForm1::RunConsole,
            Qt::QueuedConnection);
    connect(m_conversion, &SoxConversion::outputLines, this,
            [this](const SoxOutputReader::Lines &lines) { RunConsole()->addLines(lines); });
    connect(m_conversion, &SoxConversion::progress, this,
            [this](int percent, const QString &line) { RunConsole()->setProgress(percent, line); });
    connect(m_conversion, &SoxConversion::finished, this, &TForm1::ConversionFinished);
    // Disabled, the window refuses mouse, keys, shortcuts and accessibility
    // actions alike, and keeps painting while SoX runs.
    m_focusBeforeRun = focusWidget();
    setEnabled(false);
    m_conversion->start();
}

ConsoleWindow *TForm1::RunConsole()
{
    if (!m_console) {
        m_console = new ConsoleWindow(this);
        connect(m_console, &ConsoleWindow::stopRequested, this, [this] {
            if (m_conversion)
                m_conversion->stop();
        });
    }
    if (!m_runShownInConsole) {
        m_runShownInConsole = true;
        m_console->showRun(m_commandLine, m_target);
    }
    return m_console;
}

void TForm1::ConversionFinished(const ConversionResult &result)
{
    m_conversion->deleteLater();
    m_conversion = nullptr;
    setEnabled(true);
    // Disabling took the focus away; a keyboard user carries on where they were.
    if (m_focusBeforeRun)
        m_focusBeforeRun->setFocus();
    // The window is live again, its focus back, before the console says how
    // the run ended.
    RunConsole()->showEnding(result.outcome, Ending::sentence(result));
    if (result.outcome == SoxConversion::Outcome::Converted)
        qApp->installEventFilter(this);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // A success's notice goes at the next key in this window, and the key
    // goes on to do what it does here.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this) {
        qApp->removeEventFilter(this);
        if (m_console)
            m_console->dismiss();
    }
    return TForm::eventFilter(watched, event);
}

void TForm1::Label4Click()
{
    Application()->MessageBox(InfoText(), QStringLiteral("Info"));
}
