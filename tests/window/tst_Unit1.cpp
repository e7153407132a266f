// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormTestSupport.h"
#include "Unit1.h"

#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <functional>
#include <optional>

namespace {

// Calls back before each event of the type reaches the object.
class EventWatch : public QObject {
public:
    EventWatch(QObject *watched, QEvent::Type type, std::function<void()> callback)
        : m_type(type)
        , m_callback(std::move(callback))
    {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_callback();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_callback;
};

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

DialogWatch answerFileDialog(const QString &typed)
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

class TestUnit1 : public QObject {
    Q_OBJECT

private slots:
    void formDescription_data();
    void formDescription();
    void windowIsFixedDialog();
    void iconAfterTheFirstFrame();
    void captionsFit_data();
    void captionsFit();
    void focusAndTabOrder();
    void startDirectory_data();
    void startDirectory();
    void deletedStartDirectoryShowsErrorBox();
    void fileDialogs_data();
    void fileDialogs();
    void fileDialogsLiveWhileOpen();
    void fileDialogsShowTheirColumnsWhole_data();
    void fileDialogsShowTheirColumnsWhole();
    void labelsOpenTheirDialogs_data();
    void labelsOpenTheirDialogs();
    void pathFieldsRefuseEditing_data();
    void pathFieldsRefuseEditing();
    void sameFileGuard();
    void inputChosenEqualToOutputRaisesNoWarning();
    void informationBox();
    void keysOpenDialogs_data();
    void keysOpenDialogs();
    void keysOfDisabledControlsDoNothing();
    void dialogsGiveTheKeyboardBack_data();
    void dialogsGiveTheKeyboardBack();
    void keysPressTheFocusedButton_data();
    void keysPressTheFocusedButton();
    void pathFieldHandlersDropEveryCharacter();

private:
    QTemporaryDir m_dir;
};

void TestUnit1::formDescription_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QRect>("geometry"); // width -1: sized to its text
    QTest::addColumn<QString>("caption");
    // The family drawn: the form's Windows fonts, "MS Sans Serif" and "Courier
    // New", in the metric-compatible ones that stand in for them.
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("fontHeight");
    QTest::addColumn<bool>("bold");

    const QString sans = QStringLiteral("Liberation Sans");
    QTest::newRow("heading") << "Label1" << QByteArray("TLabel") << QRect(19, 7, -1, -1)
                             << "Wavoria für Siemens CX65"
                             << "Liberation Mono" << -13 << true;
    QTest::newRow("input label") << "Label2" << QByteArray("TLabel") << QRect(103, 31, -1, -1)
                                 << "Input" << sans << -11 << false;
    QTest::newRow("output label") << "Label3" << QByteArray("TLabel") << QRect(99, 79, -1, -1)
                                  << "Output" << sans << -11 << false;
    QTest::newRow("info label") << "Label4" << QByteArray("TLabel") << QRect(216, 152, -1, -1)
                                << "?" << sans << -16 << true;
    QTest::newRow("input field") << "Edit1" << QByteArray("TEdit") << QRect(19, 47, 193, 21) << ""
                                 << sans << -11 << false;
    QTest::newRow("output field") << "Edit2" << QByteArray("TEdit") << QRect(19, 95, 193, 21) << ""
                                  << sans << -11 << false;
    QTest::newRow("8 kHz") << "RadioButton1" << QByteArray("TRadioButton") << QRect(35, 122, 73, 17)
                           << "8.000 kHz" << sans << -11 << false;
    QTest::newRow("16 kHz") << "RadioButton2" << QByteArray("TRadioButton")
                            << QRect(123, 122, 73, 17) << "16.000 kHz" << sans << -11 << false;
    QTest::newRow("convert") << "Button1" << QByteArray("TButton") << QRect(35, 143, 161, 19)
                             << "Convert" << sans << -11 << false;
}

void TestUnit1::formDescription()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, family);
    QFETCH(int, fontHeight);
    QFETCH(bool, bold);

    TForm1 form;
    QVERIFY(showWindow(form));
    auto *widget = form.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->metaObject()->className(), className);
    QCOMPARE(widget->pos(), geometry.topLeft());
    if (geometry.width() >= 0)
        QCOMPARE(widget->size(), geometry.size());
    else
        QCOMPARE(widget->size(), widget->sizeHint());
    QCOMPARE(widget->property("text").toString(), caption);
    // Named alone and as installed, so that no alias is looked up on the way.
    QCOMPARE(widget->font().families(), QStringList{family});
    QCOMPARE(QFontInfo(widget->font()).family(), family);
    QCOMPARE(widget->font().pixelSize(), -fontHeight);
    QCOMPARE(widget->font().bold(), bold);
}

