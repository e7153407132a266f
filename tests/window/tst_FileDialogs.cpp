// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormTestSupport.h"
#include "Unit1.h"

#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

// Whether a completion list was still up when the watched dialog went.
class PopupAtHide : public QObject {
public:
    explicit PopupAtHide(QWidget *popup)
        : m_popup(popup)
    {
    }
    bool stillUp = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && m_popup && m_popup->isVisible())
            stillUp = true;
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_popup;
};

} // namespace

// The form's two file dialogs: what they offer and keep, how they show, and
// the keyboard handed back after them.
class TestFileDialogs : public QObject {
    Q_OBJECT

private slots:
    void fileDialogs_data();
    void fileDialogs();
    void fileDialogsLiveWhileOpen();
    void fileDialogsShowTheirColumnsWhole_data();
    void fileDialogsShowTheirColumnsWhole();
    void dialogsGiveTheKeyboardBack_data();
    void dialogsGiveTheKeyboardBack();

private:
    QTemporaryDir m_filesFolder;
};

void TestFileDialogs::fileDialogs_data()
{
    QTest::addColumn<bool>("output"); // the Output field, else the Input field
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    const QString existing = m_filesFolder.filePath(QStringLiteral("existing.wav"));
    QVERIFY(writeFile(existing, "RIFF"));
    const QString earlier = QStringLiteral("/earlier/choice.wav");

    QTest::newRow("input: an existing file") << false << existing << existing;
    QTest::newRow("input: a file that does not exist")
        << false << m_filesFolder.filePath(QStringLiteral("missing.wav"))
        << m_filesFolder.filePath(QStringLiteral("missing.wav"));
    QTest::newRow("input: cancelled") << false << QString() << earlier;
    QTest::newRow("output: a name without extension gets .wav")
        << true << m_filesFolder.filePath(QStringLiteral("ring"))
        << m_filesFolder.filePath(QStringLiteral("ring.wav"));
    QTest::newRow("output: a name with its extension")
        << true << m_filesFolder.filePath(QStringLiteral("ring.wav"))
        << m_filesFolder.filePath(QStringLiteral("ring.wav"));
    QTest::newRow("output: an existing file, without asking") << true << existing << existing;
    QTest::newRow("output: cancelled") << true << QString() << earlier;
}

