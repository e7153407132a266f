// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormTestSupport.h"
#include "Unit1.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Calls back before each event of the type reaches the object.
class EventWatch : public QObject {
public:
    // Watching lasts as long as both objects live, since Qt drops the filter when either is
    // destroyed. The callback may hold references to locals, so declare the watch after them and
    // let it go first.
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
        // False lets the event travel on to the watched object. Returning true would swallow it,
        // and a window whose expose event is eaten would not paint.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_callback;
};

} // namespace

// Qt Test runs a slot once for each row of the _data slot that bears its name. The forms are built
// anew in each run, but StartDir, the clipboard, the current directory and the application's icon
// outlive a test, so a test that depends on one of these sets it first.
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
    void keysPressTheFocusedButton_data();
    void keysPressTheFocusedButton();
    void pathFieldHandlersDropEveryCharacter();
    void radioIndicatorsAsTheStyleDrawsThem_data();
    void radioIndicatorsAsTheStyleDrawsThem();

private:
    // Shared by the tests and removed with its contents when the test object goes. Files stay from
    // one test to the next, so each test uses file names of its own.
    QTemporaryDir m_filesFolder;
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
    // Negative, standing for a height in pixels: -13 here must come out as a pixel size of 13.
    QTest::addColumn<int>("fontHeight");
    QTest::addColumn<bool>("bold");

    const QString sans = QStringLiteral("Liberation Sans");
    // A width of -1 still leaves a usable top left corner, so (19, 7) is checked exactly while the
    // size is held against the size hint.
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

// The widget is found by its object name, so a renamed or unnamed control fails at the lookup,
// before any property is compared.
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
    // The meta object names the exact class, so a plain QLabel in the place of a TLabel would not
    // pass.
    QCOMPARE(widget->metaObject()->className(), className);
    QCOMPARE(widget->pos(), geometry.topLeft());
    // The input field's row has 193 by 21 and must match to the pixel. The heading's row has -1
    // and must be just as large as its text asks for.
    if (geometry.width() >= 0)
        QCOMPARE(widget->size(), geometry.size());
    else
        QCOMPARE(widget->size(), widget->sizeHint());
    QCOMPARE(widget->property("text").toString(), caption);
    // Named alone and as installed, so that no alias is looked up on the way.
    QCOMPARE(widget->font().families(), QStringList{family});
    // The font holds what was asked for, QFontInfo what the system matched. Only the second shows
    // that the family is installed and really drawn.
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
    // Equal limits are what keep the user from resizing the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.pos(), QPoint(230, 163));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.Edit1->text().isEmpty());
    QVERIFY(form.Edit2->text().isEmpty());
    // The button captioned 16.000 kHz is the one chosen at the start.
    QVERIFY(form.RadioButton2->isChecked());
    QVERIFY(!form.RadioButton1->isChecked());
    // A line edit shows a text cursor by default. The arrow goes with fields that take no typing.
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
    // The icon was cleared just before, so an icon found after this call could only have been set
    // by it. The cast is not checked at run time and relies on the application object being a
    // TApplication.
    Wavoria::Identify(*static_cast<TApplication *>(qApp));
    QVERIFY(QGuiApplication::windowIcon().isNull());
    TForm1 form;
    // Asking for the id creates the native window now. Until then windowHandle() is null, and the
    // watch has to be in place before the window is shown.
    form.winId();
    // Empty means that no expose event has come yet. Only the first one is recorded, because by a
    // later one the icon may rightly be there.
    std::optional<bool> iconAtFirstFrame;
    EventWatch exposed(form.windowHandle(), QEvent::Expose, [&] {
        if (!iconAtFirstFrame)
            iconAtFirstFrame = !QGuiApplication::windowIcon().isNull();
    });
    QVERIFY(showWindow(form));
    // Comparing with an optional holding false also fails if no expose event was seen at all,
    // which a plain "no icon" check would let pass.
    QCOMPARE(iconAtFirstFrame, std::optional<bool>(false));
    // The icon comes later, from the event loop, so this waits for it. A window without an icon of
    // its own reports the application's.
    QTRY_VERIFY(!form.windowIcon().pixmap(32).isNull());
}