void TestUnit1::windowIsFixedDialog()
{
    TForm1 form;
    QVERIFY(showWindow(form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Wavoria"));
    QCOMPARE(form.size(), QSize(231, 175));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.pos(), QPoint(230, 163));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.Edit1->text().isEmpty());
    QVERIFY(form.Edit2->text().isEmpty());
    QVERIFY(form.RadioButton2->isChecked());
    QVERIFY(!form.RadioButton1->isChecked());
    QCOMPARE(form.Edit1->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(form.Edit2->cursor().shape(), Qt::ArrowCursor);
    // The program's own icon, carried, set once the window has been drawn.
    QTRY_VERIFY(!form.windowIcon().pixmap(32).isNull());
}

void TestUnit1::iconAfterTheFirstFrame()
{
    // A window system that draws icons would make the first frame wait for
    // one set before it.
    QGuiApplication::setWindowIcon(QIcon());
    Wavoria::Identify(*static_cast<TApplication *>(qApp));
    QVERIFY(QGuiApplication::windowIcon().isNull());
    TForm1 form;
    form.winId();
    std::optional<bool> iconAtFirstFrame;
    EventWatch exposed(form.windowHandle(), QEvent::Expose, [&] {
        if (!iconAtFirstFrame)
            iconAtFirstFrame = !QGuiApplication::windowIcon().isNull();
    });
    QVERIFY(showWindow(form));
    QCOMPARE(iconAtFirstFrame, std::optional<bool>(false));
    QTRY_VERIFY(!form.windowIcon().pixmap(32).isNull());
}

void TestUnit1::captionsFit_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name :
         {"Label1", "Label2", "Label3", "Label4", "RadioButton1", "RadioButton2", "Button1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestUnit1::captionsFit()
{
    QFETCH(QString, name);
    TForm1 form;
    QVERIFY(showWindow(form));
    auto *widget = form.findChild<QWidget *>(name);
    const QString caption = widget->property("text").toString();
    const int needed = widget->fontMetrics().horizontalAdvance(caption);

    QRect room = widget->contentsRect();
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = caption;
        const auto element = qobject_cast<QRadioButton *>(button) ? QStyle::SE_RadioButtonContents
                                                                  : QStyle::SE_PushButtonContents;
        room = widget->style()->subElementRect(element, &option, widget);
    }
    QVERIFY2(
        needed <= room.width(),
        qPrintable(
            QStringLiteral("%1 needs %2 px, has %3").arg(caption).arg(needed).arg(room.width())));
    QVERIFY(widget->fontMetrics().height() <= room.height());
    // Nothing runs off the window's edge either.
    QVERIFY(form.rect().contains(widget->geometry()));
}

void TestUnit1::focusAndTabOrder()
{
    TForm1 form;
    QVERIFY(showActiveWindow(form));
    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);

    const auto tabs = [](int count) {
        QList<QWidget *> visited;
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        return visited;
    };
    QCOMPARE(tabs(3), (QList<QWidget *>{form.RadioButton2, form.RadioButton1, form.Button1}));

    // Once the choice has changed, only the checked button is a tab stop.
    form.RadioButton1->setFocus();
    QTest::keyClick(form.RadioButton1, Qt::Key_Space);
    QVERIFY(form.RadioButton1->isChecked());
    form.Button1->setFocus();
    QCOMPARE(tabs(2), (QList<QWidget *>{form.RadioButton1, form.Button1}));
    form.RadioButton2->click();
    QCOMPARE(tabs(2), (QList<QWidget *>{form.RadioButton2, form.Button1}));
}

void TestUnit1::startDirectory_data()
{
    QTest::addColumn<QString>("directory");
    QTest::newRow("a folder") << m_dir.path();
    QTest::newRow("the root") << QStringLiteral("/");
}

