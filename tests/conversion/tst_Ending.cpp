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
    // Qt Test calls this by name, once, before the first test function. If a check in it fails, no
    // test function runs, so the others can count on both catalogues being loaded.
    void initTestCase();
    // Each outcome, and the lengths and warnings of a success.
    void sentence_data();
    // Qt Test runs this once for each row that sentence_data() makes, pairing the two by the _data
    // suffix. soxFailures() and earlierRewrites() also call it as a plain function, so a change
    // here reaches their rows too.
    void sentence();
    // Each kind of fault of the output file, with the outcome the run gives it.
    void targetFault_data();
    void targetFault();
    // Each thing that reading back SoX's file can find.
    void outputCheck_data();
    void outputCheck();
    // The reasons for a failure that SoX gave itself, and some checks of its file. The rows have
    // the same columns as sentence_data(), because soxFailures() hands them to sentence().
    void soxFailures_data();
    void soxFailures();
    void earlierRewrites_data();
    void earlierRewrites();

private:
    // Declares the columns that sentence_data(), targetFault_data() and outputCheck_data() share.
    // Being private but not a slot, it is not taken for a test.
    void addColumns();
    // Builds the sentence for a result twice, once in each language, and compares it with the
    // whole expected text. A failure is recorded against the row that is running.
    void compare(const ConversionResult &result, const QString &english, const QString &german);

    // English needs its catalogue for its plural forms.
    QTranslator m_english;
    // Both catalogues are loaded once in initTestCase() and installed by compare() just while a
    // sentence is built. installTranslator() does not take ownership, so they live here, as long
    // as the test object.
    QTranslator m_german;
};

namespace {

using Outcome = ConversionResult::Outcome;
using Target = ConversionResult::Target;

// The output path that ended() gives a result. A plain success names just its last part, ring.wav,
// while the endings that tell what became of the file give the whole path.
const QString Output = QStringLiteral("/music/ring.wav");
// What the system says, in the C locale's words in either language.
const QString EIOText = Platform::errorText(EIO);
// The expected sentences take the system's words from Platform::errorText() instead of spelling
// them out, because C libraries word the same error differently.
const QString EACCESText = Platform::errorText(EACCES);

// The starting point for the results below: the outcome, the fate of the output file and two fixed
// paths. Everything else keeps the defaults of ConversionResult, and some rows lean on them: a row
// that sets no rate still expects 16 kHz. By default no file was written, which gives the ending
// "no file was written".
ConversionResult ended(Outcome outcome, Target target = Target::NoneWritten)
{
    ConversionResult result;
    result.outcome = outcome;
    result.target = target;
    result.input = QStringLiteral("/music/voice.wav");
    result.output = Output;
    return result;
}

// A result with a fault of the output file. The error stays 0 where the fault comes from no system
// call that failed, and place stays empty where the sentence needs no path besides the input and
// output.
ConversionResult faulty(Outcome outcome, Target target, TargetFault::Kind kind, int error = 0,
                        const QString &place = {})
{
    ConversionResult result = ended(outcome, target);
    // The values go by position: kind, error number, kind of file, place. The kind of file is
    // fixed at Missing here, so rows about a folder, link or socket set it afterwards.
    result.targetFault = {kind, error, Platform::FileKind::Missing, place};
    return result;
}

// A result whose file failed the check after SoX had ended. Unlike ended(), it takes an existing
// output that was left alone as the usual fate, so rows where no file was written have to say so.
ConversionResult checked(ConversionResult::OutputCheck check, Target target = Target::KeptAsItWas)
{
    // The outcome is BadOutput for every result made here. What tells the rows apart is the check,
    // with the figures or the fault that a row adds.
    ConversionResult result = ended(Outcome::BadOutput, target);
    result.check = check;
    return result;
}

} // namespace

void TestEnding::initTestCase()
{
    // The catalogues come from the resources built into the test program. load() returns false if
    // one is missing, and the test stops here rather than failing row by row with untranslated
    // text.
    QVERIFY(m_english.load(QStringLiteral(":/i18n/wavoria_en.qm")));
    QVERIFY(m_german.load(QStringLiteral(":/i18n/wavoria_de.qm")));
}

// Must run before the first newRow() of a data function, since a row's values are matched to the
// columns in the order these are declared.
void TestEnding::addColumns()
{
    // The names and types here have to match the QFETCH lines of the test functions, which look a
    // value up by its column's name. A column of this type also needs ConversionResult to be known
    // to Qt's meta-type system.
    QTest::addColumn<ConversionResult>("result");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
}

