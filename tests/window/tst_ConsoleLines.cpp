// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleLines.h"

#include <QTest>
#include <QTranslator>

namespace {

// "line N", padded with dots to the given length.
QString numbered(int number, int length)
{
    return QStringLiteral("line %1").arg(number).leftJustified(length, QLatin1Char('.'));
}

// The lines a description such as "1-200 [96800] 97001-100000" stands for:
// ranges and single numbers of lines, and in brackets how many were left out.
QStringList described(const QString &description, int length)
{
    QStringList lines;
    for (const QString &part : description.split(QLatin1Char(' '))) {
        if (part.startsWith(QLatin1Char('['))) {
            const int count = part.mid(1, part.size() - 2).toInt();
            lines << (count == 1
                          ? QStringLiteral("[1 line of SoX's output left out]")
                          : QStringLiteral("[%1 lines of SoX's output left out]").arg(count));
            continue;
        }
        const QStringList range = part.split(QLatin1Char('-'));
        for (int number = range.first().toInt(); number <= range.last().toInt(); ++number)
            lines << numbered(number, number > ConsoleLines::FirstLines ? length : 0);
    }
    return lines;
}

} // namespace

// What the console keeps of a run's lines, however many SoX prints.
class TestConsoleLines : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void kept_data();
    void kept();

private:
    QTranslator m_english;
};

void TestConsoleLines::initTestCase()
{
    // The plural forms of the line that counts what was left out.
    QVERIFY(m_english.load(QStringLiteral(":/i18n/wavoria_en.qm")));
    QVERIFY(QCoreApplication::installTranslator(&m_english));
}

void TestConsoleLines::kept_data()
{
    QTest::addColumn<int>("printed");         // lines "line 1" to "line N", the command first
    QTest::addColumn<QList<int>>("warnings"); // lines that must stay in view
    QTest::addColumn<int>("length");          // of each line after the first 200
    QTest::addColumn<QString>("kept");

    QTest::newRow("a short run, every line") << 150 << QList<int>{} << 0 << "1-150";
    QTest::newRow("the first 200 and the last 3000, nothing left out")
        << 3200 << QList<int>{} << 0 << "1-3200";
    QTest::newRow("one line more, one left out")
        << 3201 << QList<int>{} << 0 << "1-200 [1] 202-3201";
    QTest::newRow("a flood: the command and the first lines, the last lines")
        << 100000 << QList<int>{} << 0 << "1-200 [96800] 97001-100000";
    QTest::newRow("a warning from the middle stays")
        << 100000 << QList<int>{50000} << 0 << "1-200 [96799] 50000 97001-100000";
    QTest::newRow("warnings among the first and the last lines stay where they are")
        << 100000 << QList<int>{5, 99999} << 0 << "1-200 [96800] 97001-100000";
    QList<int> many;
    for (int number = 201; number <= 1400; ++number)
        many << number;
    QTest::newRow("warnings beyond the first thousand go like any line")
        << 5000 << many << 0 << "1-200 [800] 201-1200 2001-5000";
    QTest::newRow("long lines: fewer last lines, within a megabyte")
        << 1000 << QList<int>{} << 8192 << "1-200 [672] 873-1000";
    QTest::newRow("a last line longer than that stays whole")
        << 202 << QList<int>{} << (2 << 20) << "1-200 [1] 202";
}

void TestConsoleLines::kept()
{
    QFETCH(int, printed);
    QFETCH(QList<int>, warnings);
    QFETCH(int, length);
    QFETCH(QString, kept);

    ConsoleLines lines;
    for (int number = 1; number <= printed; ++number)
        lines.append(numbered(number, number > ConsoleLines::FirstLines ? length : 0),
                     warnings.contains(number));
    const QStringList expected = described(kept, length);
    const QStringList got = lines.kept();
    QCOMPARE(got.size(), expected.size());
    // Long lines are compared, not printed.
    for (qsizetype i = 0; i < got.size(); ++i)
        QVERIFY2(got.at(i) == expected.at(i),
                 qPrintable(QStringLiteral("line %1 of %2 kept: \"%3\", not \"%4\"")
                                .arg(i + 1)
                                .arg(got.size())
                                .arg(got.at(i).left(40), expected.at(i).left(40))));
}

QTEST_GUILESS_MAIN(TestConsoleLines)

#include "tst_ConsoleLines.moc"
