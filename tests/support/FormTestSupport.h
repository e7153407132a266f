// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TestFiles.h"
#include "Wavoria.h"
#include "vcl/TApplication.h"
#include "vcl/TForm.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Outside a desktop session (as root, in CI) there is no runtime directory,
// and Qt warns of it in every test and every program a test starts: a private
// one of the test's own stands in, for as long as the returned folder lives.
inline std::unique_ptr<QTemporaryDir> provideRuntimeDirectory()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return nullptr;
    auto runtime = std::make_unique<QTemporaryDir>();
    if (runtime->isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    return runtime;
}

// Test programs run on the application object the program itself uses,
// started as the program starts it, so that its exception box and message
// boxes are the real ones. Test mode keeps
// what the file dialogs remember out of the developer's own settings when a
// test is run by hand; under ctest each test has a home of its own anyway.
#define WAVORIA_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        const auto runtime = provideRuntimeDirectory();                                            \
        TApplication application(argc, argv);                                                      \
        application.Initialize();                                                                  \
        Wavoria::Identify(application);                                                            \
        application.SetTitle(QStringLiteral("Wavoria"));                                           \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// Creates the form as the program does when started in the given directory,
// then makes the directory current before current again, as the file dialogs
// move it elsewhere; false when either change fails.
inline bool createIn(TForm &form, const QString &start)
{
    const QString before = QDir::currentPath();
    if (!QDir::setCurrent(start))
        return false;
    form.DoCreate();
    return QDir::setCurrent(before);
}

// What a screen reader is given of an object; the test ends at once where
// there is nothing.
inline QAccessibleInterface *accessible(QObject *object)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(object);
    if (!interface)
        qFatal("%s has no accessible interface", qPrintable(object->objectName()));
    return interface;
}

// Shows a window and waits until it is on the screen, as a user first sees
// it; false when it never gets there.
[[nodiscard]] inline bool showWindow(QWidget &window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Shows a window and makes it the active one, for tests that type into it.
[[nodiscard]] inline bool showActiveWindow(QWidget &window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// A path in each of a form's fields, for tests that show a dialog or box
// closed unanswered leaves both as they were.
struct ChosenPaths {
    const QString input = QStringLiteral("/music/song.wav");
    const QString output = QStringLiteral("/phone/ring.wav");

    template <class Form> void fill(Form &form) const
    {
        form.Edit1->setText(input);
        form.Edit2->setText(output);
    }

    template <class Form> void checkKeptIn(const Form &form) const
    {
        QCOMPARE(form.Edit1->text(), input);
        QCOMPARE(form.Edit2->text(), output);
    }
};

// The form's warning when the output would be the input.
inline const QString SameFileWarning =
    QStringLiteral("\"Input\" Datei kann nicht überschrieben werden\n"
                   "Bitte andere Datei für \"Output\" auswählen!");

// Answers the next modal window of type Modal once it is up: a dialog's exec()
// blocks the caller, so the answer has to come from inside its event loop.
// The answer is withdrawn when the returned watch goes. A modal window of
// another type that no watch answers would block its exec() until the test
// times out; still up after the deadline, it is closed and the test fails
// with its title.
template <class Modal>
[[nodiscard]] std::unique_ptr<QTimer> whenModal(std::function<void(Modal *)> answer)
{
    struct Unanswered {
        QPointer<QWidget> window;
        QDeadlineTimer deadline;
    };
    auto poll = std::make_unique<QTimer>();
    QTimer *timer = poll.get();
    const auto look = [timer, answer, unanswered = std::make_shared<Unanswered>()] {
        QWidget *up = QApplication::activeModalWidget();
        if (!up || !up->isVisible()) {
            unanswered->window = nullptr;
            return;
        }
        if (auto *modal = qobject_cast<Modal *>(up)) {
            timer->stop();
            answer(modal);
            return;
        }
        if (unanswered->window != up) {
            *unanswered = {up, QDeadlineTimer(15000)};
            return;
        }
        if (!unanswered->deadline.hasExpired())
            return;
        timer->stop();
        const QString failure =
            QStringLiteral("a %1 titled \"%2\" was up instead of a %3")
                .arg(QLatin1String(up->metaObject()->className()), up->windowTitle(),
                     QLatin1String(Modal::staticMetaObject.className()));
        if (auto *dialog = qobject_cast<QDialog *>(up))
            dialog->reject();
        else
            up->close();
        QTest::qFail(qPrintable(failure), __FILE__, __LINE__);
    };
    QObject::connect(timer, &QTimer::timeout, timer, look);
    timer->start(10);
    return poll;
}

// What a message box showed.
struct Box {
    bool shown = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Confirms the next message box while it is kept, telling what the box showed.
struct BoxWatch {
    std::shared_ptr<Box> box = std::make_shared<Box>();
    std::unique_ptr<QTimer> poll;
    Box *operator->() const { return box.get(); }
};

inline BoxWatch confirmNextBox()
{
    BoxWatch watch;
    watch.poll = whenModal<QMessageBox>([box = watch.box](QMessageBox *shown) {
        *box = {true, shown->text(), shown->windowTitle(), shown->icon()};
        shown->accept();
    });
    return watch;
}

// Which dialog or box opened next, while it is kept: "Open dialog", "Save
// dialog", or a box by its caption ("Info box"). It is closed unanswered.
struct OpenedWatch {
    std::shared_ptr<QString> opened = std::make_shared<QString>();
    std::unique_ptr<QTimer> poll;
};

inline OpenedWatch closeNextDialog()
{
    OpenedWatch watch;
    watch.poll = whenModal<QDialog>([opened = watch.opened](QDialog *dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog))
            *opened = files->acceptMode() == QFileDialog::AcceptOpen
                          ? QStringLiteral("Open dialog")
                          : QStringLiteral("Save dialog");
        else
            *opened = dialog->windowTitle() + QStringLiteral(" box");
        dialog->reject();
    });
    return watch;
}

// What a file dialog showed when it opened.
struct Offered {
    QFileDialog *dialog = nullptr;
    QString folder;
    QString path; // the folder and the name in the name field
    QString title;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QStringList filters;
    QString suffix;
};

// Answers the next file dialog while it is kept by typing a name into it, or
// cancels it when the name is empty; tells what the dialog offered at first.
struct DialogWatch {
    std::shared_ptr<Offered> offered = std::make_shared<Offered>();
    std::unique_ptr<QTimer> poll;
    Offered *operator->() const { return offered.get(); }
};

inline DialogWatch answerFileDialog(const QString &typed)
{
    DialogWatch watch;
    watch.poll = whenModal<QFileDialog>([typed, offered = watch.offered](QFileDialog *dialog) {
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        *offered = {dialog,
                    dialog->directory().path(),
                    dialog->directory().filePath(name->text()),
                    dialog->windowTitle(),
                    dialog->acceptMode(),
                    dialog->nameFilters(),
                    dialog->defaultSuffix()};
        if (typed.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        name->setText(typed);
        QTest::keyClick(name, Qt::Key_Return);
    });
    return watch;
}