// One result is changed from row to row. A row copies it as it is added, so later changes do not
// reach back, but a field that was set stays set until it is changed or the result is made anew
// with ended().
void TestEnding::sentence_data()
{
    addColumns();

    ConversionResult result = ended(Outcome::Converted, Target::Created);
    // At the default 16,000 samples a second, 49,000 / 16,000 = 3.0625 s, which is told as 3.1 s,
    // and as 3,1 s with the German decimal comma.
    result.frames = 49000;
    QTest::newRow("a new file made, its length rounded")
        << result << "Converted: ring.wav, 16 kHz, 3.1 s"
        << "Umgewandelt: ring.wav, 16 kHz, 3,1 s";
    // This rate holds for the rows down to the one of twenty minutes, so the lengths below are all
    // reckoned at 8,000 samples a second.
    result.rate = 8000;
    // 1 / 8,000 = 0.000125 s would round to 0.0 s, which would read as no sound at all. Such a
    // length is told as "under 0.1 s" instead.
    result.frames = 1;
    QTest::newRow("a single sample, under a tenth of a second")
        << result << "Converted: ring.wav, 8 kHz, under 0.1 s"
        << "Umgewandelt: ring.wav, 8 kHz, unter 0,1 s";
    // 480,000 / 8,000 = exactly 60 s. This is the border case: a full minute is already told as
    // 1:00 min, not as 60.0 s.
    result.frames = 8000 * 60;
    QTest::newRow("one minute, in minutes") << result << "Converted: ring.wav, 8 kHz, 1:00 min"
                                            << "Umgewandelt: ring.wav, 8 kHz, 1:00 min";
    // 525,000 / 8,000 = 65.625 s, rounded to 66 s and told as 1:06. Cutting the fraction off would
    // give 1:05, so the row tells the two apart.
    result.frames = 8000 * 65 + 5000;
    QTest::newRow("a minute and five and a half seconds, rounded")
        << result << "Converted: ring.wav, 8 kHz, 1:06 min"
        << "Umgewandelt: ring.wav, 8 kHz, 1:06 min";
    // 1,210 s = 20 × 60 + 10, told as 20:10. The minutes may have two digits.
    result.frames = 8000 * 1210;
    QTest::newRow("twenty minutes and ten seconds")
        << result << "Converted: ring.wav, 8 kHz, 20:10 min"
        << "Umgewandelt: ring.wav, 8 kHz, 20:10 min";

    // A success with warnings gives neither the name nor the length of the new file, so the frames
    // are not set here. The sentence is taken up by what may be wrong with the sound.
    result = ended(Outcome::ConvertedWithWarnings, Target::Replaced);
    // The stage decides the wording, not just the number. At the input the samples already lie
    // beyond full scale, so the sentence speaks of the input's samples and does not say that SoX
    // clipped them.
    result.clipStage = ConversionResult::ClipStage::Input;
    // Five digits, so that the grouping of thousands shows: 70,844 in English and 70.844 in
    // German.
    result.clippedSamples = 70844;
    QTest::newRow("a float input beyond full scale, told in the input's samples")
        << result
        << "Converted, but 70,844 of the input's samples lie beyond full scale, so the sound may "
           "be distorted; a quieter input avoids it."
        << "Umgewandelt, aber 70.844 Abtastwerte der Eingabe liegen über der Vollaussteuerung, "
           "daher kann der Ton verzerrt sein; eine leisere Eingabe vermeidet das.";
    // Here SoX did the clipping, as it mixed the channels, and the sentence says so. The count of
    // 2 asks for the plural, "samples".
    result.clipStage = ConversionResult::ClipStage::Mixing;
    result.clippedSamples = 2;
    QTest::newRow("two samples clipped as the channels were mixed")
        << result
        << "Converted, but SoX had to clip 2 samples to full scale as it mixed the channels into "
           "one, so the sound may be distorted; a quieter input avoids it."
        << "Umgewandelt, aber SoX musste beim Zusammenmischen der Kanäle 2 Abtastwerte auf "
           "Vollaussteuerung begrenzen, daher kann der Ton verzerrt sein; eine leisere Eingabe "
           "vermeidet das.";
    result.clipStage = ConversionResult::ClipStage::Output;
    // A count of 1 asks for the singular, "1 sample" and "1 Abtastwert". Together with the 2
    // above, this covers both plural forms of the catalogues.
    result.clippedSamples = 1;
    // Two warnings at once: the clipping comes first, and the short input follows in a sentence of
    // its own that begins with "also" or "Außerdem".
    result.inputCutShort = true;
    QTest::newRow("one sample clipped by the rate change, from an input cut short")
        << result
        << "Converted, but SoX had to clip 1 sample to full scale, so the sound may be distorted; "
           "a quieter input avoids it. The input file also ends before its header says, so only "
           "the sound it holds was converted."
        << "Umgewandelt, aber SoX musste 1 Abtastwert auf Vollaussteuerung begrenzen, daher kann "
           "der Ton verzerrt sein; eine leisere Eingabe vermeidet das. Außerdem endet die "
           "Eingabedatei früher, als ihr Dateikopf angibt, daher wurde nur der enthaltene Ton "
           "umgewandelt.";
    // clippedSamples is still 1 from the row above, yet the expected sentence names no number.
    // With the stage unknown, the count is not to be used.
    result.clipStage = ConversionResult::ClipStage::Unknown;
    // Has to be cleared, or the second warning of the row above would be expected here too.
    result.inputCutShort = false;
    QTest::newRow("clipped, SoX not saying how much")
        << result
        << "Converted, but SoX had to clip the sound to full scale, so it may be distorted; a "
           "quieter input avoids it."
        << "Umgewandelt, aber SoX musste den Ton auf Vollaussteuerung begrenzen, daher kann er "
           "verzerrt sein; eine leisere Eingabe vermeidet das.";
    // The count of 1 is still there, but without a stage there is no warning of clipping. The
    // stage alone decides whether one is given.
    result.clipStage = ConversionResult::ClipStage::None;
    // As the sole warning, the short input moves into the main sentence after "Converted, but",
    // without the "also" it has when it follows the clipping.
    result.inputCutShort = true;
    QTest::newRow("an input cut short, not clipped")
        << result
        << "Converted, but the input file ends before its header says, so only the sound it holds "
           "was converted."
        << "Umgewandelt, aber die Eingabedatei endet früher, als ihr Dateikopf angibt, daher wurde "
           "nur der enthaltene Ton umgewandelt.";

    // ended() fills in both paths all the same. The sentence goes by the outcome and names no
    // path, here and in the row for the empty Output field.
    QTest::newRow("the Input field empty")
        << ended(Outcome::NoInputChosen) << "No input file has been chosen; no file was written."
        << "Es wurde keine Eingabedatei gewählt; es wurde keine Datei geschrieben.";
    QTest::newRow("the Output field empty")
        << ended(Outcome::NoOutputChosen) << "No output file has been chosen; no file was written."
        << "Es wurde keine Ausgabedatei gewählt; es wurde keine Datei geschrieben.";
    result = ended(Outcome::InputRefused, Target::KeptAsItWas);
    // For a missing file the sentence says "does not exist" in the program's own words. The
    // system's text for ENOENT is not quoted beside it.
    result.inputKind = Platform::FileKind::Missing;
    result.inputError = ENOENT;
    QTest::newRow("a name that does not exist, beside an existing output")
        << result
        << "The input file /music/voice.wav does not exist; /music/ring.wav was left as it was."
        << "Die Eingabedatei /music/voice.wav existiert nicht; /music/ring.wav blieb unverändert.";
    // Made anew, so that the Missing of the row above is gone. With inputKind at its default, the
    // sentence falls back on the error and quotes the system's words.
    result = ended(Outcome::InputRefused);
    result.inputError = EACCES;
    QTest::newRow("an input that may not be read")
        << result
        << "The input file /music/voice.wav cannot be opened: " + EACCESText
               + "; no file was written."
        << "Die Eingabedatei /music/voice.wav kann nicht geöffnet werden: " + EACCESText
               + "; es wurde keine Datei geschrieben.";
    result = ended(Outcome::InputRefused);
    // When the kind of file is what is wrong, no error is needed: inputError is left unset. The
    // sentence names the kind and adds advice after the fate of the output.
    result.inputKind = Platform::FileKind::NamedPipe;
    QTest::newRow("a named pipe as input")
        << result
        << "/music/voice.wav is a named pipe, not a sound file; no file was written. Choose a "
           "WAV file."
        << "/music/voice.wav ist eine benannte Pipe, keine Tondatei; es wurde keine Datei "
           "geschrieben. Bitte wählen Sie eine WAV-Datei.";
    // Just the kind changes, and with it the noun and, in German, its article: "eine benannte
    // Pipe" but "ein Gerät".
    result.inputKind = Platform::FileKind::Device;
    QTest::newRow("a device as input")
        << result
        << "/music/voice.wav is a device, not a sound file; no file was written. Choose a WAV "
           "file."
        << "/music/voice.wav ist ein Gerät, keine Tondatei; es wurde keine Datei geschrieben. "
           "Bitte wählen Sie eine WAV-Datei.";

    result = ended(Outcome::SoxNotFound);
    // The sentence names both places that were searched, so that a person can see where an
    // executable sox would have been found.
    result.startDirectory = QStringLiteral("/opt/start");
    result.searchPath = QStringLiteral("/usr/bin:/bin");
    QTest::newRow("SoX not installed")
        << result
        << "SoX was not found: there is no executable sox in /opt/start or along PATH "
           "(/usr/bin:/bin); no file was written. Install the package sox."
        << "SoX wurde nicht gefunden: Es gibt kein ausführbares sox in /opt/start oder im "
           "Suchpfad PATH (/usr/bin:/bin); es wurde keine Datei geschrieben. Installieren Sie das "
           "Paket sox.";
    // With no start directory, the part "in /opt/start or" has to drop out as a whole, leaving no
    // empty path or stray "or" behind.
    result.startDirectory.clear();
    QTest::newRow("SoX not installed, no start directory known")
        << result
        << "SoX was not found: there is no executable sox along PATH (/usr/bin:/bin); no file was "
           "written. Install the package sox."
        << "SoX wurde nicht gefunden: Es gibt kein ausführbares sox im Suchpfad PATH "
           "(/usr/bin:/bin); es wurde keine Datei geschrieben. Installieren Sie das Paket sox.";
    result = ended(Outcome::FailedToStart);
    // This text is inserted as it stands in both languages. It stays English within the German
    // sentence.
    result.startError = QStringLiteral("execve: Permission denied");
    QTest::newRow("SoX found but not started")
        << result << "SoX could not be started: execve: Permission denied; no file was written."
        << "SoX konnte nicht gestartet werden: execve: Permission denied; es wurde keine Datei "
           "geschrieben.";
    QTest::newRow("SoX crashed") << ended(Outcome::Crashed)
                                 << "SoX crashed or was killed; no file was written."
                                 << "SoX ist abgestürzt oder wurde beendet; es wurde keine Datei "
                                    "geschrieben.";
    QTest::newRow("stopped") << ended(Outcome::Stopped, Target::KeptAsItWas)
                             << "SoX was stopped; /music/ring.wav was left as it was."
                             << "SoX wurde angehalten; /music/ring.wav blieb unverändert.";
    // Stopped and Aborted are separate outcomes. This one says that the stop came from outside and
    // quotes SoX's word for it, with each language's own quotation marks.
    QTest::newRow("stopped from outside")
        << ended(Outcome::Aborted, Target::KeptAsItWas)
        << "SoX was stopped from outside the program (it said \"Aborted.\"); /music/ring.wav was "
           "left as it was."
        << "SoX wurde von außerhalb des Programms angehalten (es meldete „Aborted.“); "
           "/music/ring.wav blieb unverändert.";
    QTest::newRow("a WAV file of no samples")
        << ended(Outcome::NoSound) << "The input holds no sound; no file was written."
        << "Die Eingabedatei enthält keinen Ton; es wurde keine Datei geschrieben.";
    // Unlike NoSound above, the input does hold sound here, but too little. One sample at 22,050
    // Hz makes 8,000 / 22,050, or about 0.36 of a sample at 8 kHz.
    result = ended(Outcome::TooShort);
    // The sentence names this rate, since whether an input is too short depends on the rate asked
    // for.
    result.rate = 8000;
    QTest::newRow("one sample at 22,050 Hz, made 8 kHz")
        << result << "The input is too short to make a single sample at 8 kHz; no file was written."
        << "Die Eingabedatei ist zu kurz, um bei 8 kHz auch nur einen Abtastwert zu ergeben; es "
           "wurde keine Datei geschrieben.";

    result = ended(Outcome::OutputIsInput, Target::KeptAsItWas);
    // Both paths are the same here, so the fate at the end names /music/voice.wav, not the usual
    // ring.wav.
    result.output = result.input;
    QTest::newRow("the input chosen as the output")
        << result
        << "The output file is the input file /music/voice.wav; /music/voice.wav was left as it "
           "was."
        << "Die Ausgabedatei ist die Eingabedatei /music/voice.wav; /music/voice.wav blieb "
           "unverändert.";
    result = ended(Outcome::OutputIsInput, Target::KeptAsItWas);
    // The paths differ, but the contents are the same. Equal contents do not prove that it is one
    // file, so the sentence says "may be" where the row above states it as a fact.
    result.sameContents = true;
    QTest::newRow("the input seen through another drive")
        << result
        << "The output file /music/ring.wav holds exactly what the input file /music/voice.wav "
           "holds, and may be the input itself seen through another drive; /music/ring.wav was "
           "left as it was."
        << "Die Ausgabedatei /music/ring.wav enthält genau das, was die Eingabedatei "
           "/music/voice.wav enthält, und ist womöglich die Eingabedatei selbst, über ein anderes "
           "Laufwerk gesehen; /music/ring.wav blieb unverändert.";
}

