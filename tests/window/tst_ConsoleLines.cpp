// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleLines.h"

#include <QTest>
#include <QTranslator>

namespace {

// "line N", padded to the given length.
QString numbered(int number, int length, QChar padding)
{
    return QStringLiteral("line %1").arg(number).leftJustified(length, padding);
}

// The lines a description such as "1-200 [96800] 97001-100000" stands for:
// ranges and single numbers of lines, and in brackets how many were left out.
QStringList described(const QString &description, int length, QChar padding, bool cut)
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
        for (int number = range.first().toInt(); number <= range.last().toInt(); ++number) {
            const bool long_ = number > ConsoleLines::FirstLines;
            lines << numbered(number, long_ ? length : 0, padding)
                         + (long_ && cut ? QString(QChar(0x2026)) : QString());
        }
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
    QTest::addColumn<QString>("padding");     // what fills them up to it
    QTest::addColumn<bool>("cut");            // whether they were cut, and end in "…"
    QTest::addColumn<QString>("kept");

    QTest::newRow("a short run, every line") << 150 << QList<int>{} << 0 << "." << false << "1-150";
    QTest::newRow("the first 200 and the last 3000, nothing left out")
        << 3200 << QList<int>{} << 0 << "." << false << "1-3200";
    QTest::newRow("one line more, one left out")
        << 3201 << QList<int>{} << 0 << "." << false << "1-200 [1] 202-3201";
    QTest::newRow("a flood: the command and the first lines, the last lines")
        << 100000 << QList<int>{} << 0 << "." << false << "1-200 [96800] 97001-100000";
    QTest::newRow("a warning from the middle stays")
        << 100000 << QList<int>{50000} << 0 << "." << false << "1-200 [96799] 50000 97001-100000";
    QTest::newRow("warnings from the middle stay in their order")
        << 100000 << QList<int>{50000, 50001} << 0 << "." << false
        << "1-200 [96798] 50000 50001 97001-100000";
    QTest::newRow("warnings among the first and the last lines stay where they are")
        << 100000 << QList<int>{5, 99999} << 0 << "." << false << "1-200 [96800] 97001-100000";
    QList<int> many;
    for (int number = 201; number <= 1400; ++number)
        many << number;
    QTest::newRow("warnings beyond the first thousand go like any line")
        << 5000 << many << 0 << "." << false << "1-200 [800] 201-1200 2001-5000";
    QTest::newRow("long lines: fewer last lines, within a megabyte")
        << 1000 << QList<int>{} << 8192 << "." << false << "1-200 [672] 873-1000";
    // The bound is on what shows: the two bytes of an "ä" are one
    // character, and the "…" of a cut line is one.
    QTest::newRow("long lines beyond ASCII, counted as they show")
        << 1000 << QList<int>{} << 8192 << "\u00e4" << false << "1-200 [672] 873-1000";
    QTest::newRow("cut lines, counted with their ends")
        << 2000 << QList<int>{} << 1023 << "." << true << "1-200 [776] 977-2000";
    QTest::newRow("a last line longer than that stays whole")
        << 202 << QList<int>{} << (2 << 20) << "." << false << "1-200 [1] 202";
}

void TestConsoleLines::kept()
{
    QFETCH(int, printed);
    QFETCH(QList<int>, warnings);
    QFETCH(int, length);
    QFETCH(QString, padding);
    QFETCH(bool, cut);
    QFETCH(QString, kept);

    const QChar pad = padding.at(0);
    const QStringList expected = described(kept, length, pad, cut);
    // However SoX's lines come in batches: one at a time, as the command
    // does, or in pieces of a pipe's size or bigger than the last lines.
    for (const int batch : {0, 1, 7, 800, 5000}) {
        ConsoleLines lines;
        SoxOutputReader::Lines pending;
        for (int number = 1; number <= printed; ++number) {
            const QString line =
                numbered(number, number > ConsoleLines::FirstLines ? length : 0, pad);
            const bool stays = warnings.contains(number);
            if (batch == 0) {
                lines.append(cut && number > ConsoleLines::FirstLines ? line + QChar(0x2026) : line,
                             stays);
                continue;
            }
            pending.append(line.toLocal8Bit(), cut && number > ConsoleLines::FirstLines, stays);
            if (pending.size() == batch || number == printed) {
                lines.append(pending);
                pending.clear();
            }
        }
        const QStringList got = lines.kept();
        QVERIFY2(got.size() == expected.size(),
                 qPrintable(QStringLiteral("%1 lines kept, not %2, in batches of %3")
                                .arg(got.size())
                                .arg(expected.size())
                                .arg(batch)));
        // Long lines are compared, not printed.
        for (qsizetype i = 0; i < got.size(); ++i)
            QVERIFY2(got.at(i) == expected.at(i),
                     qPrintable(QStringLiteral("line %1 of %2 kept in batches of %3: \"%4\", "
                                               "not \"%5\"")
                                    .arg(i + 1)
                                    .arg(got.size())
                                    .arg(batch)
                                    .arg(got.at(i).left(40), expected.at(i).left(40))));
        QCOMPARE(lines.appended(), quint64(printed));
    }
}

QTEST_GUILESS_MAIN(TestConsoleLines)

#include "tst_ConsoleLines.moc"
