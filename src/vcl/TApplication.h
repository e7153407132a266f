// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TForm.h"

#include <QApplication>
#include <QList>
#include <QPointer>

#include <exception>

class TerminationSignals;

// The application object: start-up, the title, creating forms, the event loop
// and the message boxes, which all belong to the application rather than a form.
class TApplication : public QApplication {
    Q_OBJECT

public:
    // Before the application object, which would abort without one: whether
    // Qt finds a display to show the forms on, a Wayland compositor or an X
    // server that answers.
    static bool DisplayFound();

    TApplication(int &argc, char **argv);
    ~TApplication() override;

    // Sets the look its forms are laid out for and the termination signals.
    void Initialize();
    // Installs the catalogues <name>_<language>.qm of the folder and Qt's own
    // texts, in the first of the user's languages the catalogues speak, and
    // makes the default locale, which formats numbers, that language.
    void LoadTranslations(const QString &folder);

    QString Title() const;
    void SetTitle(const QString &title);

    // Creates a form, fills the reference and fires the form's creation event;
    // the first form created becomes the main form.
    template <class Form> void CreateForm(Form *&reference)
    {
        reference = new Form;
        adoptForm(reference);
    }

    TForm *MainForm() const { return m_forms.value(0); }

    // Shows the main form and runs the event loop until it closes.
    int Run();
    // Closes the forms and ends the event loop; what a termination signal
    // (a logout, Ctrl+C in the terminal) does.
    void Terminate();

    // A modal box with an OK button and no icon; no caption leaves the window
    // system's default.
    void MessageBox(const QString &text, const QString &caption = QString());

    // The error box: the message, ending in a full stop, under the title.
    void ShowException(const std::exception &error);

private:
    void adoptForm(TForm *form);
    void loadTranslation(const QLocale &language, const QString &catalogue,
                         const QString &directory);

    QList<QPointer<TForm>> m_forms;
    TerminationSignals *m_signals = nullptr;
};

// The one application object, as the forms reach it.
TApplication *Application();