// QFETCH reads the current row of whichever test function is running, not those of sentence_data()
// in particular. That is what lets soxFailures() and earlierRewrites() call this for their own
// rows.
void TestEnding::sentence()
{
    QFETCH(ConversionResult, result);
    QFETCH(QString, english);
    QFETCH(QString, german);
    // Nothing should follow this that relies on the comparison: a QCOMPARE that fails inside
    // compare() returns from compare() alone, and the caller goes on.
    compare(result, english, german);
}

void TestEnding::targetFault_data()
{
    addColumns();
    using Kind = TargetFault::Kind;

    ConversionResult result = faulty(Outcome::TargetRefused, Target::KeptAsItWas, Kind::NotAFile);
    // Replaces the Missing that faulty() puts in. For NotAFile the sentence is built from this
    // kind, and the two rows after this one change nothing else.
    result.targetFault.fileKind = Platform::FileKind::Folder;
    QTest::newRow("a folder as the output")
        << result
        << "/music/ring.wav is a folder, not a file that can hold a sound; /music/ring.wav was "
           "left as it was. Choose another output file."
        << "/music/ring.wav ist ein Ordner, keine Datei, die einen Ton aufnehmen kann; "
           "/music/ring.wav blieb unverändert. Bitte wählen Sie eine andere Ausgabedatei.";
    // A link gets more words than the other kinds: the sentence also says that it leads round in a
    // circle.
    result.targetFault.fileKind = Platform::FileKind::SymbolicLink;
    QTest::newRow("a link round in a circle as the output")
        << result
        << "/music/ring.wav is a symbolic link that leads round in a circle, not a file that can "
           "hold a sound; /music/ring.wav was left as it was. Choose another output file."
        << "/music/ring.wav ist ein symbolischer Link, der im Kreis führt, keine Datei, die einen "
           "Ton aufnehmen kann; /music/ring.wav blieb unverändert. Bitte wählen Sie eine andere "
           "Ausgabedatei.";
    result.targetFault.fileKind = Platform::FileKind::Socket;
    QTest::newRow("a socket as the output")
        << result
        << "/music/ring.wav is a socket, not a file that can hold a sound; /music/ring.wav was "
           "left as it was. Choose another output file."
        << "/music/ring.wav ist ein Socket, keine Datei, die einen Ton aufnehmen kann; "
           "/music/ring.wav blieb unverändert. Bitte wählen Sie eine andere Ausgabedatei.";

    // The kind NotWritable is worded by its error. EPERM becomes "write-protected", without the
    // system's text.
    QTest::newRow("an output its owner may not write")
        << faulty(Outcome::TargetRefused, Target::KeptAsItWas, Kind::NotWritable, EPERM)
        << "/music/ring.wav is write-protected; /music/ring.wav was left as it was."
        << "/music/ring.wav ist schreibgeschützt; /music/ring.wav blieb unverändert.";
    // EROFS blames the drive and not the file, since changing the file's permissions would not
    // help on a read-only mount.
    QTest::newRow("an output on a drive mounted read-only")
        << faulty(Outcome::TargetRefused, Target::KeptAsItWas, Kind::NotWritable, EROFS)
        << "/music/ring.wav is on a drive that is mounted read-only; /music/ring.wav was left as "
           "it was."
        << "/music/ring.wav liegt auf einem Laufwerk, das nur lesbar eingebunden ist; "
           "/music/ring.wav blieb unverändert.";
    // An error without wording of its own: the sentence quotes the system. ETXTBSY stands for that
    // general case.
    QTest::newRow("an output that cannot be written for another reason")
        << faulty(Outcome::TargetRefused, Target::KeptAsItWas, Kind::NotWritable, ETXTBSY)
        << "/music/ring.wav cannot be written: " + Platform::errorText(ETXTBSY)
               + "; /music/ring.wav was left as it was."
        << "/music/ring.wav kann nicht geschrieben werden: " + Platform::errorText(ETXTBSY)
               + "; /music/ring.wav blieb unverändert.";

    // The sentence names the folder, taken from place, because it is the folder that refuses and
    // not the output file.
    QTest::newRow("a folder where no file can be made")
        << faulty(Outcome::OutputNotCreated, Target::NoneWritten, Kind::CannotCreateIn, EACCES,
                  QStringLiteral("/music"))
        << "Cannot create a file in /music: " + EACCESText + "; no file was written."
        << "In /music kann keine Datei angelegt werden: " + EACCESText
               + "; es wurde keine Datei geschrieben.";
    // The output is still /music/ring.wav, while place says /music/new. The expected sentence
    // therefore shows that the folder is taken from place and is not worked out from the output's
    // path.
    QTest::newRow("an output folder that does not exist")
        << faulty(Outcome::OutputNotCreated, Target::NoneWritten, Kind::NoFolder, ENOENT,
                  QStringLiteral("/music/new"))
        << "The folder /music/new does not exist; no file was written."
        << "Der Ordner /music/new existiert nicht; es wurde keine Datei geschrieben.";
    // The system's words stand in brackets here, since the program's own words already give the
    // reason. The advice to choose another name comes after the fate.
    QTest::newRow("a name its drive cannot hold")
        << faulty(Outcome::TargetRefused, Target::NoneWritten, Kind::NameNotHeld, EINVAL)
        << "The drive of /music/ring.wav cannot hold a file of that name ("
               + Platform::errorText(EINVAL) + "); no file was written. Choose another name."
        << "Das Laufwerk von /music/ring.wav kann keine Datei dieses Namens aufnehmen ("
               + Platform::errorText(EINVAL)
               + "); es wurde keine Datei geschrieben. Bitte wählen Sie einen anderen Namen.";
    // /dev/shm is kept in memory on Linux, so a copy waiting there would be lost in a power cut,
    // just when a half-written output needed it. No system call failed, so the error is 0.
    QTest::newRow("written in place, the result waiting in memory")
        << faulty(Outcome::OutputNotCreated, Target::KeptAsItWas, Kind::CopyInMemory, 0,
                  QStringLiteral("/dev/shm"))
        << "/music/ring.wav can only be written in place, and /dev/shm, where the converted file "
           "would wait meanwhile, is kept in memory only; /music/ring.wav was left as it was."
        << "/music/ring.wav kann nur an Ort und Stelle überschrieben werden, und /dev/shm, wo die "
           "umgewandelte Datei so lange warten würde, liegt nur im Arbeitsspeicher; "
           "/music/ring.wav blieb unverändert.";
    // EWOULDBLOCK is not quoted: its text would say nothing of another conversion. The advice is
    // to try again, as the obstacle passes by itself.
    QTest::newRow("another conversion writes the output in place")
        << faulty(Outcome::TargetRefused, Target::KeptAsItWas, Kind::BeingWritten, EWOULDBLOCK)
        << "/music/ring.wav is being written by another conversion; /music/ring.wav was left as it "
           "was. Convert again once it has finished."
        << "/music/ring.wav wird gerade von einer anderen Umwandlung geschrieben; /music/ring.wav "
           "blieb unverändert. Bitte wandeln Sie erneut um, sobald sie fertig ist.";

    // From here on the outcome is NotReplaced: the trouble came once there was a converted file to
    // be put in place, and not before the run could write.
    QTest::newRow("the output's folder moved away during the run")
        << faulty(Outcome::NotReplaced, Target::KeptAsItWas, Kind::FolderMoved, 0,
                  QStringLiteral("/music"))
        << "The folder /music was moved or removed during the conversion; /music/ring.wav was "
           "left as it was."
        << "Der Ordner /music wurde während der Umwandlung verschoben oder gelöscht; "
           "/music/ring.wav blieb unverändert.";
    // There is no system error to quote, so the program's own words stand after the colon. In
    // German they begin with a capital, as a full sentence after a colon does.
    QTest::newRow("SoX's file swapped during the run")
        << faulty(Outcome::NotReplaced, Target::KeptAsItWas, Kind::NotTheFileCreated)
        << "The converted file could not be written to /music/ring.wav: SoX's file is no longer "
           "the file created for it; /music/ring.wav was left as it was."
        << "Die umgewandelte Datei konnte nicht nach /music/ring.wav geschrieben werden: Die "
           "Datei von SoX ist nicht mehr die, die dafür angelegt wurde; /music/ring.wav blieb "
           "unverändert.";
    // The general form for NotWritten: the system's words follow the colon. The next row keeps the
    // kind and changes the error.
    QTest::newRow("the result not put on the disk")
        << faulty(Outcome::NotReplaced, Target::NoneWritten, Kind::NotWritten, EIO)
        << "The converted file could not be written to /music/ring.wav: " + EIOText
               + "; no file was written."
        << "Die umgewandelte Datei konnte nicht nach /music/ring.wav geschrieben werden: " + EIOText
               + "; es wurde keine Datei geschrieben.";
    // A quota that is used up is told as a lack of room on the drive, not in the system's words.
    // outputCheck_data() expects the same words for a drive that fills while SoX writes.
    QTest::newRow("over the disk quota")
        << faulty(Outcome::NotReplaced, Target::KeptAsItWas, Kind::NotWritten, EDQUOT)
        << "The converted file could not be written to /music/ring.wav: there is not enough room "
           "for the converted file on that drive; /music/ring.wav was left as it was."
        << "Die umgewandelte Datei konnte nicht nach /music/ring.wav geschrieben werden: Auf "
           "diesem Laufwerk ist nicht genug Platz für die umgewandelte Datei; /music/ring.wav "
           "blieb unverändert.";
    // The file was written but not given its name, so the sentence says "could not be named" where
    // the rows for NotWritten say "could not be written to".
    QTest::newRow("the result not given the output's name")
        << faulty(Outcome::NotReplaced, Target::KeptAsItWas, Kind::NotNamed, EACCES)
        << "The converted file could not be named /music/ring.wav: " + EACCESText
               + "; /music/ring.wav was left as it was."
        << "Die umgewandelte Datei konnte nicht in /music/ring.wav umbenannt werden: " + EACCESText
               + "; /music/ring.wav blieb unverändert.";
    // The file was named: the fate says so, never that none was written.
    QTest::newRow("named, but the folder's sync failed")
        << faulty(Outcome::NotReplaced, Target::Created, Kind::NameNotSynced, EIO)
        << "The converted file was named /music/ring.wav, but the drive did not confirm that the "
           "change is on the disk: "
               + EIOText + "; a power cut could still undo it."
        << "Die umgewandelte Datei heißt nun /music/ring.wav, aber das Laufwerk hat nicht "
           "bestätigt, dass die Änderung auf der Platte ist: "
               + EIOText + "; ein Stromausfall könnte das noch rückgängig machen.";
    // A fault without an error number or a place. The output's path is enough for the sentence,
    // which then ends with the usual fate.
    QTest::newRow("the output replaced by another file during the run")
        << faulty(Outcome::NotReplaced, Target::KeptAsItWas, Kind::ReplacedDuringRun)
        << "/music/ring.wav was replaced by another file during the conversion; /music/ring.wav "
           "was left as it was."
        << "/music/ring.wav wurde während der Umwandlung durch eine andere Datei ersetzt; "
           "/music/ring.wav blieb unverändert.";
    // Here place is the folder where the result was to wait. ENOSPC is quoted in the system's
    // words, unlike EDQUOT under NotWritten, because the room is lacking for the kept copy and the
    // sentence already names its folder.
    QTest::newRow("no room to keep the result while the output is rewritten")
        << faulty(Outcome::NotReplaced, Target::KeptAsItWas, Kind::ResultNotKept, ENOSPC,
                  QStringLiteral("/music/.wavoria-Ab12Cd"))
        << "The converted file could not be kept in /music/.wavoria-Ab12Cd while /music/ring.wav "
           "is rewritten from it: "
               + Platform::errorText(ENOSPC) + "; /music/ring.wav was left as it was."
        << "Die umgewandelte Datei konnte nicht in /music/.wavoria-Ab12Cd aufbewahrt werden, "
           "während /music/ring.wav daraus neu geschrieben wird: "
               + Platform::errorText(ENOSPC) + "; /music/ring.wav blieb unverändert.";
    // The one fate among these rows where the output may be half written: neither "left as it was"
    // nor "no file was written" would be true. The sentence says where the whole result is and
    // what will finish the output.
    result = faulty(Outcome::NotReplaced, Target::RecoveryFile, Kind::RewriteInterrupted, EIO,
                    QStringLiteral("/music/.wavoria-Ab12Cd/converted.wav"));
    // The path stands in two fields, the fault's place and recoveryFile, and has to be the same in
    // both. The expected sentence gives it once, in its part about the fate.
    result.recoveryFile = result.targetFault.place;
    QTest::newRow("a rewrite in place cut short")
        << result
        << "The converted file could not be written to /music/ring.wav: " + EIOText
               + "; the converted file is kept whole in /music/.wavoria-Ab12Cd/converted.wav, and "
                 "the next conversion into that folder finishes /music/ring.wav from it."
        << "Die umgewandelte Datei konnte nicht nach /music/ring.wav geschrieben werden: " + EIOText
               + "; die umgewandelte Datei liegt vollständig in "
                 "/music/.wavoria-Ab12Cd/converted.wav, und die nächste Umwandlung in diesen "
                 "Ordner stellt /music/ring.wav daraus fertig.";
}

