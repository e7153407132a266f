<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>ConsoleLines</name>
    <message numerus="yes">
        <source>[%n line(s) of SoX&apos;s output left out]</source>
        <translation>
            <numerusform>[%n Zeile der Ausgabe von SoX ausgelassen]</numerusform>
            <numerusform>[%n Zeilen der Ausgabe von SoX ausgelassen]</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ConsoleWindow</name>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>SoX</source>
        <translation>SoX</translation>
    </message>
    <message>
        <source>SoX messages</source>
        <translation>Meldungen von SoX</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Once it checks out, SoX&apos;s file becomes %1.</source>
        <translation>Sobald sie geprüft ist, wird SoX&apos; Datei zu %1.</translation>
    </message>
    <message>
        <source>Converting %1</source>
        <translation>%1 wird umgewandelt</translation>
    </message>
</context>
<context>
    <name>FileKind</name>
    <message>
        <source>a folder</source>
        <translation>ein Ordner</translation>
    </message>
    <message>
        <source>a named pipe</source>
        <translation>eine benannte Pipe</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>a symbolic link that leads round in a circle</source>
        <translation>ein symbolischer Link, der im Kreis führt</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>ein Gerät</translation>
    </message>
</context>
<context>
    <name>Form1</name>
    <message>
        <source>8 kilohertz</source>
        <translation>8 Kilohertz</translation>
    </message>
    <message>
        <source>16 kilohertz</source>
        <translation>16 Kilohertz</translation>
    </message>
</context>
<context>
    <name>Platform</name>
    <message>
        <source>The current directory cannot be read: %1</source>
        <translation>Das aktuelle Verzeichnis kann nicht gelesen werden: %1</translation>
    </message>
</context>
<context>
    <name>SoxCommand</name>
    <message>
        <source>along PATH (%1)</source>
        <translation>im Suchpfad PATH (%1)</translation>
    </message>
    <message>
        <source>in %1 or along PATH (%2)</source>
        <translation>in %1 oder im Suchpfad PATH (%2)</translation>
    </message>