void TestUnit1::captionsFit_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name :
         {"Label1", "Label2", "Label3", "Label4", "RadioButton1", "RadioButton2", "Button1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Measures the caption in the widget's own font and compares it with the room the style leaves for
// text, so a font or style change that would cut a caption off fails here.
void TestUnit1::captionsFit()
{
    QFETCH(QString, name);
    TForm1 form;
    QVERIFY(showWindow(form));
    auto *widget = form.findChild<QWidget *>(name);
    const QString caption = widget->property("text").toString();
    const int needed = widget->fontMetrics().horizontalAdvance(caption);

    // Right for labels. In a button the frame or the radio indicator takes part of the space, so
    // the style's own answer replaces it below.
    QRect room = widget->contentsRect();
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        QStyleOptionButton option;
        // This copies the general state, such as rectangle, palette and font metrics, but not the
        // text, which is set by hand.
        option.initFrom(button);
        option.text = caption;
        const auto element = qobject_cast<QRadioButton *>(button) ? QStyle::SE_RadioButtonContents
                                                                  : QStyle::SE_PushButtonContents;
        // A radio button is 73 pixels wide, yet "16.000 kHz" has to fit into what remains beside
        // the indicator.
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

// The window must be active, since keyboard focus is given only within an active window.
void TestUnit1::focusAndTabOrder()
{
    TForm1 form;
    QVERIFY(showActiveWindow(form));
    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);

    // Each Tab goes to the widget that has the focus at that moment, so the list holds the stops
    // in order, without the starting one.
    const auto tabs = [](int count) {
        QList<QWidget *> visited;
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        return visited;
    };
    // Three presses from Button1 lead back to it, which shows that the path fields are no tab
    // stops, while both radio buttons still are.
    QCOMPARE(tabs(3), (QList<QWidget *>{form.RadioButton2, form.RadioButton1, form.Button1}));

    // Once the choice has changed, only the checked button is a tab stop.
    form.RadioButton1->setFocus();
    QTest::keyClick(form.RadioButton1, Qt::Key_Space);
    QVERIFY(form.RadioButton1->isChecked());
    form.Button1->setFocus();
    QCOMPARE(tabs(2), (QList<QWidget *>{form.RadioButton1, form.Button1}));
    // click() changes the choice without moving the focus, which the last round of tabs left on
    // Button1, so the next round starts there again.
    form.RadioButton2->click();
    QCOMPARE(tabs(2), (QList<QWidget *>{form.RadioButton2, form.Button1}));
}

void TestUnit1::startDirectory_data()
{
    QTest::addColumn<QString>("directory");
    QTest::newRow("a folder") << m_filesFolder.path();
    // The root is an edge case of its own, being the one path that ends in its separator.
    QTest::newRow("the root") << QStringLiteral("/");
}

void TestUnit1::startDirectory()
{
    QFETCH(QString, directory);
    TForm1 form;
    QVERIFY(createIn(form, directory));
    // The temporary folder may lie behind a symbolic link, so the expected path is resolved first.
    // For the root it stays "/".
    QCOMPARE(StartDir, QFileInfo(directory).canonicalFilePath());
}

void TestUnit1::deletedStartDirectoryShowsErrorBox()
{
    // The current directory belongs to the whole process and must be put back for the tests that
    // follow.
    const QString before = QDir::currentPath();
    QString gone = m_filesFolder.filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(gone));
    QVERIFY(QDir::setCurrent(gone));
    // The process now stands in a folder that no longer exists, so asking for the current
    // directory fails.
    QVERIFY(QDir().rmdir(gone));
    // An earlier test may have left a folder here, and the check at the end would then see that
    // old value.
    StartDir.clear();

    // Armed before the form is made, because the box comes up during CreateForm and needs an
    // answer there.
    const auto box = confirmNextBox();
    TForm1 *created = nullptr;
    Application()->CreateForm(created);
    // Restored before the checks, since a failed check leaves the function at once.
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
    // Stays -1 if no dialog comes up, which matches neither mode.
    int opened = -1;
    const auto answer = whenModal<QFileDialog>([&opened](QFileDialog *dialog) {
        opened = dialog->acceptMode();
        dialog->reject();
    });
    // The mode is compared right after the click, so the dialog has to open and be rejected within
    // it.
    QTest::mouseClick(form.findChild<QWidget *>(label), Qt::LeftButton);
    QCOMPARE(opened, mode);
}

