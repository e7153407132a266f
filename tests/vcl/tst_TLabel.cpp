// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormTestSupport.h"
#include "vcl/TLabel.h"

#include <QFont>

// The class library's caption: it takes the room its text needs in its font,
// whenever that font is set, and keeps its left and top.
class TestTLabel : public QObject {
    Q_OBJECT

private slots:
    void sizedToTextInItsFont_data();
    void sizedToTextInItsFont();
};

void TestTLabel::sizedToTextInItsFont_data()
{
    QTest::addColumn<bool>("shownFirst");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("bold");

    QTest::newRow("taller while hidden, then shown") << false << -24 << false;
    QTest::newRow("bold while hidden, then shown") << false << -11 << true;
    QTest::newRow("taller while shown") << true << -24 << false;
    QTest::newRow("bold while shown") << true << -11 << true;
}

void TestTLabel::sizedToTextInItsFont()
{
    QFETCH(bool, shownFirst);
    QFETCH(int, height);
    QFETCH(bool, bold);
    QWidget window;
    window.resize(300, 100);
    auto *label = new TLabel(&window);
    label->setText(QStringLiteral("Wavoria für Siemens CX65"));
    label->move(19, 7);
    // A face whose bold is wider: the default one may be a fixed-width font,
    // where a bold caption takes the same room.
    label->setFont(QFont(QStringLiteral("Liberation Sans")));
    label->setFontHeight(-11);
    if (shownFirst)
        QVERIFY(showWindow(window));
    const QSize before = label->size();

    label->setFontHeight(height);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    if (!shownFirst)
        QVERIFY(showWindow(window));

    QCOMPARE(label->pos(), QPoint(19, 7));
    QCOMPARE(label->size(), label->sizeHint());
    QVERIFY(label->size() != before);
}

WAVORIA_TEST_MAIN(TestTLabel)
#include "tst_TLabel.moc"
