// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormTestSupport.h"
#include "vcl/TEdit.h"

#include <QKeyEvent>

// The class library's field: the keys that click a read-only one, and the
// key-press event every character passes through first.
class TestTEdit : public QObject {
    Q_OBJECT

private slots:
    void keysClickOnceWhenHeld_data();
    void keysClickOnceWhenHeld();
    void keyPressDropsCharactersSetToZero_data();
    void keyPressDropsCharactersSetToZero();
};

void TestTEdit::keysClickOnceWhenHeld_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("text");

    QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers() << "\r";
    QTest::newRow("Enter on the keypad")
        << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << "\r";
    QTest::newRow("Space") << Qt::Key_Space << Qt::KeyboardModifiers() << " ";
    QTest::newRow("F4") << Qt::Key_F4 << Qt::KeyboardModifiers() << "";
    QTest::newRow("Alt+Down") << Qt::Key_Down << Qt::KeyboardModifiers(Qt::AltModifier) << "";
}

// A key held down sends one press and then repeats: the dialog it opens comes
// once, not again each time it closes while the key is still down.
void TestTEdit::keysClickOnceWhenHeld()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    TEdit field;
    field.setReadOnly(true);
    int clicks = 0;
    connect(&field, &TEdit::OnClick, &field, [&clicks] { ++clicks; });

    for (const bool repeated : {false, true, true, true}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text, repeated);
        QApplication::sendEvent(&field, &press);
        QVERIFY(press.isAccepted());
    }
    QCOMPARE(clicks, 1);
}

void TestTEdit::keyPressDropsCharactersSetToZero_data()
{
    QTest::addColumn<QString>("dropped"); // what the handler sets to zero; all: every character
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    QTest::newRow("nothing dropped") << ""
                                     << "a/b"
                                     << "start a/b";
    QTest::newRow("one character dropped") << "x"
                                           << "axbx"
                                           << "start ab";
    QTest::newRow("every character dropped") << "all"
                                             << "a/b"
                                             << "start ";
    QTest::newRow("Backspace dropped") << "\b"
                                       << "\b\b"
                                       << "start ";
    QTest::newRow("Backspace passed on") << ""
                                         << "\b\b"
                                         << "star";
}

// Each character goes to the handler first; one it sets to zero never reaches
// the field, the others do, in a field that is not read-only.
void TestTEdit::keyPressDropsCharactersSetToZero()
{
    QFETCH(QString, dropped);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    TEdit field;
    field.setText(QStringLiteral("start "));
    connect(&field, &TEdit::OnKeyPress, &field, [dropped](QChar &key) {
        if (dropped == QLatin1String("all") || dropped.contains(key))
            key = QChar::Null;
    });
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    for (const QChar key : typed) {
        if (key == QLatin1Char('\b'))
            QTest::keyClick(&field, Qt::Key_Backspace);
        else
            QTest::keyClick(&field, key.toLatin1());
    }
    QCOMPARE(field.text(), kept);
}

WAVORIA_TEST_MAIN(TestTEdit)
#include "tst_TEdit.moc"
