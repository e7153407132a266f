// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormTestSupport.h"
#include "Unit1.h"

#include <QAccessible>
#include <QTest>

namespace {

QAccessibleInterface *accessible(QObject *object)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(object);
    if (!interface)
        qFatal("%s has no accessible interface", qPrintable(object->objectName()));
    return interface;
}

} // namespace

// What a screen reader is told about the main window's controls.
class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void controlsAreNamed_data();
    void controlsAreNamed();
    void pathFieldsAreLabelled_data();
    void pathFieldsAreLabelled();
    void toolsCannotWriteIntoPathFields();
    void actionsDoWhatClicksDo_data();
    void actionsDoWhatClicksDo();
    void disabledControlsOfferNoAction();
};

void TestAccessibility::controlsAreNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("announced");

    QTest::newRow("window") << "Form1" << QAccessible::Client << "Wavoria";
    QTest::newRow("heading") << "Label1" << QAccessible::StaticText << "Wavoria für Siemens CX65";
    QTest::newRow("input label") << "Label2" << QAccessible::StaticText << "Input";
    QTest::newRow("output label") << "Label3" << QAccessible::StaticText << "Output";
    QTest::newRow("info label") << "Label4" << QAccessible::StaticText << "?";
    QTest::newRow("input field") << "Edit1" << QAccessible::EditableText << "Input";
    QTest::newRow("output field") << "Edit2" << QAccessible::EditableText << "Output";
    QTest::newRow("8 kHz") << "RadioButton1" << QAccessible::RadioButton << "8.000 kHz";
    QTest::newRow("16 kHz") << "RadioButton2" << QAccessible::RadioButton << "16.000 kHz";
    QTest::newRow("convert") << "Button1" << QAccessible::Button << "Convert";
}

void TestAccessibility::controlsAreNamed()
{
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, announced);

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget *widget = name == form.objectName() ? &form : form.findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));

    QAccessibleInterface *interface = accessible(widget);
    QCOMPARE(interface->role(), role);
    QCOMPARE(interface->text(QAccessible::Name), announced);
    QVERIFY(!interface->state().invisible);
}

void TestAccessibility::pathFieldsAreLabelled_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");

    QTest::newRow("input") << "Edit1"
                           << "Label2";
    QTest::newRow("output") << "Edit2"
                            << "Label3";
}

// A chosen path is the field's value, and the label stays its name, so the
// reader says which file is which; the label is also reported as the field's.
void TestAccessibility::pathFieldsAreLabelled()
{
    QFETCH(QString, field);
    QFETCH(QString, label);

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *edit = form.findChild<TEdit *>(field);
    auto *caption = form.findChild<TLabel *>(label);
    QVERIFY(edit && caption);
    const QString path = QStringLiteral("/home/someone/Sounds/ring tone.wav");
    edit->setText(path);

    QAccessibleInterface *interface = accessible(edit);
    QCOMPARE(interface->text(QAccessible::Name), caption->text());
    QCOMPARE(interface->text(QAccessible::Value), path);
    // Screen readers read a field's text through its text interface.
    QAccessibleTextInterface *text = interface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), path.size());
    QCOMPARE(text->text(0, text->characterCount()), path);
    QVERIFY(interface->state().readOnly);

    QAccessibleInterface *captionInterface = accessible(caption);
    const auto labels = interface->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.constFirst().first, captionInterface);
    const auto labelled = captionInterface->relations(QAccessible::Labelled);
    QCOMPARE(labelled.size(), 1);
    QCOMPARE(labelled.constFirst().first, interface);
}

// A path comes only from its dialog, whatever an assistive tool asks.
void TestAccessibility::toolsCannotWriteIntoPathFields()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString path = QStringLiteral("/music/song.wav");
    for (TEdit *field : {form.Edit1, form.Edit2}) {
        field->setText(path);
        QAccessibleInterface *interface = accessible(field);
        QVERIFY(!interface->editableTextInterface());
        interface->setText(QAccessible::Value, QStringLiteral("/elsewhere/other.wav"));
        QCOMPARE(field->text(), path);
    }
}

void TestAccessibility::actionsDoWhatClicksDo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("opens"); // empty: no press action at all
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("input field") << "Edit1"
                                 << "Open dialog" << QStringList{"Ctrl+O"};
    QTest::newRow("output field") << "Edit2"
                                  << "Save dialog" << QStringList{"Ctrl+S"};
    QTest::newRow("input label") << "Label2"
                                 << "Open dialog" << QStringList{};
    QTest::newRow("output label") << "Label3"
                                  << "Save dialog" << QStringList{};
    QTest::newRow("info label") << "Label4"
                                << "Info box" << QStringList{"F1"};
    QTest::newRow("heading") << "Label1" << QString() << QStringList{};
}

// The press action is the click, and it names the key that does the same.
void TestAccessibility::actionsDoWhatClicksDo()
{
    QFETCH(QString, name);
    QFETCH(QString, opens);
    QFETCH(QStringList, keys);
    const QString input = QStringLiteral("/music/song.wav");
    const QString output = QStringLiteral("/phone/ring.wav");
    TForm1 form;
    form.Edit1->setText(input);
    form.Edit2->setText(output);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget *control = form.findChild<QWidget *>(name);
    QVERIFY(control);
    QAccessibleActionInterface *actions = accessible(control)->actionInterface();
    QVERIFY(actions);
    const QString press = QAccessibleActionInterface::pressAction();
    if (opens.isEmpty()) {
        QVERIFY(!actions->actionNames().contains(press));
        return;
    }
    QCOMPARE(actions->actionNames().value(0), press);
    QCOMPARE(actions->keyBindingsForAction(press), keys);

    const auto watch = closeNextDialog();
    actions->doAction(press);
    QTRY_COMPARE(*watch.opened, opens);
    QCOMPARE(form.Edit1->text(), input);
    QCOMPARE(form.Edit2->text(), output);
}

void TestAccessibility::disabledControlsOfferNoAction()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString press = QAccessibleActionInterface::pressAction();
    const auto watch = closeNextDialog();
    for (QWidget *control : {static_cast<QWidget *>(form.Edit1), static_cast<QWidget *>(form.Edit2),
                             static_cast<QWidget *>(form.Label4)}) {
        control->setEnabled(false);
        QAccessibleActionInterface *actions = accessible(control)->actionInterface();
        QVERIFY(actions->actionNames().isEmpty());
        actions->doAction(press);
    }
    QCoreApplication::processEvents();
    QCOMPARE(*watch.opened, QString());
}

WAVORIA_TEST_MAIN(TestAccessibility)

#include "tst_Accessibility.moc"