// A row's name also selects the action. Names without a branch of their own in the test are parsed
// as key sequences, so a new row needs a valid sequence or a new branch.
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
    // Differs from the path in the field, so a paste that got through would show.
    QApplication::clipboard()->setText(QStringLiteral("/elsewhere/other.wav"));
    // Only some platforms have this second clipboard. Where it exists, a middle click pastes from
    // it.
    if (QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(QStringLiteral("/elsewhere/other.wav"),
                                           QClipboard::Selection);

    for (TEdit *field : {form.Edit1, form.Edit2}) {
        field->setText(path);
        field->setFocus();
        // With everything selected, a single Backspace, Delete or cut that got through would empty
        // the field, and a paste would replace the whole path.
        field->selectAll();
        if (how == QLatin1String("typing"))
            QTest::keyClicks(field, QStringLiteral("x/y"));
        else if (how == QLatin1String("context menu")) {
            // The caller owns the menu Qt creates here, hence the smart pointer.
            std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
            for (QAction *action : menu->actions()) {
                // Copying and selecting leave the text as it is. Each other enabled entry is
                // triggered. The test is for a part of the text, as entries carry mnemonics and
                // shortcuts.
                if (action->isEnabled() && !action->text().contains(QStringLiteral("Copy"))
                    && !action->text().contains(QStringLiteral("Select")))
                    action->trigger();
            }
        } else if (how == QLatin1String("middle click"))
            QTest::mouseClick(field, Qt::MiddleButton);
        else if (how == QLatin1String("drop")) {
            // The events only point to the data, so it has to outlive both of them.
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
    const QString input = m_filesFolder.filePath(QStringLiteral("voice.wav"));
    // The two paths differ as text but lead to one file, so comparing strings would not catch
    // them.
    const QString output = m_filesFolder.filePath(QStringLiteral("symlink.wav"));
    QVERIFY(writeFile(input, "RIFF"));
    QVERIFY(QFile::link(input, output));

    TForm1 form;
    QVERIFY(showWindow(form));
    form.Edit1->setText(input);
    const auto answer = answerFileDialog(output);
    const auto box = confirmNextBox();
    form.Edit2Click();

    QVERIFY(box->shown);
    // The refused output is not kept, while the input chosen earlier stays.
    QCOMPARE(form.Edit2->text(), QString());
    QCOMPARE(form.Edit1->text(), input);
    QCOMPARE(box->text, SameFileWarning);
    QCOMPARE(box->icon, QMessageBox::NoIcon);
    QVERIFY(box->title.isEmpty());
}

// Choosing the input is accepted without a warning even if it equals the output, unlike choosing
// the output in sameFileGuard. The file is not created, so the path alone matters here.
void TestUnit1::inputChosenEqualToOutputRaisesNoWarning()
{
    const QString file = m_filesFolder.filePath(QStringLiteral("both.wav"));
    TForm1 form;
    QVERIFY(showWindow(form));
    form.Edit2->setText(file);
    const auto answer = answerFileDialog(file);
    // Armed though no box is expected, so that an unwanted one is noticed.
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
    // Must come before the lines are indexed: a failed comparison returns, so a shorter text
    // cannot lead to a read past the end.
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
    // Two fields and five keys give ten rows, such as "F4 in the Output field", which expects the
    // save dialog.
    for (const auto &field : fields) {
        for (const auto &key : opening)
            QTest::addRow("%s in the %s field", key.name, field.name)
                << field.field << key.keys << field.dialog;
    }
    // The counterpart to Alt+Down: without Alt the same key opens nothing.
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
    // The fields are filled before the keys are sent, so that a dialog closed without a choice has
    // paths it could wrongly change.
    paths.fill(form);
    QVERIFY(showActiveWindow(form));
    // An empty name stands for Button1, which has the focus when the window opens.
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
    // The casts give the list one element type, as the controls are of different classes.
    for (QWidget *control : {static_cast<QWidget *>(form.Edit1), static_cast<QWidget *>(form.Edit2),
                             static_cast<QWidget *>(form.Label4)})
        control->setEnabled(false);
    // One watch spans all three shortcuts, so a dialog opened by any of them fails the test.
    const auto watch = closeNextDialog();
    for (QKeySequence::StandardKey keys :
         {QKeySequence::Open, QKeySequence::Save, QKeySequence::HelpContents})
        QTest::keySequence(form.Button1, QKeySequence(keys));
    QCOMPARE(*watch.opened, QString());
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
    // A repeated press must do nothing, or holding Return would raise one warning after another.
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
        // QTest::keyClick cannot mark a key as repeating, so both events are built by hand. The
        // last argument is the auto-repeat flag.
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
        // A read-only field would refuse the keys by itself and hide whether the handlers work.
        field->setReadOnly(false);
        field->setText(path);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("x/y"));
        QTest::keyClick(field, Qt::Key_Backspace);
        // Had the keys got through, the field would read "/music/song.wavx/". Had only Backspace
        // done so, the final "v" would be missing.
        QCOMPARE(field->text(), path);
    }
}

