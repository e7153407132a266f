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
    void soxFailures_data();
    void soxFailures();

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

// Each reason SoX gave, and each check of its file, whole: SoX's own words
// stand apart from ours, in a sentence of their own.
void TestEnding::soxFailures_data()
{
    using Reason = ConversionResult::SoxReason;
    using Check = ConversionResult::OutputCheck;
    QTest::addColumn<ConversionResult>("result");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");

    ConversionResult result = ended(Outcome::Failed, Target::KeptAsItWas);
    result.exitCode = 2;
    result.soxReason = Reason::NotWav;
    result.soxText = QStringLiteral("WAVE: RIFF header not found");
    QTest::newRow("a text file named .wav")
        << result
        << "SoX cannot read /music/voice.wav: it is not a WAV file; /music/ring.wav was left as "
           "it was."
        << "SoX kann /music/voice.wav nicht lesen: Es ist keine WAV-Datei; /music/ring.wav blieb "
           "unverändert.";
    result.soxReason = Reason::NotSoundFile;
    result.soxText = QStringLiteral("can't determine type of file `/music/voice'");
    QTest::newRow("a file of no type SoX knows")
        << result
        << "SoX cannot read /music/voice.wav: it is no sound file of a type SoX knows; "
           "/music/ring.wav was left as it was."
        << "SoX kann /music/voice.wav nicht lesen: Es ist keine Tondatei einer Art, die SoX "
           "kennt; /music/ring.wav blieb unverändert.";
    result.soxReason = Reason::NotOfItsType;
    result.soxText = QStringLiteral("Format not recognised.");
    QTest::newRow("text named .w64")
        << result
        << "SoX cannot read /music/voice.wav: it is no sound file of the type its name says; "
           "/music/ring.wav was left as it was."
        << "SoX kann /music/voice.wav nicht lesen: Es ist keine Tondatei der Art, die ihr Name "
           "angibt; /music/ring.wav blieb unverändert.";
    result.soxReason = Reason::DamagedHeader;
    result.soxText = QStringLiteral("Could not find data chunk.");
    QTest::newRow("a header SoX cannot make sense of")
        << result
        << "SoX cannot read /music/voice.wav: its header is damaged; /music/ring.wav was left as "
           "it was. SoX said: “Could not find data chunk”."
        << "SoX kann /music/voice.wav nicht lesen: Ihr Dateikopf ist beschädigt; /music/ring.wav "
           "blieb unverändert. SoX meldete: „Could not find data chunk“.";
    result.soxReason = Reason::UnknownCoding;
    result.soxText = QStringLiteral("WAV file encoding `MP3' is not supported");
    QTest::newRow("MP3 in a WAV file")
        << result
        << "SoX cannot read /music/voice.wav: its sound is stored in a coding SoX does not know; "
           "/music/ring.wav was left as it was. SoX said: “WAV file encoding `MP3' is not "
           "supported”."
        << "SoX kann /music/voice.wav nicht lesen: Der Ton ist in einer Kodierung gespeichert, "
           "die SoX nicht kennt; /music/ring.wav blieb unverändert. SoX meldete: „WAV file "
           "encoding `MP3' is not supported“.";
    result.soxReason = Reason::Undecodable;
    result.soxText = QStringLiteral("WAVE file fmt with padded samples is not supported yet");
    QTest::newRow("20 valid bits in 24")
        << result
        << "SoX cannot read /music/voice.wav: SoX knows the coding of its sound, but not in the "
           "form it is stored in; /music/ring.wav was left as it was. SoX said: “WAVE file fmt "
           "with padded samples is not supported yet”."
        << "SoX kann /music/voice.wav nicht lesen: SoX kennt die Kodierung des Tons, aber nicht "
           "in der Form, in der er gespeichert ist; /music/ring.wav blieb unverändert. SoX "
           "meldete: „WAVE file fmt with padded samples is not supported yet“.";
    result.soxReason = Reason::CutShort;
    result.soxText = QStringLiteral("file is truncated");
    QTest::newRow("a header cut short")
        << result
        << "SoX cannot read /music/voice.wav: the file is cut short; /music/ring.wav was left as "
           "it was."
        << "SoX kann /music/voice.wav nicht lesen: Die Datei ist abgeschnitten; /music/ring.wav "
           "blieb unverändert.";
    result.soxReason = Reason::CannotOpen;
    result.soxText = QStringLiteral("Permission denied");
    QTest::newRow("a file the system does not let SoX open")
        << result
        << "SoX cannot open /music/voice.wav: Permission denied; /music/ring.wav was left as it "
           "was."
        << "SoX kann /music/voice.wav nicht öffnen: Permission denied; /music/ring.wav blieb "
           "unverändert.";
    result = ended(Outcome::Failed);
    result.exitCode = 3;
    QTest::newRow("SoX failing without a word")
        << result << "SoX failed with exit status 3; no file was written."
        << "SoX ist mit dem Exit-Status 3 gescheitert; es wurde keine Datei geschrieben.";
    result.soxReason = Reason::Other;
    result.soxText = QStringLiteral("rate: out of memory");
    QTest::newRow("SoX failing in words of its own")
        << result
        << "SoX could not convert /music/voice.wav; no file was written. SoX said: “rate: out of "
           "memory”."
        << "SoX konnte /music/voice.wav nicht umwandeln; es wurde keine Datei geschrieben. SoX "
           "meldete: „rate: out of memory“.";

    result = ended(Outcome::BadOutput);
    result.check = Check::LengthDiffers;
    result.frames = 23856;
    result.expectedFrames = 24240;
    QTest::newRow("a length other than our reckoning")
        << result
        << "SoX's file holds 23,856 samples where 24,240 were worked out from the input, so the "
           "result could not be checked; no file was written."
        << "Die Datei von SoX enthält 23.856 Abtastwerte, aus der Eingabe berechnet waren "
           "24.240; das Ergebnis ließ sich daher nicht prüfen; es wurde keine Datei geschrieben.";
    result.expectedAnnounced = true;
    result.frames = 24300;
    QTest::newRow("more than SoX announced")
        << result
        << "SoX's file holds 24,300 samples where SoX announced 24,240, so the result could not "
           "be checked; no file was written."
        << "Die Datei von SoX enthält 24.300 Abtastwerte, angekündigt hatte SoX 24.240; das "
           "Ergebnis ließ sich daher nicht prüfen; es wurde keine Datei geschrieben.";
    result = ended(Outcome::BadOutput, Target::KeptAsItWas);
    result.check = Check::Rate;
    result.outputRate = 16000;
    result.rate = 8000;
    QTest::newRow("a rate other than asked for")
        << result
        << "SoX reported success, but the file it wrote has a rate of 16000 rather than 8000; "
           "/music/ring.wav was left as it was."
        << "SoX meldete Erfolg, aber die geschriebene Datei hat eine Abtastrate von 16000 statt "
           "8000; "
           "/music/ring.wav blieb unverändert.";
}

void TestEnding::soxFailures()
{
    sentence();
}

QTEST_GUILESS_MAIN(TestEnding)
#include "tst_Ending.moc"