void TestEnding::targetFault()
{
    QFETCH(ConversionResult, result);
    QFETCH(QString, english);
    QFETCH(QString, german);
    compare(result, english, german);
}

void TestEnding::outputCheck_data()
{
    addColumns();
    using Check = ConversionResult::OutputCheck;

    ConversionResult result = checked(Check::Unreadable);
    // checked() sets no fault, but this check needs one: the reason in brackets comes from
    // targetFault. The words are the same as where the fault ends a run by itself.
    result.targetFault = {TargetFault::Kind::NotWritten, EIO, Platform::FileKind::Missing, {}};
    QTest::newRow("SoX's file not read back")
        << result
        << "SoX reported success, but the file it wrote could not be read back (" + EIOText
               + "); /music/ring.wav was left as it was."
        << "SoX meldete Erfolg, aber die geschriebene Datei ließ sich nicht zurücklesen (" + EIOText
               + "); /music/ring.wav blieb unverändert.";
    // EIO is still in the fault, yet it is not expected in the sentence. For this kind the
    // program's own words replace the system's.
    result.targetFault.kind = TargetFault::Kind::NotTheFileCreated;
    QTest::newRow("SoX's file swapped before it was read back")
        << result
        << "SoX reported success, but the file it wrote could not be read back (SoX's file is no "
           "longer the file created for it); /music/ring.wav was left as it was."
        << "SoX meldete Erfolg, aber die geschriebene Datei ließ sich nicht zurücklesen (Die "
           "Datei von SoX ist nicht mehr die, die dafür angelegt wurde); /music/ring.wav blieb "
           "unverändert.";
    QTest::newRow("no WAV file") << checked(Check::NotWav, Target::NoneWritten)
                                 << "SoX reported success, but the file it wrote is no WAV file; "
                                    "no file was written."
                                 << "SoX meldete Erfolg, aber die geschriebene Datei ist keine "
                                    "WAV-Datei; es wurde keine Datei geschrieben.";
    QTest::newRow("another coding")
        << checked(Check::NotImaAdpcm)
        << "SoX reported success, but the file it wrote does not hold IMA ADPCM samples; "
           "/music/ring.wav was left as it was."
        << "SoX meldete Erfolg, aber die geschriebene Datei enthält keine IMA-ADPCM-Abtastwerte; "
           "/music/ring.wav blieb unverändert.";
    result = checked(Check::Channels);
    // The number found is told as it is. That one channel was wanted is part of the sentence, so
    // the result has no field for it here.
    result.outputChannels = 2;
    QTest::newRow("two channels")
        << result
        << "SoX reported success, but the file it wrote has 2 channels, not one; /music/ring.wav "
           "was left as it was."
        << "SoX meldete Erfolg, aber die geschriebene Datei hat 2 Kanäle statt einem; "
           "/music/ring.wav blieb unverändert.";
    result = checked(Check::Rate);
    // The rate that was asked for is not set, so 16000 comes from the default. Rates are written
    // as plain digits, 22050 and not 22,050, while counts of samples are grouped.
    result.outputRate = 22050;
    QTest::newRow("another rate")
        << result
        << "SoX reported success, but the file it wrote has a rate of 22050 rather than 16000; "
           "/music/ring.wav was left as it was."
        << "SoX meldete Erfolg, aber die geschriebene Datei hat eine Abtastrate von 22050 statt "
           "16000; /music/ring.wav blieb unverändert.";
    // The same kind of damage as in the next row, but without a known cause. The sentence
    // therefore just says what was found in the file.
    QTest::newRow("shorter than its header, the drive not full")
        << checked(Check::ShorterThanHeader)
        << "SoX reported success, but the file it wrote is shorter than its header says; "
           "/music/ring.wav was left as it was."
        << "SoX meldete Erfolg, aber die geschriebene Datei ist kürzer, als ihr Dateikopf angibt; "
           "/music/ring.wav blieb unverändert.";
    // When the drive ran full, the sentence names that as the cause and drops "SoX reported
    // success". It reads the same as a result that could not be written for lack of room.
    QTest::newRow("a drive that fills while SoX writes")
        << checked(Check::NoRoom, Target::NoneWritten)
        << "The converted file could not be written to /music/ring.wav: there is not enough room "
           "for the converted file on that drive; no file was written."
        << "Die umgewandelte Datei konnte nicht nach /music/ring.wav geschrieben werden: Auf "
           "diesem Laufwerk ist nicht genug Platz für die umgewandelte Datei; es wurde keine "
           "Datei geschrieben.";
    result = checked(Check::LengthDiffers, Target::NoneWritten);
    result.frames = 23856;
    // The file is 24,240 - 23,856 = 384 samples short of what was expected. expectedAnnounced is
    // left at its default, which gives "worked out from the input" as the source of the expected
    // number.
    result.expectedFrames = 24240;
    QTest::newRow("a length other than our reckoning")
        << result
        << "SoX's file holds 23,856 samples where 24,240 were worked out from the input, so the "
           "result could not be checked; no file was written."
        << "Die Datei von SoX enthält 23.856 Abtastwerte, aus der Eingabe berechnet waren "
           "24.240; das Ergebnis ließ sich daher nicht prüfen; es wurde keine Datei geschrieben.";
}

