// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <QTest>
#include <QTextBoundaryFinder>

// Where the command shown in the console may break, and what it copies as.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void breaksOnlyAtSpaces_data();
    void breaksOnlyAtSpaces();
};

// In each row the pieces joined give the command again: a space belongs to the piece before it, so
// none is lost at a break.
void TestCommandLine::breaksOnlyAtSpaces_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("pieces"); // between the places a line may break

    QTest::newRow("plain words") << QStringLiteral("sox in.wav out.wav")
                                 << QStringList{QStringLiteral("sox "), QStringLiteral("in.wav "),
                                                QStringLiteral("out.wav")};
    QTest::newRow("options with hyphens")
        << QStringLiteral("sox --no-glob -e ima-adpcm -V3")
        << QStringList{QStringLiteral("sox "), QStringLiteral("--no-glob "), QStringLiteral("-e "),
                       QStringLiteral("ima-adpcm "), QStringLiteral("-V3")};
    QTest::newRow("paths with slashes")
        << QStringLiteral("sox sounds/in.wav ring/out.wav")
        << QStringList{QStringLiteral("sox "), QStringLiteral("sounds/in.wav "),
                       QStringLiteral("ring/out.wav")};
    // Quotes do not hold a path together: the space inside them is a break like any other, while
    // the slashes and the hyphen are none.
    QTest::newRow("a quoted path with a space in it")
        << QStringLiteral("sox '/home/someone/Meine Töne/Stimme-1.wav'")
        << QStringList{QStringLiteral("sox "), QStringLiteral("'/home/someone/Meine "),
                       QStringLiteral("Töne/Stimme-1.wav'")};
    // Two spaces make one break, after the second, and the space at the end leaves no empty piece
    // behind it.
    QTest::newRow("a run of spaces, and one at the end")
        << QStringLiteral("sox  -V ")
        << QStringList{QStringLiteral("sox  "), QStringLiteral("-V ")};
    QTest::newRow("no command") << QString() << QStringList{};
}

void TestCommandLine::breaksOnlyAtSpaces()
{
    QFETCH(QString, command);
    QFETCH(QStringList, pieces);

    const QString shown = CommandLine::shown(command);
    QStringList got;
    // Positions count in the shown text, which may differ from the command, so the pieces are cut
    // from that text too.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, shown);
    qsizetype from = 0;
    // The end of the text is itself a boundary, which yields the last piece; the next call returns
    // -1 and ends the loop. Empty text yields no piece.
    for (qsizetype at = breaks.toNextBoundary(); at > 0; at = breaks.toNextBoundary()) {
        got << CommandLine::copied(shown.mid(from, at - from));
        from = at;
    }
    QCOMPARE(got, pieces);
    QCOMPARE(CommandLine::copied(shown), command);
}

QTEST_GUILESS_MAIN(TestCommandLine)

#include "tst_CommandLine.moc"