</context>
<context>
    <name>SoxConversion</name>
    <message>
        <source>SoX was not found: there is no executable sox %1. Install the package sox.</source>
        <translation>SoX wurde nicht gefunden: Es gibt kein ausführbares sox %1. Installieren Sie das Paket sox.</translation>
    </message>
    <message>
        <source>is no WAV file (%1)</source>
        <translation>ist keine WAV-Datei (%1)</translation>
    </message>
    <message>
        <source>does not hold IMA ADPCM samples</source>
        <translation>enthält keine IMA-ADPCM-Samples</translation>
    </message>
    <message numerus="yes">
        <source>has %n channel(s), not one</source>
        <translation>
            <numerusform>hat %n Kanal statt einem</numerusform>
            <numerusform>hat %n Kanäle statt einem</numerusform>
        </translation>
    </message>
    <message>
        <source>has a rate of %1 rather than %2</source>
        <translation>hat eine Abtastrate von %1 statt %2</translation>
    </message>
    <message>
        <source>is shorter than its header says</source>
        <translation>ist kürzer, als ihr Dateikopf angibt</translation>
    </message>
    <message>
        <source>No output file has been chosen; no file was written.</source>
        <translation>Es wurde keine Ausgabedatei gewählt; es wurde keine Datei geschrieben.</translation>
    </message>
    <message>
        <source>The output file is the input file %1; it was left as it was.</source>
        <translation>Die Ausgabedatei ist die Eingabedatei %1; sie blieb unverändert.</translation>
    </message>
    <message>
        <source>SoX could not be started: %1; %2.</source>
        <translation>SoX konnte nicht gestartet werden: %1; %2.</translation>
    </message>
    <message>
        <source>SoX was stopped; %1.</source>
        <translation>SoX wurde angehalten; %1.</translation>
    </message>
    <message>
        <source>SoX crashed or was killed; %1.</source>
        <translation>SoX ist abgestürzt oder wurde beendet; %1.</translation>
    </message>
    <message>
        <source>SoX was stopped from outside the program (it said &quot;Aborted.&quot;); %1.</source>
        <translation>SoX wurde von außerhalb des Programms angehalten (es meldete „Aborted.“); %1.</translation>
    </message>
    <message>
        <source>SoX failed with exit status %1; %2.</source>
        <translation>SoX ist mit dem Exit-Status %1 gescheitert; %2.</translation>
    </message>
    <message>
        <source>SoX reported success, but the file it wrote %1; %2.</source>
        <translation>SoX meldete Erfolg, aber die geschriebene Datei %1; %2.</translation>
    </message>
    <message>
        <source>The input holds no sound; %1.</source>
        <translation>Die Eingabedatei enthält keinen Ton; %1.</translation>
    </message>
    <message>
        <source>the existing file %1 was kept</source>
        <translation>die vorhandene Datei %1 blieb erhalten</translation>
    </message>
    <message>
        <source>no file was written</source>
        <translation>es wurde keine Datei geschrieben</translation>
    </message>
    <message>
        <source>could not be read back (%1)</source>
        <translation>ließ sich nicht zurücklesen (%1)</translation>
    </message>
    <message>
        <source>holds %1 samples where the input makes %2</source>
        <translation>enthält %1 Abtastwerte, wo die Eingabe %2 ergibt</translation>
    </message>
    <message numerus="yes">
        <source>SoX had to clip %n sample(s) to full scale, so the sound may be distorted; a quieter input avoids it</source>
        <translation>
            <numerusform>SoX musste %n Abtastwert auf Vollaussteuerung begrenzen, daher kann der Ton verzerrt sein; eine leisere Eingabe vermeidet das</numerusform>
            <numerusform>SoX musste %n Abtastwerte auf Vollaussteuerung begrenzen, daher kann der Ton verzerrt sein; eine leisere Eingabe vermeidet das</numerusform>
        </translation>
    </message>
    <message>
        <source>the input file ends before its header says, so only the sound it holds was converted</source>
        <translation>die Eingabedatei endet vor dem, was ihr Kopf angibt, daher wurde nur der enthaltene Ton umgewandelt</translation>
    </message>
    <message>
        <source>Converted, but %1.</source>
        <translation>Umgewandelt, aber %1.</translation>
    </message>
    <message>
        <source>; and </source>
        <translation>; und </translation>
    </message>
    <message>
        <source>%1 is %2, not a sound file; choose a WAV file.</source>
        <translation>%1 ist %2, keine Tondatei; bitte eine WAV-Datei wählen.</translation>
    </message>
    <message>
        <source>%1 holds more than %2 chunks before its sound, far more than a sound file has; choose a WAV file.</source>
        <translation>%1 enthält vor dem Ton mehr als %2 Chunks, weit mehr als eine Tondatei hat; bitte eine WAV-Datei wählen.</translation>
    </message>
    <message>
        <source>SoX had to clip the sound to full scale, so it may be distorted; a quieter input avoids it</source>
        <translation>SoX musste den Ton auf Vollaussteuerung begrenzen, daher kann er verzerrt sein; eine leisere Eingabe vermeidet das</translation>
    </message>
    <message>
        <source>Converted: %1, %2 kHz, %3 s</source>
        <translation>Umgewandelt: %1, %2 kHz, %3 s</translation>
    </message>
</context>
<context>
    <name>TOpenDialog</name>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>TSaveDialog</name>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