void TestEnding::outputCheck()
{
    QFETCH(ConversionResult, result);
    QFETCH(QString, english);
    QFETCH(QString, german);
    compare(result, english, german);
}

// The whole sentence in each language, with that language's numbers.
void TestEnding::compare(const ConversionResult &result, const QString &english,
                         const QString &german)
{
    // The words come from the installed translator and the numbers from the default locale. Both
    // belong to the whole program, so each is set just before the sentence is built and put back
    // right after it.
    const auto inLanguage = [&result](QTranslator &catalogue, QLocale::Language language) {
        // Has to come before the sentence is built: a QLocale made without arguments copies the
        // default of that moment.
        QLocale::setDefault(QLocale(language));
        QCoreApplication::installTranslator(&catalogue);
        const QString said = Ending::sentence(result);
        // Left installed, this catalogue would still answer for texts that the next one lacks, and
        // the German check could pass or fail on English words.
        QCoreApplication::removeTranslator(&catalogue);
        // Back to the C locale, so that nothing of one language reaches the other or the next row.
        QLocale::setDefault(QLocale::c());
        return said;
    };
    // A failed QCOMPARE returns at once, so when the English sentence is wrong the German one is
    // not checked for that row.
    QCOMPARE(inLanguage(m_english, QLocale::English), english);
    QCOMPARE(inLanguage(m_german, QLocale::German), german);
}

