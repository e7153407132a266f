// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/Ending.h"

#include <QLocale>
#include <QTest>
#include <QTranslator>

#include <cerrno>

// Every kind of ending, as a run reports it, in the words a person reads, in
// English and in German: the program's catalogue and numbers of each language.
class TestEnding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sentence_data();
    void sentence();
    void earlierRewrites_data();
    void earlierRewrites();

private:
    // English needs its catalogue for its plural forms.
    QTranslator m_english;
    QTranslator m_german;
};

namespace {

using Outcome = ConversionResult::Outcome;
using Target = ConversionResult::Target;

const QString Output = QStringLiteral("/music/ring.wav");

ConversionResult ended(Outcome outcome, Target target = Target::NoneWritten)
{
    ConversionResult result;
    result.outcome = outcome;
    result.target = target;
    result.input = QStringLiteral("/music/voice.wav");
    result.output = Output;
    return result;
}

} // namespace

void TestEnding::initTestCase()
{
    QVERIFY(m_english.load(QStringLiteral(WAVORIA_CATALOGUES "/wavoria_en.qm")));
    QVERIFY(m_german.load(QStringLiteral(WAVORIA_CATALOGUES "/wavoria_de.qm")));
}

void TestEnding::sentence_data()
{
    QTest::addColumn<ConversionResult>("result");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");

    ConversionResult result = ended(Outcome::Converted, Target::Created);
    result.frames = 48000;
    QTest::newRow("a new file made") << result << "Converted: ring.wav, 16 kHz, 3.0 s"
                                     << "Umgewandelt: ring.wav, 16 kHz, 3,0 s";
    result.rate = 8000;
    result.frames = 8000 * 65 + 3000;
    QTest::newRow("a minute and five seconds, in minutes")
        << result << "Converted: ring.wav, 8 kHz, 1:05 min"
        << "Umgewandelt: ring.wav, 8 kHz, 1:05 min";
    result.frames = 8000 * 1200;
    QTest::newRow("twenty minutes") << result << "Converted: ring.wav, 8 kHz, 20:00 min"
                                    << "Umgewandelt: ring.wav, 8 kHz, 20:00 min";

    result = ended(Outcome::ConvertedWithWarnings, Target::Replaced);
    result.clipStage = ConversionResult::ClipStage::Input;
    result.clippedSamples = 70844;
    QTest::newRow("a float input beyond full scale, told in the input's samples")
        << result
        << "Converted, but 70,844 of the input's samples lie beyond full scale, so the sound may "
           "be distorted; a quieter input avoids it."
        << "Umgewandelt, aber 70.844 Abtastwerte der Eingabe liegen über der Vollaussteuerung, "
           "daher kann der Ton verzerrt sein; eine leisere Eingabe vermeidet das.";
    result.clipStage = ConversionResult::ClipStage::Output;
    result.clippedSamples = 1;
    result.inputCutShort = true;
    QTest::newRow("one sample clipped by the rate change, from an input cut short")
        << result
        << "Converted, but SoX had to clip 1 sample to full scale, so the sound may be distorted; "
           "a quieter input avoids it; and the input file ends before its header says, so only "
           "the sound it holds was converted."
        << "Umgewandelt, aber SoX musste 1 Abtastwert auf Vollaussteuerung begrenzen, daher kann "
           "der Ton verzerrt sein; eine leisere Eingabe vermeidet das; und die Eingabedatei endet "
           "früher, als ihr Dateikopf angibt, daher wurde nur der enthaltene Ton umgewandelt.";

    QTest::newRow("the Input field empty")
        << ended(Outcome::NoInputChosen) << "No input file has been chosen; no file was written."
        << "Es wurde keine Eingabedatei gewählt; es wurde keine Datei geschrieben.";
    result = ended(Outcome::InputRefused, Target::KeptAsItWas);
    result.inputKind = Platform::FileKind::Missing;
    result.inputError = ENOENT;
    QTest::newRow("a name that does not exist, beside an existing output")
        << result
        << "The input file /music/voice.wav does not exist; /music/ring.wav was left as it was."
        << "Die Eingabedatei /music/voice.wav existiert nicht; /music/ring.wav blieb unverändert.";
    result = ended(Outcome::InputRefused);
    result.inputKind = Platform::FileKind::NamedPipe;
    QTest::newRow("a named pipe as input")
        << result
        << "/music/voice.wav is a named pipe, not a sound file; no file was written. Choose a "
           "WAV file."
        << "/music/voice.wav ist eine benannte Pipe, keine Tondatei; es wurde keine Datei "
           "geschrieben. Bitte wählen Sie eine WAV-Datei.";

    result = ended(Outcome::Failed, Target::KeptAsItWas);
    result.exitCode = 2;
    result.soxReason = ConversionResult::SoxReason::NotWav;
    QTest::newRow("a text file named .wav")
        << result
        << "SoX cannot read /music/voice.wav: it is not a WAV file; /music/ring.wav was left as "
           "it was."
        << "SoX kann /music/voice.wav nicht lesen: Es ist keine WAV-Datei; /music/ring.wav blieb "
           "unverändert.";
    result.soxReason = ConversionResult::SoxReason::UnknownCoding;
    QTest::newRow("MP3 in a WAV file")
        << result
        << "SoX cannot read /music/voice.wav: its sound is stored in a coding SoX does not know; "
           "/music/ring.wav was left as it was."
        << "SoX kann /music/voice.wav nicht lesen: Der Ton ist in einer Kodierung gespeichert, "
           "die SoX nicht kennt; /music/ring.wav blieb unverändert.";
    result.soxReason = ConversionResult::SoxReason::CutShort;
    QTest::newRow("a header cut short")
        << result
        << "SoX cannot read /music/voice.wav: the file is cut short; /music/ring.wav was left as "
           "it was."
        << "SoX kann /music/voice.wav nicht lesen: Die Datei ist abgeschnitten; /music/ring.wav "
           "blieb unverändert.";
    result = ended(Outcome::Failed);
    result.exitCode = 3;
    QTest::newRow("SoX failing without a word")
        << result << "SoX failed with exit status 3; no file was written."
        << "SoX ist mit dem Exit-Status 3 gescheitert; es wurde keine Datei geschrieben.";
    result.soxReason = ConversionResult::SoxReason::Other;
    result.soxText = QStringLiteral("out of memory");
    QTest::newRow("SoX failing in words of its own")
        << result << "SoX failed, saying \"out of memory\"; no file was written."
        << "SoX ist gescheitert und meldete „out of memory“; es wurde keine Datei geschrieben.";

    result = ended(Outcome::SoxNotFound);
    result.startDirectory = QStringLiteral("/opt/start");
    result.searchPath = QStringLiteral("/usr/bin:/bin");
    QTest::newRow("SoX not installed")
        << result
        << "SoX was not found: there is no executable sox in /opt/start or along PATH "
           "(/usr/bin:/bin); no file was written. Install the package sox."
        << "SoX wurde nicht gefunden: Es gibt kein ausführbares sox in /opt/start oder im "
           "Suchpfad PATH (/usr/bin:/bin); es wurde keine Datei geschrieben. Installieren Sie das "
           "Paket sox.";
    result = ended(Outcome::TargetRefused, Target::KeptAsItWas);
    result.targetFault = {TargetFault::Kind::NotAFile, 0, Platform::FileKind::Folder, {}};
    QTest::newRow("a folder as the output")
        << result
        << "/music/ring.wav is a folder, not a file that can hold a sound; /music/ring.wav was "
           "left as it was. Choose another output file."
        << "/music/ring.wav ist ein Ordner, keine Datei, die einen Ton aufnehmen kann; "
           "/music/ring.wav blieb unverändert. Bitte wählen Sie eine andere Ausgabedatei.";
    result = ended(Outcome::OutputNotCreated);
    result.targetFault = {TargetFault::Kind::NoFolder, ENOENT, Platform::FileKind::Missing,
                          QStringLiteral("/music/new")};
    QTest::newRow("an output folder that does not exist")
        << result << "The folder /music/new does not exist; no file was written."
        << "Der Ordner /music/new existiert nicht; es wurde keine Datei geschrieben.";
    result = ended(Outcome::BadOutput);
    result.check = ConversionResult::OutputCheck::NoRoom;
    QTest::newRow("a drive that fills while SoX writes")
        << result
        << "The converted file could not be written to /music/ring.wav: there is not enough room "
           "for the converted file on that drive; no file was written."
        << "Die umgewandelte Datei konnte nicht nach /music/ring.wav geschrieben werden: Auf "
           "diesem Laufwerk ist nicht genug Platz für die umgewandelte Datei; es wurde keine "
           "Datei geschrieben.";
    result.check = ConversionResult::OutputCheck::LengthDiffers;
    result.frames = 23856;
    result.expectedFrames = 24240;
    QTest::newRow("a length other than our reckoning")
        << result
        << "SoX's file holds 23,856 samples where 24,240 were worked out from the input, so the "
           "result could not be checked; no file was written."
        << "Die Datei von SoX enthält 23.856 Abtastwerte, aus der Eingabe berechnet waren "
           "24.240; das Ergebnis ließ sich daher nicht prüfen; es wurde keine Datei geschrieben.";
    result = ended(Outcome::TooShort);
    result.rate = 8000;
    QTest::newRow("one sample at 22,050 Hz, made 8 kHz")
        << result << "The input is too short to make a single sample at 8 kHz; no file was written."
        << "Die Eingabedatei ist zu kurz, um bei 8 kHz auch nur einen Abtastwert zu ergeben; es "
           "wurde keine Datei geschrieben.";
    result = ended(Outcome::NotReplaced, Target::KeptAsItWas);
    result.targetFault = {TargetFault::Kind::FolderMoved, 0, Platform::FileKind::Missing,
                          QStringLiteral("/music")};
    QTest::newRow("the output's folder moved away during the run")
        << result
        << "The folder /music was moved or removed during the conversion; /music/ring.wav was "
           "left as it was."
        << "Der Ordner /music wurde während der Umwandlung verschoben oder gelöscht; "
           "/music/ring.wav blieb unverändert.";
    result = ended(Outcome::NotReplaced, Target::RecoveryFile);
    result.targetFault = {TargetFault::Kind::RewriteInterrupted, EIO, Platform::FileKind::Missing,
                          QStringLiteral("/music/.wavoria-Ab12Cd/converted.wav")};
    result.recoveryFile = result.targetFault.place;
    QTest::newRow("a rewrite in place cut short")
        << result
        << "The converted file could not be written to /music/ring.wav: " + Platform::errorText(EIO)
               + "; the converted file is kept whole in /music/.wavoria-Ab12Cd/converted.wav, and "
                 "the next conversion into that folder finishes /music/ring.wav from it."
        << "Die umgewandelte Datei konnte nicht nach /music/ring.wav geschrieben werden: "
               + Platform::errorText(EIO)
               + "; die umgewandelte Datei liegt vollständig in "
                 "/music/.wavoria-Ab12Cd/converted.wav, und die nächste Umwandlung in diesen "
                 "Ordner stellt /music/ring.wav daraus fertig.";
    result = ended(Outcome::NotReplaced, Target::Replaced);
    result.targetFault = {TargetFault::Kind::NameNotSynced, EIO, Platform::FileKind::Missing, {}};
    QTest::newRow("named, but the folder's sync failed")
        << result
        << "The converted file was named /music/ring.wav, but the drive did not confirm that the "
           "change is on the disk: "
               + Platform::errorText(EIO) + "; a power cut could still undo it."
        << "Die umgewandelte Datei heißt nun /music/ring.wav, aber das Laufwerk hat nicht "
           "bestätigt, dass die Änderung auf der Platte ist: "
               + Platform::errorText(EIO) + "; ein Stromausfall könnte das noch rückgängig machen.";
    result = ended(Outcome::TargetRefused, Target::KeptAsItWas);
    result.targetFault = {
        TargetFault::Kind::BeingWritten, EWOULDBLOCK, Platform::FileKind::Missing, {}};
    QTest::newRow("another conversion writes the output in place")
        << result
        << "/music/ring.wav is being written by another conversion; /music/ring.wav was left as it "
           "was. Convert again once it has finished."
        << "/music/ring.wav wird gerade von einer anderen Umwandlung geschrieben; /music/ring.wav "
           "blieb unverändert. Bitte wandeln Sie erneut um, sobald sie fertig ist.";
    result = ended(Outcome::OutputIsInput, Target::KeptAsItWas);
    result.sameContents = true;
    QTest::newRow("the input seen through another drive")
        << result
        << "The output file /music/ring.wav holds exactly what the input file /music/voice.wav "
           "holds, and may be the input itself seen through another drive; /music/ring.wav was "
           "left as it was."
        << "Die Ausgabedatei /music/ring.wav enthält genau das, was die Eingabedatei "
           "/music/voice.wav enthält, und ist womöglich die Eingabedatei selbst, über ein anderes "
           "Laufwerk gesehen; /music/ring.wav blieb unverändert.";
    QTest::newRow("stopped") << ended(Outcome::Stopped, Target::KeptAsItWas)
                             << "SoX was stopped; /music/ring.wav was left as it was."
                             << "SoX wurde angehalten; /music/ring.wav blieb unverändert.";
}

