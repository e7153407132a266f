// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleWindow.h"
#include "FormTestSupport.h"
#include "OutcomeLine.h"
#include "Unit1.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

// The first text counting with %n in a catalogue, and its singular there.
struct Plural {
    QString context;
    QString source;
    QString one;
};

Plural firstPlural(const QString &catalogue)
{
    QFile file(catalogue);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    Plural found;
    bool counting = false;
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name"))
            found.context = xml.readElementText();
        else if (name == QLatin1String("message"))
            counting = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        else if (name == QLatin1String("source") && counting)
            found.source = xml.readElementText();
        else if (name == QLatin1String("numerusform") && counting) {
            found.one = xml.readElementText();
            return found;
        }
    }
    return {};
}

} // namespace

// Our own texts in the first of the user's languages we have them in, else
// English, numbers formatted as that language writes them, the form's texts
// as the form gives them in every language. ctest runs each case under the
// locale it names: LANG alone, LANGUAGE alone, the C locale, LANGUAGE over
// the C locale, or LC_NUMERIC set apart from LANG.
class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    void german();
    void english();

private:
    void speaks(const QString &language, const QString &number, const QString &outcome,
                const QString &close, const QString &cancel);
};

void TestLanguage::german()
{
    speaks(QStringLiteral("de"), QStringLiteral("1.200,5"),
           QStringLiteral("SoX ist mit dem Exit-Status 3 gescheitert; es wurde keine Datei "
                          "geschrieben."),
           QStringLiteral("Schließen"), QStringLiteral("Abbrechen"));
}

void TestLanguage::english()
{
    speaks(QStringLiteral("en"), QStringLiteral("1,200.5"),
           QStringLiteral("SoX failed with exit status 3; no file was written."),
           QStringLiteral("Close"), QStringLiteral("Cancel"));
}

// A failed run's outcome line and console button, and Qt's own texts, in the
// language; the form's captions, warning and information box as they are.
void TestLanguage::speaks(const QString &language, const QString &number, const QString &outcome,
                          const QString &close, const QString &cancel)
{
    QCOMPARE(QLocale().name().left(2), language);
    QCOMPARE(QLocale().toString(1200.5, 'f', 1), number);
    // The catalogue's plural forms apply, in English as well.
    const Plural plural = firstPlural(
        QFINDTESTDATA(QStringLiteral("../../translations/wavoria_%1.ts").arg(language)));
    QVERIFY(!plural.source.isEmpty());
    QCOMPARE(QCoreApplication::translate(qPrintable(plural.context), qPrintable(plural.source),
                                         nullptr, 1),
             QString(plural.one).replace(QStringLiteral("%n"), QStringLiteral("1")));

    QTemporaryDir start;
    const QDir dir(start.path());
    QVERIFY(placeSox(start.path(), QStringLiteral("exit 3")));
    const QString input = dir.filePath(QStringLiteral("voice.wav"));
    QVERIFY(writeFile(input, "RIFF"));

    TForm1 form;
    QVERIFY(createIn(form, start.path()));
    QVERIFY(showWindow(form));

    const QList<QPair<QWidget *, QString>> captions = {
        {form.Label1, QStringLiteral("Wavoria für Siemens CX65")},
        {form.Label2, QStringLiteral("Input")},
        {form.Label3, QStringLiteral("Output")},
        {form.Label4, QStringLiteral("?")},
        {form.RadioButton1, QStringLiteral("8.000 kHz")},
        {form.RadioButton2, QStringLiteral("16.000 kHz")},
        {form.Button1, QStringLiteral("Convert")}};
    for (const auto &[widget, caption] : captions)
        QCOMPARE(widget->property("text").toString(), caption);
    QCOMPARE(form.windowTitle(), QStringLiteral("Wavoria"));

    form.Edit1->setText(input);
    form.Edit2->setText(input);
    const auto warning = confirmNextBox();
    form.Button1->click();
    QCOMPARE(warning->text, SameFileWarning);

    const auto info = confirmNextBox();
    form.Label4Click();
    QCOMPARE(info->title, QStringLiteral("Info"));
    QVERIFY2(info->text.startsWith(QStringLiteral("Informationen zu Sox: ")),
             qPrintable(info->text));

    form.Edit2->setText(dir.filePath(QStringLiteral("ring.wav")));
    form.Button1->click();
    ConsoleWindow *console = nullptr;
    QTRY_VERIFY((console = form.Console()) && console->isVisible());
    QTRY_COMPARE(console->findChild<OutcomeLine *>()->text(), outcome);
    QCOMPARE(console->findChild<QPushButton *>()->text(), close);

    const QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
}

WAVORIA_TEST_MAIN(TestLanguage)

#include "tst_Language.moc"
