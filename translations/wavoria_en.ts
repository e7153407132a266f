<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ConsoleLines</name>
    <message numerus="yes">
        <source>[%n line(s) of SoX&apos;s output left out]</source>
        <extracomment>A line of the console, in place of the lines of SoX&apos;s output it does not keep. %n is how many.</extracomment>
        <translation>
            <numerusform>[%n line of SoX&apos;s output left out]</numerusform>
            <numerusform>[%n lines of SoX&apos;s output left out]</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Ending</name>
    <message numerus="yes">
        <source>has %n channel(s), not one</source>
        <translation>
            <numerusform>has %n channel, not one</numerusform>
            <numerusform>has %n channels, not one</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Converted, but %Ln of the input&apos;s samples lie beyond full scale, so the sound may be distorted; a quieter input avoids it.</source>
        <extracomment>%Ln is how many of the input&apos;s samples, of all its channels.</extracomment>
        <translation>
            <numerusform>Converted, but %Ln of the input&apos;s samples lies beyond full scale, so the sound may be distorted; a quieter input avoids it.</numerusform>
            <numerusform>Converted, but %Ln of the input&apos;s samples lie beyond full scale, so the sound may be distorted; a quieter input avoids it.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Converted, but SoX had to clip %Ln sample(s) to full scale as it mixed the channels into one, so the sound may be distorted; a quieter input avoids it.</source>
        <extracomment>%Ln is how many samples of the one channel, at the input&apos;s rate.</extracomment>
        <translation>
            <numerusform>Converted, but SoX had to clip %Ln sample to full scale as it mixed the channels into one, so the sound may be distorted; a quieter input avoids it.</numerusform>
            <numerusform>Converted, but SoX had to clip %Ln samples to full scale as it mixed the channels into one, so the sound may be distorted; a quieter input avoids it.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Converted, but SoX had to clip %Ln sample(s) to full scale, so the sound may be distorted; a quieter input avoids it.</source>
        <extracomment>%Ln is how many samples of the converted file.</extracomment>
        <translation>
            <numerusform>Converted, but SoX had to clip %Ln sample to full scale, so the sound may be distorted; a quieter input avoids it.</numerusform>
            <numerusform>Converted, but SoX had to clip %Ln samples to full scale, so the sound may be distorted; a quieter input avoids it.</numerusform>
        </translation>
    </message>
</context>
</TS>