void TestUnit1::radioIndicatorsAsTheStyleDrawsThem_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled, as while SoX runs") << false;
}

// The radio buttons' indicators, drawn once and copied on later repaints,
// are the very pixels the classic style draws, checked or not.
void TestUnit1::radioIndicatorsAsTheStyleDrawsThem()
{
    QFETCH(bool, enabled);
    TForm1 form;
    QVERIFY(showWindow(form));
    // Disabling the form disables its buttons too, and initFrom below then carries that state into
    // the expected drawing.
    form.setEnabled(enabled);
    const std::unique_ptr<QStyle> classic(QStyleFactory::create(QStringLiteral("Windows")));
    QVERIFY(classic);
    // The first round sees the indicator as first drawn, the second as copied, and both must
    // match.
    for (int repaint = 0; repaint < 2; ++repaint) {
        for (QRadioButton *button : {form.RadioButton1, form.RadioButton2}) {
            // Both images use one format without transparency, so a difference can only come from
            // the colours.
            const QImage shown = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QStyleOptionButton option;
            option.initFrom(button);
            // initFrom knows nothing of the check mark, so the state is added by hand. Without it
            // both indicators would be expected unchecked.
            option.state |= button->isChecked() ? QStyle::State_On : QStyle::State_Off;
            // Narrows the option from the whole button to the place where its own style puts the
            // indicator.
            option.rect =
                button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
            QImage drawn(shown.size(), QImage::Format_RGB32);
            // The round indicator leaves its corners unpainted, so they must already have the
            // window's colour to match.
            drawn.fill(button->palette().color(QPalette::Window));
            QPainter painter(&drawn);
            classic->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &painter, button);
            // The painter has to finish before the image is read.
            painter.end();
            // With an empty rectangle the comparison below would no longer be about the indicator.
            QVERIFY(!option.rect.isEmpty());
            QVERIFY2(shown.copy(option.rect) == drawn.copy(option.rect),
                     qPrintable(
                         QStringLiteral("%1, repaint %2").arg(button->objectName()).arg(repaint)));
        }
    }
}

WAVORIA_TEST_MAIN(TestUnit1)
#include "tst_Unit1.moc"