</context>
<context>
    <name>TargetText</name>
    <message>
        <source>%1 is %2, not a file that can hold a sound; choose another output file.</source>
        <translation>%1 ist %2, keine Datei, die einen Ton aufnehmen kann; bitte eine andere Ausgabedatei wählen.</translation>
    </message>
    <message>
        <source>%1 is on a drive that is mounted read-only; it was left as it was.</source>
        <translation>%1 liegt auf einem Laufwerk, das nur lesbar eingebunden ist; sie blieb unverändert.</translation>
    </message>
    <message>
        <source>%1 is write-protected; it was left as it was.</source>
        <translation>%1 ist schreibgeschützt; sie blieb unverändert.</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2; it was left as it was.</source>
        <translation>%1 kann nicht geschrieben werden: %2; sie blieb unverändert.</translation>
    </message>
    <message>
        <source>Cannot create a file in %1: %2</source>
        <translation>In %1 kann keine Datei angelegt werden: %2</translation>
    </message>
    <message>
        <source>The drive of %1 cannot hold a file of that name (%2); choose another name.</source>
        <translation>Das Laufwerk von %1 kann keine Datei dieses Namens aufnehmen (%2); bitte einen anderen Namen wählen.</translation>
    </message>
    <message>
        <source>%1 can only be written in place, and %2, where its old contents would wait meanwhile, is kept in memory only; it was left as it was.</source>
        <translation>%1 kann nur an Ort und Stelle überschrieben werden, und %2, wo ihr alter Inhalt so lange warten würde, liegt nur im Arbeitsspeicher; sie blieb unverändert.</translation>
    </message>
    <message>
        <source>The folder %1 was moved or removed during the conversion; no file was written.</source>
        <translation>Der Ordner %1 wurde während der Umwandlung verschoben oder gelöscht; es wurde keine Datei geschrieben.</translation>
    </message>
    <message>
        <source>it is no longer the file created for it</source>
        <translation>sie ist nicht mehr die Datei, die dafür angelegt wurde</translation>
    </message>
    <message>
        <source>The converted file could not be written to %1: there is not enough room for the converted file on that drive; %2.</source>
        <translation>Die umgewandelte Datei konnte nicht nach %1 geschrieben werden: Auf diesem Laufwerk ist nicht genug Platz für die umgewandelte Datei; %2.</translation>
    </message>
    <message>
        <source>The converted file could not be written to %1: %2; %3.</source>
        <translation>Die umgewandelte Datei konnte nicht nach %1 geschrieben werden: %2; %3.</translation>
    </message>
    <message>
        <source>The converted file could not be named %1: %2; %3.</source>
        <translation>Die umgewandelte Datei konnte nicht in %1 umbenannt werden: %2; %3.</translation>
    </message>
    <message>
        <source>%1 was replaced by another file during the conversion; it was left as it was.</source>
        <translation>%1 wurde während der Umwandlung durch eine andere Datei ersetzt; sie blieb unverändert.</translation>
    </message>
    <message>
        <source>The old contents of %1 could not be kept in %2 while it is rewritten: %3; it was left as it was.</source>
        <translation>Der alte Inhalt von %1 konnte während des Überschreibens nicht in %2 aufbewahrt werden: %3; sie blieb unverändert.</translation>
    </message>
    <message>
        <source>The converted file could not be written to %1: %2; its old contents are kept in %3.</source>
        <translation>Die umgewandelte Datei konnte nicht nach %1 geschrieben werden: %2; ihr alter Inhalt liegt in %3.</translation>
    </message>
    <message>
        <source>%1 was left as it was</source>
        <translation>%1 blieb unverändert</translation>
    </message>
    <message>
        <source>no file was written</source>
        <translation>es wurde keine Datei geschrieben</translation>
    </message>
</context>
<context>
    <name>WavFormat</name>
    <message>
        <source>cannot be read</source>
        <translation>nicht lesbar</translation>
    </message>
    <message>
        <source>no RIFF WAVE header</source>
        <translation>kein RIFF-WAVE-Kopf</translation>
    </message>
    <message>
        <source>format chunk cut short</source>
        <translation>Format-Chunk abgeschnitten</translation>
    </message>
    <message>
        <source>no channels</source>
        <translation>keine Kanäle</translation>
    </message>
    <message>
        <source>IMA ADPCM blocks of %1 bytes hold no samples</source>
        <translation>IMA-ADPCM-Blöcke von %1 Bytes enthalten keine Abtastwerte</translation>
    </message>
    <message>
        <source>no data chunk</source>
        <translation>kein Daten-Chunk</translation>
    </message>
    <message>
        <source>no format chunk</source>
        <translation>kein Format-Chunk</translation>
    </message>
    <message>
        <source>%1, not a regular file</source>
        <translation>%1, keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>more than %1 chunks before the sound</source>
        <translation>mehr als %1 Chunks vor dem Ton</translation>
    </message>
</context>
</TS>
