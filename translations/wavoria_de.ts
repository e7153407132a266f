<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>ConsoleLines</name>
    <message numerus="yes">
        <source>[%n line(s) of SoX&apos;s output left out]</source>
        <extracomment>A line of the console, in place of the lines of SoX&apos;s output it does not keep. %n is how many.</extracomment>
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
        <extracomment>The console&apos;s line under SoX&apos;s command. %1 is the output file&apos;s path, which the file SoX writes is given once it is checked.</extracomment>
        <translation>Sobald sie geprüft ist, wird SoX&apos; Datei zu %1.</translation>
    </message>
    <message>
        <source>Converting %1</source>
        <extracomment>The progress bar&apos;s name, for a screen reader. %1 is the output file&apos;s name.</extracomment>
        <translation>%1 wird umgewandelt</translation>
    </message>
</context>
<context>
    <name>Ending</name>
    <message>
        <source>Converted: %1, %2 kHz, %3</source>
        <extracomment>A conversion that succeeded. %1 is the output file&apos;s name, %2 the rate in kHz (8 or 16), %3 the sound&apos;s length (&quot;3.0 s&quot;, &quot;1:05 min&quot;).</extracomment>
        <translation>Umgewandelt: %1, %2 kHz, %3</translation>
    </message>
    <message>
        <source>%1; %2.</source>
        <extracomment>A conversion that made no file, or not the one asked for. %1 is why it ended (&quot;SoX was stopped&quot;), %2 what became of the output file (&quot;no file was written&quot;, &quot;/music/ring.wav was left as it was&quot;).</extracomment>
        <translation>%1; %2.</translation>
    </message>
    <message>
        <source>%1 s</source>
        <extracomment>A sound&apos;s length under a minute: %1 is the seconds, with one decimal.</extracomment>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1:%2 min</source>
        <extracomment>A sound&apos;s length from a minute on: %1 is the minutes, %2 the seconds, always two digits.</extracomment>
        <translation>%1:%2 min</translation>
    </message>
    <message>
        <source>No input file has been chosen</source>
        <translation>Es wurde keine Eingabedatei gewählt</translation>
    </message>
    <message>
        <source>No output file has been chosen</source>
        <translation>Es wurde keine Ausgabedatei gewählt</translation>
    </message>
    <message>
        <source>The output file is the input file %1</source>
        <extracomment>%1 is the path of the file chosen as both input and output.</extracomment>
        <translation>Die Ausgabedatei ist die Eingabedatei %1</translation>
    </message>
    <message>
        <source>SoX could not be started: %1</source>
        <extracomment>%1 is the system&apos;s reason, as Qt words it.</extracomment>
        <translation>SoX konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>SoX crashed or was killed</source>
        <translation>SoX ist abgestürzt oder wurde beendet</translation>
    </message>
    <message>
        <source>SoX was stopped</source>
        <translation>SoX wurde angehalten</translation>
    </message>
    <message>
        <source>SoX was stopped from outside the program (it said &quot;Aborted.&quot;)</source>
        <translation>SoX wurde von außerhalb des Programms angehalten (es meldete „Aborted.“)</translation>
    </message>
    <message>
        <source>The input holds no sound</source>
        <translation>Die Eingabedatei enthält keinen Ton</translation>
    </message>
    <message>
        <source>The input is too short to make a single sample at %1 kHz</source>
        <extracomment>%1 is the rate asked for, in kHz: 8 or 16.</extracomment>
        <translation>Die Eingabedatei ist zu kurz, um bei %1 kHz auch nur einen Abtastwert zu ergeben</translation>
    </message>
    <message>
        <source>%1 was left as it was</source>
        <extracomment>What became of the output file: %1 is its path.</extracomment>
        <translation>%1 blieb unverändert</translation>
    </message>
    <message>
        <source>no file was written</source>
        <extracomment>What became of the output file, after why the conversion ended.</extracomment>
        <translation>es wurde keine Datei geschrieben</translation>
    </message>
    <message>
        <source>Choose a WAV file.</source>
        <translation>Bitte wählen Sie eine WAV-Datei.</translation>
    </message>
    <message>
        <source>Install the package sox.</source>
        <translation>Installieren Sie das Paket sox.</translation>
    </message>
    <message>
        <source>Choose another output file.</source>
        <translation>Bitte wählen Sie eine andere Ausgabedatei.</translation>
    </message>
    <message>
        <source>Choose another name.</source>
        <translation>Bitte wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>%1 is %2, not a sound file</source>
        <extracomment>%1 is the input file&apos;s path, %2 what it is instead: &quot;a folder&quot;, &quot;a named pipe&quot;, &quot;a socket&quot;, &quot;a device&quot;, &quot;a symbolic link that leads round in a circle&quot;.</extracomment>
        <translation>%1 ist %2, keine Tondatei</translation>
    </message>
    <message>
        <source>The input file %1 does not exist</source>
        <extracomment>%1 is the input file&apos;s path.</extracomment>
        <translation>Die Eingabedatei %1 existiert nicht</translation>
    </message>
    <message>
        <source>The input file %1 cannot be opened: %2</source>
        <extracomment>%1 is the input file&apos;s path, %2 the system&apos;s reason.</extracomment>
        <translation>Die Eingabedatei %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>%1 is %2, not a file that can hold a sound</source>
        <extracomment>%1 is the output file&apos;s path, %2 what it is instead: &quot;a folder&quot;, &quot;a named pipe&quot;, &quot;a socket&quot;, &quot;a device&quot;, &quot;a symbolic link that leads round in a circle&quot;.</extracomment>
        <translation>%1 ist %2, keine Datei, die einen Ton aufnehmen kann</translation>
    </message>
    <message>
        <source>%1 is on a drive that is mounted read-only</source>
        <extracomment>%1 is the output file&apos;s path.</extracomment>
        <translation>%1 liegt auf einem Laufwerk, das nur lesbar eingebunden ist</translation>
    </message>
    <message>
        <source>%1 is write-protected</source>
        <extracomment>%1 is the output file&apos;s path.</extracomment>
        <translation>%1 ist schreibgeschützt</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <extracomment>%1 is the output file&apos;s path, %2 the system&apos;s reason.</extracomment>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The folder %1 does not exist</source>
        <extracomment>%1 is the path of the output file&apos;s folder.</extracomment>
        <translation>Der Ordner %1 existiert nicht</translation>
    </message>
    <message>
        <source>Cannot create a file in %1: %2</source>
        <extracomment>%1 is the path of the output file&apos;s folder, %2 the system&apos;s reason.</extracomment>
        <translation>In %1 kann keine Datei angelegt werden: %2</translation>
    </message>
    <message>
        <source>The drive of %1 cannot hold a file of that name (%2)</source>
        <extracomment>%1 is the output file&apos;s path, %2 the system&apos;s reason.</extracomment>
        <translation>Das Laufwerk von %1 kann keine Datei dieses Namens aufnehmen (%2)</translation>
    </message>
    <message>
        <source>The folder %1 was moved or removed during the conversion</source>
        <extracomment>%1 is the path the output file&apos;s folder had.</extracomment>
        <translation>Der Ordner %1 wurde während der Umwandlung verschoben oder gelöscht</translation>
    </message>
    <message>
        <source>SoX&apos;s file is no longer the file created for it</source>
        <translation>Die Datei von SoX ist nicht mehr die, die dafür angelegt wurde</translation>
    </message>
    <message>
        <source>The converted file could not be named %1: %2</source>
        <extracomment>%1 is the output file&apos;s path, %2 the system&apos;s reason.</extracomment>
        <translation>Die umgewandelte Datei konnte nicht in %1 umbenannt werden: %2</translation>
    </message>
    <message>
        <source>%1 was replaced by another file during the conversion</source>
        <extracomment>%1 is the output file&apos;s path.</extracomment>
        <translation>%1 wurde während der Umwandlung durch eine andere Datei ersetzt</translation>
    </message>
    <message>
        <source>The converted file could not be written to %1: %2</source>
        <extracomment>%1 is the output file&apos;s path, %2 the system&apos;s reason.</extracomment>
        <translation>Die umgewandelte Datei konnte nicht nach %1 geschrieben werden: %2</translation>
    </message>
    <message>
        <source>SoX cannot read %1: it is not a WAV file</source>
        <translation>SoX kann %1 nicht lesen: Es ist keine WAV-Datei</translation>
    </message>
    <message>
        <source>SoX cannot read %1: its sound is stored in a coding SoX does not know</source>
        <translation>SoX kann %1 nicht lesen: Der Ton ist in einer Kodierung gespeichert, die SoX nicht kennt</translation>
    </message>
    <message>
        <source>SoX cannot read %1: the file is cut short</source>
        <translation>SoX kann %1 nicht lesen: Die Datei ist abgeschnitten</translation>
    </message>
    <message>
        <source>SoX cannot open %1: %2</source>
        <extracomment>%1 is the input file, %2 the system&apos;s reason, as SoX gives it</extracomment>
        <translation>SoX kann %1 nicht öffnen: %2</translation>
    </message>
    <message>
        <source>SoX failed with exit status %1</source>
        <translation>SoX ist mit dem Exit-Status %1 gescheitert</translation>
    </message>
    <message>
        <source>could not be read back (%1)</source>
        <translation>ließ sich nicht zurücklesen (%1)</translation>
    </message>
    <message>
        <source>is no WAV file</source>
        <translation>ist keine WAV-Datei</translation>
    </message>
    <message>
        <source>does not hold IMA ADPCM samples</source>
        <translation>enthält keine IMA-ADPCM-Abtastwerte</translation>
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
        <source>SoX&apos;s file holds %1 samples where %2 were worked out from the input, so the result could not be checked</source>
        <translation>Die Datei von SoX enthält %1 Abtastwerte, aus der Eingabe berechnet waren %2; das Ergebnis ließ sich daher nicht prüfen</translation>
    </message>
    <message>
        <source>SoX reported success, but the file it wrote %1</source>
        <translation>SoX meldete Erfolg, aber die geschriebene Datei %1</translation>
    </message>
    <message>
        <source>a folder</source>
        <extracomment>The %2 of &quot;%1 is %2, not a sound file&quot;.</extracomment>
        <translation>ein Ordner</translation>
    </message>
    <message>
        <source>a named pipe</source>
        <extracomment>The %2 of &quot;%1 is %2, not a sound file&quot;.</extracomment>
        <translation>eine benannte Pipe</translation>
    </message>
    <message>
        <source>a socket</source>
        <extracomment>The %2 of &quot;%1 is %2, not a sound file&quot;.</extracomment>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>a symbolic link that leads round in a circle</source>
        <extracomment>The %2 of &quot;%1 is %2, not a sound file&quot;.</extracomment>
        <translation>ein symbolischer Link, der im Kreis führt</translation>
    </message>
    <message>
        <source>a device</source>
        <extracomment>The %2 of &quot;%1 is %2, not a sound file&quot;.</extracomment>
        <translation>ein Gerät</translation>
    </message>
    <message>
        <source>The output file %1 holds exactly what the input file %2 holds, and may be the input itself seen through another drive</source>
        <extracomment>%1 is the output file&apos;s path, %2 the input file&apos;s path.</extracomment>
        <translation>Die Ausgabedatei %1 enthält genau das, was die Eingabedatei %2 enthält, und ist womöglich die Eingabedatei selbst, über ein anderes Laufwerk gesehen</translation>
    </message>
    <message>
        <source>the converted file is kept whole in %1, and the next conversion into that folder finishes %2 from it</source>
        <extracomment>What became of the output file: %1 is the path of the converted file kept whole, %2 the output file&apos;s path.</extracomment>
        <translation>die umgewandelte Datei liegt vollständig in %1, und die nächste Umwandlung in diesen Ordner stellt %2 daraus fertig</translation>
    </message>
    <message>
        <source>a power cut could still undo it</source>
        <extracomment>What became of the output file: it was named, but not surely on the disk.</extracomment>
        <translation>ein Stromausfall könnte das noch rückgängig machen</translation>
    </message>
    <message>
        <source>An earlier conversion into %1 was cut short before it changed the file, which still holds its old sound, so that conversion&apos;s file was removed.</source>
        <extracomment>%1 is the output file an earlier, killed conversion was writing.</extracomment>
        <translation>Eine frühere Umwandlung in %1 wurde abgebrochen, bevor sie die Datei veränderte, die noch ihren alten Klang enthält; die Datei jener Umwandlung wurde daher entfernt.</translation>
    </message>
    <message>
        <source>An earlier conversion into %1 was cut short, and the file has since been changed, moved or replaced, so it was left as it is; that conversion&apos;s whole file waits in %2.</source>
        <extracomment>%1 is the output file an earlier, killed conversion was writing, %2 the path of the whole converted file it left.</extracomment>
        <translation>Eine frühere Umwandlung in %1 wurde abgebrochen, und die Datei wurde seither verändert, verschoben oder ersetzt; sie blieb daher, wie sie ist, und die vollständige Datei jener Umwandlung liegt in %2.</translation>
    </message>
    <message>
        <source>An earlier conversion into %1, the input, was cut short; it was not finished, as an input is only ever read, and that conversion&apos;s whole file waits in %2.</source>
        <extracomment>%1 is the file an earlier, killed conversion was writing, chosen as this run&apos;s input; %2 the path of the whole converted file it left.</extracomment>
        <translation>Eine frühere Umwandlung in %1, die Eingabedatei, wurde abgebrochen; sie wurde nicht fertiggestellt, da eine Eingabedatei nur gelesen wird, und die vollständige Datei jener Umwandlung liegt in %2.</translation>
    </message>
    <message>
        <source>Convert again once it has finished.</source>
        <translation>Bitte wandeln Sie erneut um, sobald sie fertig ist.</translation>
    </message>
    <message>
        <source>%1 can only be written in place, and %2, where the converted file would wait meanwhile, is kept in memory only</source>
        <extracomment>%1 is the output file&apos;s path, %2 the path of a folder in memory.</extracomment>
        <translation>%1 kann nur an Ort und Stelle überschrieben werden, und %2, wo die umgewandelte Datei so lange warten würde, liegt nur im Arbeitsspeicher</translation>
    </message>
    <message>
        <source>%1 is being written by another conversion</source>
        <extracomment>%1 is the output file&apos;s path.</extracomment>
        <translation>%1 wird gerade von einer anderen Umwandlung geschrieben</translation>
    </message>
    <message>
        <source>The converted file was named %1, but the drive did not confirm that the change is on the disk: %2</source>
        <extracomment>%1 is the output file&apos;s path, %2 the system&apos;s reason.</extracomment>
        <translation>Die umgewandelte Datei heißt nun %1, aber das Laufwerk hat nicht bestätigt, dass die Änderung auf der Platte ist: %2</translation>
    </message>
    <message>
        <source>The converted file could not be kept in %1 while %2 is rewritten from it: %3</source>
        <extracomment>%1 is the folder the converted file was to wait in, %2 the output file&apos;s path, %3 the system&apos;s reason.</extracomment>
        <translation>Die umgewandelte Datei konnte nicht in %1 aufbewahrt werden, während %2 daraus neu geschrieben wird: %3</translation>
    </message>
    <message>
        <source>under %1 s</source>
        <extracomment>The length of a sound shorter than a tenth of a second: %1 is 0.1.</extracomment>
        <translation>unter %1 s</translation>
    </message>
    <message>
        <source>SoX was not found: there is no executable sox along PATH (%1)</source>
        <extracomment>%1 is the search path, the folders of PATH separated by colons.</extracomment>
        <translation>SoX wurde nicht gefunden: Es gibt kein ausführbares sox im Suchpfad PATH (%1)</translation>
    </message>
    <message>
        <source>SoX was not found: there is no executable sox in %1 or along PATH (%2)</source>
        <extracomment>%1 is the folder the program was started in, %2 the search path, the folders of PATH separated by colons.</extracomment>
        <translation>SoX wurde nicht gefunden: Es gibt kein ausführbares sox in %1 oder im Suchpfad PATH (%2)</translation>
    </message>
    <message>
        <source>The converted file could not be written to %1: SoX&apos;s file is no longer the file created for it</source>
        <extracomment>%1 is the output file&apos;s path.</extracomment>
        <translation>Die umgewandelte Datei konnte nicht nach %1 geschrieben werden: Die Datei von SoX ist nicht mehr die, die dafür angelegt wurde</translation>
    </message>
    <message>
        <source>The converted file could not be written to %1: there is not enough room for the converted file on that drive</source>
        <extracomment>%1 is the output file&apos;s path.</extracomment>
        <translation>Die umgewandelte Datei konnte nicht nach %1 geschrieben werden: Auf diesem Laufwerk ist nicht genug Platz für die umgewandelte Datei</translation>
    </message>
    <message>
        <source>Converted, but the input file ends before its header says, so only the sound it holds was converted.</source>
        <translation>Umgewandelt, aber die Eingabedatei endet früher, als ihr Dateikopf angibt, daher wurde nur der enthaltene Ton umgewandelt.</translation>
    </message>
    <message>
        <source>The input file also ends before its header says, so only the sound it holds was converted.</source>
        <translation>Außerdem endet die Eingabedatei früher, als ihr Dateikopf angibt, daher wurde nur der enthaltene Ton umgewandelt.</translation>
    </message>
    <message numerus="yes">
        <source>Converted, but %Ln of the input&apos;s samples lie beyond full scale, so the sound may be distorted; a quieter input avoids it.</source>
        <extracomment>%Ln is how many of the input&apos;s samples, of all its channels.</extracomment>
        <translation>
            <numerusform>Umgewandelt, aber %Ln Abtastwert der Eingabe liegt über der Vollaussteuerung, daher kann der Ton verzerrt sein; eine leisere Eingabe vermeidet das.</numerusform>
            <numerusform>Umgewandelt, aber %Ln Abtastwerte der Eingabe liegen über der Vollaussteuerung, daher kann der Ton verzerrt sein; eine leisere Eingabe vermeidet das.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Converted, but SoX had to clip %Ln sample(s) to full scale as it mixed the channels into one, so the sound may be distorted; a quieter input avoids it.</source>
        <extracomment>%Ln is how many samples of the one channel, at the input&apos;s rate.</extracomment>
        <translation>
            <numerusform>Umgewandelt, aber SoX musste beim Zusammenmischen der Kanäle %Ln Abtastwert auf Vollaussteuerung begrenzen, daher kann der Ton verzerrt sein; eine leisere Eingabe vermeidet das.</numerusform>
            <numerusform>Umgewandelt, aber SoX musste beim Zusammenmischen der Kanäle %Ln Abtastwerte auf Vollaussteuerung begrenzen, daher kann der Ton verzerrt sein; eine leisere Eingabe vermeidet das.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Converted, but SoX had to clip %Ln sample(s) to full scale, so the sound may be distorted; a quieter input avoids it.</source>
        <extracomment>%Ln is how many samples of the converted file.</extracomment>
        <translation>
            <numerusform>Umgewandelt, aber SoX musste %Ln Abtastwert auf Vollaussteuerung begrenzen, daher kann der Ton verzerrt sein; eine leisere Eingabe vermeidet das.</numerusform>
            <numerusform>Umgewandelt, aber SoX musste %Ln Abtastwerte auf Vollaussteuerung begrenzen, daher kann der Ton verzerrt sein; eine leisere Eingabe vermeidet das.</numerusform>
        </translation>
    </message>
    <message>
        <source>Converted, but SoX had to clip the sound to full scale, so it may be distorted; a quieter input avoids it.</source>
        <translation>Umgewandelt, aber SoX musste den Ton auf Vollaussteuerung begrenzen, daher kann er verzerrt sein; eine leisere Eingabe vermeidet das.</translation>
    </message>
    <message>
        <source>SoX cannot read %1: it is no sound file of a type SoX knows</source>
        <translation>SoX kann %1 nicht lesen: Es ist keine Tondatei einer Art, die SoX kennt</translation>
    </message>
    <message>
        <source>SoX cannot read %1: its header is damaged</source>
        <translation>SoX kann %1 nicht lesen: Ihr Dateikopf ist beschädigt</translation>
    </message>
    <message>
        <source>SoX cannot read %1: SoX knows the coding of its sound, but not in the form it is stored in</source>
        <translation>SoX kann %1 nicht lesen: SoX kennt die Kodierung des Tons, aber nicht in der Form, in der er gespeichert ist</translation>
    </message>
    <message>
        <source>SoX could not convert %1</source>
        <translation>SoX konnte %1 nicht umwandeln</translation>
    </message>
    <message>
        <source>SoX said: “%1”.</source>
        <extracomment>%1 is SoX&apos;s own message, in English</extracomment>
        <translation>SoX meldete: „%1“.</translation>
    </message>
    <message>
        <source>SoX&apos;s file holds %1 samples where SoX announced %2, so the result could not be checked</source>
        <translation>Die Datei von SoX enthält %1 Abtastwerte, angekündigt hatte SoX %2; das Ergebnis ließ sich daher nicht prüfen</translation>
    </message>
    <message>
        <source>SoX cannot read %1: it is no sound file of the type its name says</source>
        <translation>SoX kann %1 nicht lesen: Es ist keine Tondatei der Art, die ihr Name angibt</translation>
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
    <name>TForm1</name>
    <message>
        <source>%1: empty</source>
        <extracomment>Told to a screen reader when a path field is emptied. %1 is the field&apos;s label (&quot;Input&quot;, &quot;Output&quot;).</extracomment>
        <translation>%1: leer</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>Told to a screen reader when a file is chosen. %1 is the field&apos;s label (&quot;Input&quot;, &quot;Output&quot;), %2 the file&apos;s path.</extracomment>
        <translation>%1: %2</translation>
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
    <name>Wavoria</name>
    <message>
        <source>Wavoria needs a graphical desktop: no display was found</source>
        <translation>Wavoria braucht eine grafische Arbeitsumgebung: es wurde kein Bildschirm gefunden</translation>
    </message>
</context>
</TS>