void TestEnding::sentence()
{
    QFETCH(ConversionResult, result);
    QFETCH(QString, english);
    QFETCH(QString, german);
    const auto inLanguage = [&result](QTranslator &catalogue, QLocale::Language language) {
        QLocale::setDefault(QLocale(language));
        QCoreApplication::installTranslator(&catalogue);
        const QString said = Ending::sentence(result);
        QCoreApplication::removeTranslator(&catalogue);
        QLocale::setDefault(QLocale::c());
        return said;
    };
    QCOMPARE(inLanguage(m_english, QLocale::English), english);
    QCOMPARE(inLanguage(m_german, QLocale::German), german);
}

// The rewrites cut short that a run found beside its own and did not
// finish, told after its own ending.
void TestEnding::earlierRewrites_data()
{
    QTest::addColumn<ConversionResult>("result");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    using Kind = Platform::Leftover::Kind;
    const QString kept = QStringLiteral("/music/.wavoria-AbCdEf/converted.wav");

    ConversionResult result = ended(Outcome::Converted, Target::Created);
    result.frames = 48000;
    result.leftovers = {{Kind::Waits, QStringLiteral("/music/bell.wav"), kept}};
    QTest::newRow("a file changed since its rewrite was cut short")
        << result
        << "Converted: ring.wav, 16 kHz, 3.0 s An earlier conversion into /music/bell.wav was cut "
           "short, and the file has since been changed, moved or replaced, so it was left as it "
           "is; that conversion's whole file waits in /music/.wavoria-AbCdEf/converted.wav."
        << "Umgewandelt: ring.wav, 16 kHz, 3,0 s Eine frühere Umwandlung in /music/bell.wav "
           "wurde abgebrochen, und die Datei wurde seither verändert, verschoben oder ersetzt; sie "
           "blieb daher, wie sie ist, und die vollständige Datei jener Umwandlung liegt in "
           "/music/.wavoria-AbCdEf/converted.wav.";
    result = ended(Outcome::Failed, Target::NoneWritten);
    result.exitCode = 2;
    result.leftovers = {{Kind::Input, QStringLiteral("/music/voice.wav"), kept},
                        {Kind::Removed, QStringLiteral("/music/bell.wav"), {}}};
    QTest::newRow("the input cut short, and a file whose rewrite never began")
        << result
        << "SoX failed with exit status 2; no file was written. An earlier conversion into "
           "/music/voice.wav, the input, was cut short; it was not finished, as an input is only "
           "ever read, and that conversion's whole file waits in "
           "/music/.wavoria-AbCdEf/converted.wav. An earlier conversion into /music/bell.wav was "
           "cut short before it changed the file, which still holds its old sound, so that "
           "conversion's file was removed."
        << "SoX ist mit dem Exit-Status 2 gescheitert; es wurde keine Datei geschrieben. Eine "
           "frühere "
           "Umwandlung in /music/voice.wav, die Eingabedatei, wurde abgebrochen; sie wurde nicht "
           "fertiggestellt, da eine Eingabedatei nur gelesen wird, und die vollständige Datei "
           "jener Umwandlung liegt in /music/.wavoria-AbCdEf/converted.wav. Eine frühere "
           "Umwandlung in /music/bell.wav wurde abgebrochen, bevor sie die Datei veränderte, die "
           "noch ihren alten Klang enthält; die Datei jener Umwandlung wurde daher entfernt.";
}

void TestEnding::earlierRewrites()
{
    // Checked in both languages as every sentence is.
    sentence();
}

QTEST_GUILESS_MAIN(TestEnding)
#include "tst_Ending.moc"