void TestUnit1::startDirectory()
{
    QFETCH(QString, directory);
    TForm1 form;
    QVERIFY(createIn(form, directory));
    QCOMPARE(StartDir, QFileInfo(directory).canonicalFilePath());
}

void TestUnit1::deletedStartDirectoryShowsErrorBox()
{
    const QString before = QDir::currentPath();
    QString gone = m_dir.filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(gone));
    QVERIFY(QDir::setCurrent(gone));
    QVERIFY(QDir().rmdir(gone));
    StartDir.clear();

    const auto box = confirmNextBox();
    TForm1 *created = nullptr;
    Application()->CreateForm(created);
    QVERIFY(QDir::setCurrent(before));

    QVERIFY(box->shown);
    QCOMPARE(box->title, QStringLiteral("Wavoria"));
    QCOMPARE(box->icon, QMessageBox::Critical);
    QVERIFY2(box->text.endsWith(QLatin1Char('.')), qPrintable(box->text));
    QVERIFY(box->text.contains(QStringLiteral("current directory")));
    // The window lives on all the same.
    QVERIFY(created);
    QVERIFY(StartDir.isEmpty());
    delete created;
}

void TestUnit1::fileDialogs_data()
{
    QTest::addColumn<bool>("output"); // the Output field, else the Input field
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    const QString existing = m_dir.filePath(QStringLiteral("existing.wav"));
    QVERIFY(writeFile(existing, "RIFF"));
    const QString earlier = QStringLiteral("/earlier/choice.wav");

    QTest::newRow("input: an existing file") << false << existing << existing;
    QTest::newRow("input: a file that does not exist")
        << false << m_dir.filePath(QStringLiteral("missing.wav"))
        << m_dir.filePath(QStringLiteral("missing.wav"));
    QTest::newRow("input: cancelled") << false << QString() << earlier;
    QTest::newRow("output: a name without extension gets .wav")
        << true << m_dir.filePath(QStringLiteral("ring"))
        << m_dir.filePath(QStringLiteral("ring.wav"));
    QTest::newRow("output: a name with its extension")
        << true << m_dir.filePath(QStringLiteral("ring.wav"))
        << m_dir.filePath(QStringLiteral("ring.wav"));
    QTest::newRow("output: an existing file, without asking") << true << existing << existing;
    QTest::newRow("output: cancelled") << true << QString() << earlier;
}

void TestUnit1::fileDialogs()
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

void TestUnit1::fileDialogsLiveWhileOpen()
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
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("in")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("out")));
    const QString in = m_dir.filePath(QStringLiteral("in"));
    const QString out = m_dir.filePath(QStringLiteral("out"));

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

void TestUnit1::fileDialogsShowTheirColumnsWhole_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("Input") << "Label2";
    QTest::newRow("Output") << "Label3";
}

// A file's size, type and date show whole in the dialog's detail view, not
// cut to "403…MiB" at the width Qt gives them.
void TestUnit1::fileDialogsShowTheirColumnsWhole()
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

void TestUnit1::labelsOpenTheirDialogs_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("mode");
    QTest::newRow("Input") << "Label2" << int(QFileDialog::AcceptOpen);
    QTest::newRow("Output") << "Label3" << int(QFileDialog::AcceptSave);
}

void TestUnit1::labelsOpenTheirDialogs()
{
    QFETCH(QString, label);
    QFETCH(int, mode);
    TForm1 form;
    QVERIFY(showWindow(form));
    int opened = -1;
    const auto answer = whenModal<QFileDialog>([&opened](QFileDialog *dialog) {
        opened = dialog->acceptMode();
        dialog->reject();
    });
    QTest::mouseClick(form.findChild<QWidget *>(label), Qt::LeftButton);
    QCOMPARE(opened, mode);
}

