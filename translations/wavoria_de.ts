<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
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
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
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
        <source>No output file has been chosen, so nothing was written.</source>
        <translation>Es wurde keine Ausgabedatei gewählt, daher wurde nichts geschrieben.</translation>
    </message>
    <message>
        <source>SoX was not found: there is no executable sox %1. Install the package sox.</source>
        <translation>SoX wurde nicht gefunden: Es gibt kein ausführbares sox %1. Installieren Sie das Paket sox.</translation>
    </message>
    <message>
        <source>SoX could not be started: %1</source>
        <translation>SoX konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>SoX was stopped; the output file was left as it was.</source>
        <translation>SoX wurde angehalten; die Ausgabedatei blieb unverändert.</translation>
    </message>
    <message>
        <source>SoX crashed or was killed; the output file was left as it was.</source>
        <translation>SoX ist abgestürzt oder wurde beendet; die Ausgabedatei blieb unverändert.</translation>
    </message>
    <message>
        <source>SoX failed with exit status %1; the output file was left as it was.</source>
        <translation>SoX ist mit dem Exit-Status %1 gescheitert; die Ausgabedatei blieb unverändert.</translation>
    </message>
    <message>
        <source>SoX reported success, but the file it wrote %1; the output file was left as it was.</source>
        <translation>SoX meldete Erfolg, aber die geschriebene Datei %1; die Ausgabedatei blieb unverändert.</translation>
    </message>
    <message>
        <source>Converted.</source>
        <translation>Umgewandelt.</translation>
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
        <source>holds %1 of the %2 samples SoX announced</source>
        <translation>enthält %1 der %2 von SoX angekündigten Samples</translation>
    </message>
</context>
<context>
    <name>StagedTarget</name>
    <message>
        <source>Cannot create a file in %1: %2</source>
        <translation>In %1 kann keine Datei angelegt werden: %2</translation>
    </message>
    <message>
        <source>The converted file could not be named %1: %2</source>
        <translation>Die umgewandelte Datei konnte nicht in %1 umbenannt werden: %2</translation>
    </message>
</context>
</TS>