void TestFileDialogs::fileDialogs()
{
    QFETCH(bool, output);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    TForm1 form;
    QVERIFY(showWindow(form));
    TEdit *field = output ? form.Edit2 : form.Edit1;
    const auto choose = [&form, output] {
        output ? form.Edit2Click() : form.Edit1Click();
    };
    field->setText(QStringLiteral("/earlier/choice.wav"));

    const auto answer = answerFileDialog(typed);
    choose();
    QCOMPARE(field->text(), expected);
    QCOMPARE(answer->mode, output ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QCOMPARE(answer->title, output ? QStringLiteral("Save As") : QStringLiteral("Open"));
    QCOMPARE(answer->filters, QStringList{QStringLiteral("wav Files (*.wav)")});
    QCOMPARE(answer->suffix, output ? QStringLiteral("wav") : QString());
    if (typed.isEmpty())
        return;

    // The next time the dialog opens on the name it returned, in its folder.
    const auto reopened = answerFileDialog(QString());
    choose();
    QCOMPARE(reopened->path, expected);
    QCOMPARE(field->text(), expected);
}

void TestFileDialogs::fileDialogsLiveWhileOpen()
{
    TForm1 form;
    QVERIFY(showWindow(form));
    // The components carry the form's settings while no dialog exists.
    QCOMPARE(form.OpenDialog1->Filter(), QStringLiteral("wav Files|*.wav"));
    QCOMPARE(form.OpenDialog1->FilterIndex(), 0);
    QCOMPARE(form.SaveDialog1->Filter(), QStringLiteral("wav Files|*.wav"));
    QCOMPARE(form.SaveDialog1->DefaultExt(), QStringLiteral("wav"));
    // Between uses no file model reads or watches a folder: a watched output
    // folder would be read again for every file a Convert makes and removes
    // there.
    const auto nothingWatches = [&form] {
        return form.findChildren<QFileDialog *>().isEmpty()
               && form.findChildren<QFileSystemModel *>().isEmpty();
    };
    QVERIFY(nothingWatches());

    // What a dialog showed when it opened; then it is changed and cancelled.
    struct Shown {
        bool watching = false;
        QString folder;
        QFileDialog::ViewMode view = QFileDialog::List;
        QString filter;
    };
    const auto use = [&form](void (TForm1::*click)(), const QString &folder,
                             QFileDialog::ViewMode view, const QString &filter) {
        Shown shown;
        const auto answer = whenModal<QFileDialog>([&](QFileDialog *dialog) {
            shown = {!dialog->findChildren<QFileSystemModel *>().isEmpty(),
                     dialog->directory().path(), dialog->viewMode(), dialog->selectedNameFilter()};
            dialog->setDirectory(folder);
            dialog->setViewMode(view);
            dialog->selectNameFilter(filter);
            dialog->reject();
        });
        (form.*click)();
        return shown;
    };
    const QString wav = QStringLiteral("wav Files (*.wav)");
    const QString all = QStringLiteral("All Files (*)");
    form.OpenDialog1->setFilter(QStringLiteral("wav Files|*.wav|All Files|*"));
    QVERIFY(QDir(m_filesFolder.path()).mkpath(QStringLiteral("in")));
    QVERIFY(QDir(m_filesFolder.path()).mkpath(QStringLiteral("out")));
    const QString in = m_filesFolder.filePath(QStringLiteral("in"));
    const QString out = m_filesFolder.filePath(QStringLiteral("out"));

    // Moved to a folder, switched to a view and a filter, and cancelled, each
    // dialog opens again as it was left, whatever the other one did meanwhile.
    QVERIFY(use(&TForm1::Edit2Click, out, QFileDialog::List, wav).watching);
    QVERIFY(nothingWatches());
    use(&TForm1::Edit1Click, in, QFileDialog::Detail, all);
    QVERIFY(nothingWatches());
    const Shown saving = use(&TForm1::Edit2Click, out, QFileDialog::List, wav);
    QCOMPARE(saving.folder, out);
    QCOMPARE(saving.view, QFileDialog::List);
    const Shown opening = use(&TForm1::Edit1Click, in, QFileDialog::Detail, all);
    QCOMPARE(opening.folder, in);
    QCOMPARE(opening.view, QFileDialog::Detail);
    QCOMPARE(opening.filter, all);
    QVERIFY(nothingWatches());
}

void TestFileDialogs::fileDialogsShowTheirColumnsWhole_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("Input") << "Label2";
    QTest::newRow("Output") << "Label3";
}

// A file's size, type and date show whole in the dialog's detail view, not
// cut to "403…MiB" at the width Qt gives them.
void TestFileDialogs::fileDialogsShowTheirColumnsWhole()
{
    QFETCH(QString, label);
    QTemporaryDir folder;
    // As large as long sounds are; sparse, it takes no room.
    QFile sound(QDir(folder.path()).filePath(QStringLiteral("voice-message.wav")));
    QVERIFY(sound.open(QIODevice::WriteOnly) && sound.resize(qint64(403) << 20));
    sound.close();
    TForm1 form;
    QVERIFY(showWindow(form));
    QStringList cut = {QStringLiteral("never looked")};
    const auto answer = whenModal<QFileDialog>([&](QFileDialog *dialog) {
        // A desktop's larger font, as many set.
        QFont larger = dialog->font();
        larger.setPointSizeF(larger.pointSizeF() * 1.4);
        dialog->setFont(larger);
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setDirectory(folder.path());
        auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        const auto columnsCut = [view] {
            QStringList cut;
            if (!view || !view->model() || view->model()->rowCount(view->rootIndex()) == 0)
                return QStringList{QStringLiteral("no entries")};
            for (int column = 1; column < view->header()->count(); ++column)
                if (view->header()->sectionSize(column)
                    < static_cast<QAbstractItemView *>(view)->sizeHintForColumn(column))
                    cut << view->model()->headerData(column, Qt::Horizontal).toString();
            return cut;
        };
        cut = QTest::qWaitFor([&] { return columnsCut().isEmpty(); }, 5000) ? QStringList()
                                                                            : columnsCut();
        dialog->reject();
    });
    QTest::mouseClick(form.findChild<QWidget *>(label), Qt::LeftButton);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
}

