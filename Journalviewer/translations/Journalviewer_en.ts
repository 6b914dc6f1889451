<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The English plural forms of Journalviewer's counted texts; every other text shows its
     source text. Made with lupdate -pluralonly; keep each counted text here. -->
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>journalviewer::MainController</name>
    <message numerus="yes">
        <source>%n error(s)</source>
        <translation>
            <numerusform>%n error</numerusform>
            <numerusform>%n errors</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n rotated log(s) missing or unreadable</source>
        <translation>
            <numerusform>%n rotated log missing or unreadable</numerusform>
            <numerusform>%n rotated logs missing or unreadable</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n warning(s)</source>
        <translation>
            <numerusform>%n warning</numerusform>
            <numerusform>%n warnings</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n line(s) not in the log format</source>
        <translation>
            <numerusform>%n line not in the log format</numerusform>
            <numerusform>%n lines not in the log format</numerusform>
        </translation>
    </message>
</context>
</TS>