// Each reason SoX gave, and each check of its file, whole: SoX's own words
// stand apart from ours, in a sentence of their own.
void TestEnding::soxFailures_data()
{
    using Reason = ConversionResult::SoxReason;
    using Check = ConversionResult::OutputCheck;
    // The same three columns that addColumns() makes. They must keep these names and types, since
    // sentence() fetches them by name.
    QTest::addColumn<ConversionResult>("result");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");

    ConversionResult result = ended(Outcome::Failed, Target::KeptAsItWas);
    // The exit status stays 2 through the rows that follow, but none of them expects it. It is
    // told when SoX gave no reason, as in the row for exit status 3.
    result.exitCode = 2;
    result.soxReason = Reason::NotWav;
    // Whether SoX's text is shown depends on the reason. Where the program's own words say it all,
    // as for NotWav, it is left out, though it is filled in here.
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
    // Differs from NotSoundFile in what is known: there SoX knew no type at all, while here the
    // name gave a type that the contents do not match.
    result.soxReason = Reason::NotOfItsType;
    result.soxText = QStringLiteral("Format not recognised.");
    QTest::newRow("text named .w64")
        << result
        << "SoX cannot read /music/voice.wav: it is no sound file of the type its name says; "
           "/music/ring.wav was left as it was."
        << "SoX kann /music/voice.wav nicht lesen: Es ist keine Tondatei der Art, die ihr Name "
           "angibt; /music/ring.wav blieb unverändert.";
    result.soxReason = Reason::DamagedHeader;
    // SoX's text ends with a full stop, but in the expected sentence the stop stands once, after
    // the closing quotation mark. Its final stop has to be dropped before quoting.
    result.soxText = QStringLiteral("Could not find data chunk.");
    QTest::newRow("a header SoX cannot make sense of")
        << result
        << "SoX cannot read /music/voice.wav: its header is damaged; /music/ring.wav was left as "
           "it was. SoX said: “Could not find data chunk”."
        << "SoX kann /music/voice.wav nicht lesen: Ihr Dateikopf ist beschädigt; /music/ring.wav "
           "blieb unverändert. SoX meldete: „Could not find data chunk“.";
    result.soxReason = Reason::UnknownCoding;
    // The uneven quotation marks around MP3 are SoX's own and pass through unchanged. In the
    // German sentence too the quoted text stays English.
    result.soxText = QStringLiteral("WAV file encoding `MP3' is not supported");
    QTest::newRow("MP3 in a WAV file")
        << result
        << "SoX cannot read /music/voice.wav: its sound is stored in a coding SoX does not know; "
           "/music/ring.wav was left as it was. SoX said: “WAV file encoding `MP3' is not "
           "supported”."
        << "SoX kann /music/voice.wav nicht lesen: Der Ton ist in einer Kodierung gespeichert, "
           "die SoX nicht kennt; /music/ring.wav blieb unverändert. SoX meldete: „WAV file "
           "encoding `MP3' is not supported“.";
    // SoX knows this coding, just not this form of it, so "does not know" from the row above would
    // be wrong. The details are left to SoX's quoted words.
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
    // The sentence says "open" and not "read", and SoX's text is worked into it after the colon,
    // not quoted at the end.
    result.soxReason = Reason::CannotOpen;
    result.soxText = QStringLiteral("Permission denied");
    QTest::newRow("a file the system does not let SoX open")
        << result
        << "SoX cannot open /music/voice.wav: Permission denied; /music/ring.wav was left as it "
           "was."
        << "SoX kann /music/voice.wav nicht öffnen: Permission denied; /music/ring.wav blieb "
           "unverändert.";
    // Made anew, so that the reason and text of the rows above are gone. With neither left, the
    // exit status is all there is to tell.
    result = ended(Outcome::Failed);
    result.exitCode = 3;
    QTest::newRow("SoX failing without a word")
        << result << "SoX failed with exit status 3; no file was written."
        << "SoX ist mit dem Exit-Status 3 gescheitert; es wurde keine Datei geschrieben.";
    // A reason that fits none of the others. The exit status is still 3 but is no longer told,
    // because SoX's own words say more.
    result.soxReason = Reason::Other;
    result.soxText = QStringLiteral("rate: out of memory");
    QTest::newRow("SoX failing in words of its own")
        << result
        << "SoX could not convert /music/voice.wav; no file was written. SoX said: “rate: out of "
           "memory”."
        << "SoX konnte /music/voice.wav nicht umwandeln; es wurde keine Datei geschrieben. SoX "
           "meldete: „rate: out of memory“.";

    // The same case as the last row of outputCheck_data(). It is also the starting point for the
    // next row, which changes where the expected number came from.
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
    // The expected number now comes from SoX's own announcement, so the sentence says "SoX
    // announced" and no longer "worked out from the input".
    result.expectedAnnounced = true;
    // 60 samples more than the 24,240 announced. The row above had fewer than expected, so between
    // them a difference either way is covered.
    result.frames = 24300;
    QTest::newRow("more than SoX announced")
        << result
        << "SoX's file holds 24,300 samples where SoX announced 24,240, so the result could not "
           "be checked; no file was written."
        << "Die Datei von SoX enthält 24.300 Abtastwerte, angekündigt hatte SoX 24.240; das "
           "Ergebnis ließ sich daher nicht prüfen; es wurde keine Datei geschrieben.";
    result = ended(Outcome::BadOutput, Target::KeptAsItWas);
    result.check = Check::Rate;
    // Here the file has 16000 and 8000 was asked for, so 16000 stands first. In outputCheck_data()
    // it is the rate asked for and stands second, so swapped fields would show up.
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
    // A plain call, so sentence_data() plays no part in it. The rows fetched are those of
    // soxFailures_data(), which is the running test's own table.
    sentence();
}