void TestFileDialogs::dialogsGiveTheKeyboardBack_data()
{
    QTest::addColumn<bool>("output"); // the Save dialog, else the Open dialog
    QTest::addColumn<QString>("how");
    for (const char *how : {"a typed path and Return", "Escape", "a double click on a file"}) {
        QTest::addRow("Open dialog, %s", how) << false << QString::fromLatin1(how);
        QTest::addRow("Save dialog, %s", how) << true << QString::fromLatin1(how);
    }
}

// However a dialog is closed, the window is left as the dialog found it:
// active, the focus where it was, nothing of the dialog on the screen, and the
// next key reaching the window. The keys go in as the window system delivers
// them, to the window, and from there to a popup while one is up.
void TestFileDialogs::dialogsGiveTheKeyboardBack()
{
    QFETCH(bool, output);
    QFETCH(QString, how);
    QTemporaryDir folder;
    // The typed name is the start of a file's, so that the name field's
    // completion list comes up for it.
    const QString existing = QDir(folder.path()).filePath(QStringLiteral("ringtone.wav"));
    QVERIFY(writeFile(existing, "RIFF"));
    const QString typed = QDir(folder.path()).filePath(QStringLiteral("ring"));
    QString expected;
    if (how == QLatin1String("a typed path and Return"))
        expected = output ? typed + QStringLiteral(".wav") : typed;
    else if (how == QLatin1String("a double click on a file"))
        expected = existing;

    TForm1 form;
    QVERIFY(showWindow(form));
    // As a window manager activates a window that is shown; on an X server
    // without one, the window itself asks.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    TEdit *field = output ? form.Edit2 : form.Edit1;
    // The Open dialog by its key from Convert, the Save dialog by Return in
    // its own field.
    QWidget *focus = output ? static_cast<QWidget *>(field) : form.Button1;
    focus->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focus);

    // Twice: a dialog that has been used before closes as cleanly.
    for (int use = 1; use <= 2; ++use) {
        bool answered = false;
        std::unique_ptr<PopupAtHide> popupAtHide;
        const auto answer = whenModal<QFileDialog>([&](QFileDialog *dialog) {
            QWindow *window = dialog->windowHandle();
            if (how == QLatin1String("Escape")) {
                answered = true;
                QTest::keyClick(window, Qt::Key_Escape);
                return;
            }
            if (how == QLatin1String("a double click on a file")) {
                dialog->setDirectory(folder.path());
                dialog->setViewMode(QFileDialog::List);
                auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
                QModelIndex file;
                answered = QTest::qWaitFor([&] {
                    file = list->model()->index(0, 0, list->rootIndex());
                    return file.isValid() && !list->visualRect(file).isEmpty();
                });
                if (!answered) {
                    dialog->reject();
                    return;
                }
                // A double click on a widget is taken only after a press on it.
                const QPoint at = list->visualRect(file).center();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
                return;
            }
            QTest::keySequence(window, QKeySequence::SelectAll);
            for (const QChar key : typed)
                QTest::keyClick(window, key.toLatin1());
            const QCompleter *completer =
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->completer();
            answered = QTest::qWaitFor([completer] { return completer->popup()->isVisible(); });
            popupAtHide = std::make_unique<PopupAtHide>(completer->popup());
            dialog->installEventFilter(popupAtHide.get());
            QTest::keyClick(window, Qt::Key_Return);
        });
        if (output)
            QTest::keyClick(form.windowHandle(), Qt::Key_Return);
        else
            QTest::keySequence(form.windowHandle(), QKeySequence::Open);
        QVERIFY2(answered, qPrintable(QStringLiteral("use %1").arg(use)));
        QCOMPARE(field->text(), expected);
        // The list goes before the dialog, not after it, with the keyboard.
        if (popupAtHide)
            QVERIFY(!popupAtHide->stillUp);

        QTRY_VERIFY(form.isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), focus);
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        for (const QWidget *shown : QApplication::topLevelWidgets())
            QVERIFY2(shown == &form || !shown->isVisible(), shown->metaObject()->className());
    }
    const auto next = closeNextDialog();
    QTest::keySequence(form.windowHandle(), QKeySequence::Save);
    QCOMPARE(*next.opened, QStringLiteral("Save dialog"));
}

WAVORIA_TEST_MAIN(TestFileDialogs)
#include "tst_FileDialogs.moc"
