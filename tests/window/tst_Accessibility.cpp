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

    QAccessibleInterface *captionInterface = accessible(caption);
    const auto labels = interface->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.constFirst().first, captionInterface);
    const auto labelled = captionInterface->relations(QAccessible::Labelled);
    QCOMPARE(labelled.size(), 1);
    QCOMPARE(labelled.constFirst().first, interface);
}

WAVORIA_TEST_MAIN(TestAccessibility)

#include "tst_Accessibility.moc"