// The rewrites cut short that a run found beside its own and did not
// finish, told after its own ending.
void TestEnding::earlierRewrites_data()
{
    QTest::addColumn<ConversionResult>("result");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    using Kind = Platform::Leftover::Kind;
    // The whole file that an earlier conversion left behind. It lies in a folder of its own beside
    // the outputs, so its path tells nothing of the file it was meant for.
    const QString kept = QStringLiteral("/music/.wavoria-AbCdEf/converted.wav");

    ConversionResult result = ended(Outcome::Converted, Target::Created);
    // 48,000 / 16,000 = 3 s, told as 3.0 s: the decimal is kept even when it is zero.
    result.frames = 48000;
    // The values are the kind, the file that was being rewritten and the kept whole file. A plain
    // success has no full stop when it stands alone, but needs one here before the next sentence.
    result.leftovers = {{Kind::Waits, QStringLiteral("/music/bell.wav"), kept}};
    QTest::newRow("a file changed since its rewrite was cut short")
        << result
        << "Converted: ring.wav, 16 kHz, 3.0 s. An earlier conversion into /music/bell.wav was cut "
           "short, and the file has since been changed, moved or replaced, so it was left as it "
           "is; that conversion's whole file waits in /music/.wavoria-AbCdEf/converted.wav."
        << "Umgewandelt: ring.wav, 16 kHz, 3,0 s. Eine frühere Umwandlung in /music/bell.wav "
           "wurde abgebrochen, und die Datei wurde seither verändert, verschoben oder ersetzt; sie "
           "blieb daher, wie sie ist, und die vollständige Datei jener Umwandlung liegt in "
           "/music/.wavoria-AbCdEf/converted.wav.";
    result = ended(Outcome::Failed, Target::NoneWritten);
    result.exitCode = 2;
    // Two leftovers are told one after the other, in the order of the list. The first is this
    // run's own input, so the sentence calls it that. The second has an empty path because its
    // file was removed, and the sentence names none.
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

// Makes a main() with a QCoreApplication and no window system. The application object is needed,
// since installTranslator() does nothing without one. As the class is declared in a .cpp file, its
// moc output has to be included after it.
QTEST_GUILESS_MAIN(TestEnding)
#include "tst_Ending.moc"
