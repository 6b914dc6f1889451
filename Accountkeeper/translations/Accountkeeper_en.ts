<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The English plural forms of Accountkeeper's counted texts; every other text shows its source
     text. Made with lupdate -pluralonly; keep each counted text here. -->
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Accountkeeper</name>
    <message numerus="yes">
        <source>%n line(s) of users.conf are not accounts and will not be kept when you save</source>
        <translation>
            <numerusform>%n line of users.conf is not an account and will not be kept when you save</numerusform>
            <numerusform>%n lines of users.conf are not accounts and will not be kept when you save</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n line(s) of aliases.conf are not aliases and will not be kept when you save</source>
        <translation>
            <numerusform>%n line of aliases.conf is not an alias and will not be kept when you save</numerusform>
            <numerusform>%n lines of aliases.conf are not aliases and will not be kept when you save</numerusform>
        </translation>
    </message>
</context>
</TS>