void TestUnit1::pathFieldsRefuseEditing_data()
{
    QTest::addColumn<QString>("how");
    for (const char *how : {"typing", "Backspace", "Delete", "Ctrl+V", "Shift+Insert", "Ctrl+X",
                            "Ctrl+Z", "context menu", "middle click", "drop"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestUnit1::pathFieldsRefuseEditing()
{
    QFETCH(QString, how);
    TForm1 form;
    QVERIFY(showWindow(form));
    const QString path = QStringLiteral("/music/song.wav");
    QApplication::clipboard()->setText(QStringLiteral("/elsewhere/other.wav"));
    if (QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(QStringLiteral("/elsewhere/other.wav"),
                                           QClipboard::Selection);

    for (TEdit *field : {form.Edit1, form.Edit2}) {
        field->setText(path);
        field->setFocus();
        field->selectAll();
        if (how == QLatin1String("typing"))
            QTest::keyClicks(field, QStringLiteral("x/y"));
        else if (how == QLatin1String("context menu")) {
            std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
            for (QAction *action : menu->actions()) {
                if (action->isEnabled() && !action->text().contains(QStringLiteral("Copy"))
                    && !action->text().contains(QStringLiteral("Select")))
                    action->trigger();
            }
        } else if (how == QLatin1String("middle click"))
            QTest::mouseClick(field, Qt::MiddleButton);
        else if (how == QLatin1String("drop")) {
            QMimeData data;
            data.setText(QStringLiteral("/dropped.wav"));
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(field, &enter);
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(field, &drop);
        } else
            QTest::keySequence(field, QKeySequence(how));
        QCOMPARE(field->text(), path);
    }
}

void TestUnit1::sameFileGuard()
{
    // The platform answers which paths name one file; here, that the window asks it.
    const QString input = m_dir.filePath(QStringLiteral("voice.wav"));
    const QString output = m_dir.filePath(QStringLiteral("symlink.wav"));
    QVERIFY(writeFile(input, "RIFF"));
    QVERIFY(QFile::link(input, output));

    TForm1 form;
    QVERIFY(showWindow(form));
    form.Edit1->setText(input);
    const auto answer = answerFileDialog(output);
    const auto box = confirmNextBox();
    form.Edit2Click();

    QVERIFY(box->shown);
    QCOMPARE(form.Edit2->text(), QString());
    QCOMPARE(form.Edit1->text(), input);
    QCOMPARE(box->text, SameFileWarning);
    QCOMPARE(box->icon, QMessageBox::NoIcon);
    QVERIFY(box->title.isEmpty());
}

void TestUnit1::inputChosenEqualToOutputRaisesNoWarning()
{
    const QString file = m_dir.filePath(QStringLiteral("both.wav"));
    TForm1 form;
    QVERIFY(showWindow(form));
    form.Edit2->setText(file);
    const auto answer = answerFileDialog(file);
    const auto box = confirmNextBox();
    form.Edit1Click();
    QCOMPARE(form.Edit1->text(), file);
    QCOMPARE(form.Edit2->text(), file);
    QVERIFY(!box->shown);
}

void TestUnit1::informationBox()
{
    TForm1 form;
    QVERIFY(showWindow(form));
    const auto box = confirmNextBox();
    QTest::mouseClick(form.Label4, Qt::LeftButton);
    QVERIFY(box->shown);
    QCOMPARE(box->title, QStringLiteral("Info"));
    QCOMPARE(box->icon, QMessageBox::NoIcon);
    const QStringList lines = box->text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(QStringLiteral("Informationen zu Sox: http")));
    const QString helpPrefix = QStringLiteral("Informationen und Hilfe zu Wavoria: ");
    QVERIFY(lines[1].startsWith(helpPrefix));
    // The contact the build was given, else the manual page; never a placeholder.
    const QString help = lines[1].mid(helpPrefix.size());
    QVERIFY2(!help.isEmpty() && !help.contains(QLatin1String("example.")), qPrintable(help));
    QCOMPARE(lines[2], QStringLiteral("Release 01 04-07-2004"));
}

void TestUnit1::keysOpenDialogs_data()
{
    QTest::addColumn<QString>("focus"); // empty: where it is when the window opens
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("opens"); // empty: nothing

    QTest::newRow("Ctrl+O") << QString() << QKeySequence(Qt::CTRL | Qt::Key_O) << "Open dialog";
    QTest::newRow("Ctrl+S") << QString() << QKeySequence(Qt::CTRL | Qt::Key_S) << "Save dialog";
    QTest::newRow("F1") << QString() << QKeySequence(Qt::Key_F1) << "Info box";
    QTest::newRow("Ctrl+S in the Input field")
        << "Edit1" << QKeySequence(Qt::CTRL | Qt::Key_S) << "Save dialog";
    QTest::newRow("F1 in the Output field") << "Edit2" << QKeySequence(Qt::Key_F1) << "Info box";
    const struct {
        const char *name;
        const char *field;
        const char *dialog;
    } fields[] = {{"Input", "Edit1", "Open dialog"}, {"Output", "Edit2", "Save dialog"}};
    const struct {
        const char *name;
        QKeySequence keys;
    } opening[] = {{"Return", QKeySequence(Qt::Key_Return)},
                   {"Enter on the keypad", QKeySequence(Qt::KeypadModifier | Qt::Key_Enter)},
                   {"Space", QKeySequence(Qt::Key_Space)},
                   {"F4", QKeySequence(Qt::Key_F4)},
                   {"Alt+Down", QKeySequence(Qt::ALT | Qt::Key_Down)}};
    for (const auto &field : fields) {
        for (const auto &key : opening)
            QTest::addRow("%s in the %s field", key.name, field.name)
                << field.field << key.keys << field.dialog;
    }
    QTest::newRow("Down alone in the Input field")
        << "Edit1" << QKeySequence(Qt::Key_Down) << QString();
}

void TestUnit1::keysOpenDialogs()
{
    QFETCH(QString, focus);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, opens);
    const ChosenPaths paths;
    TForm1 form;
    paths.fill(form);
    QVERIFY(showActiveWindow(form));
    QWidget *target = focus.isEmpty() ? form.Button1 : form.findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);

    const auto watch = closeNextDialog();
    QTest::keySequence(target, keys);
    QCOMPARE(*watch.opened, opens);
    paths.checkKeptIn(form);
}

// A shortcut belongs to its control: while the control takes no input, nor
// does its key.
void TestUnit1::keysOfDisabledControlsDoNothing()
{
    TForm1 form;
    QVERIFY(showActiveWindow(form));
    for (QWidget *control : {static_cast<QWidget *>(form.Edit1), static_cast<QWidget *>(form.Edit2),
                             static_cast<QWidget *>(form.Label4)})
        control->setEnabled(false);
    const auto watch = closeNextDialog();
    for (QKeySequence::StandardKey keys :
         {QKeySequence::Open, QKeySequence::Save, QKeySequence::HelpContents})
        QTest::keySequence(form.Button1, QKeySequence(keys));
    QCOMPARE(*watch.opened, QString());
}

void TestUnit1::dialogsGiveTheKeyboardBack_data()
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
void TestUnit1::dialogsGiveTheKeyboardBack()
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

void TestUnit1::keysPressTheFocusedButton_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("held"); // an auto-repeated press, as of a key held down
    QTest::addColumn<bool>("presses");

    QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers() << false << true;
    QTest::newRow("Enter on the keypad")
        << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << false << true;
    QTest::newRow("Space") << Qt::Key_Space << Qt::KeyboardModifiers() << false << true;
    QTest::newRow("Return held down, repeating")
        << Qt::Key_Return << Qt::KeyboardModifiers() << true << false;
    QTest::newRow("Ctrl+Return") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier)
                                 << false << false;
}

// As the old desktop does: Return presses the focused button, not only Space.
// With both fields empty, a press shows the same-file warning.
void TestUnit1::keysPressTheFocusedButton()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, held);
    QFETCH(bool, presses);
    TForm1 form;
    QVERIFY(showActiveWindow(form));
    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);

    const auto box = confirmNextBox();
    if (held) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QStringLiteral("\r"), true);
        QApplication::sendEvent(form.Button1, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QStringLiteral("\r"), true);
        QApplication::sendEvent(form.Button1, &release);
    } else {
        QTest::keyClick(form.Button1, key, modifiers);
    }
    QCOMPARE(box->shown, presses);
    if (presses)
        QCOMPARE(box->text, SameFileWarning);
}

// The form's own key handlers drop every character, Backspace included, even
// from a field that is not read-only.
void TestUnit1::pathFieldHandlersDropEveryCharacter()
{
    TForm1 form;
    QVERIFY(showActiveWindow(form));
    const QString path = QStringLiteral("/music/song.wav");
    for (TEdit *field : {form.Edit1, form.Edit2}) {
        field->setReadOnly(false);
        field->setText(path);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("x/y"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), path);
    }
}

WAVORIA_TEST_MAIN(TestUnit1)
#include "tst_Unit1.moc"
