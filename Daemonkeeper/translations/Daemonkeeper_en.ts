<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The English plural forms of Daemonkeeper's counted texts; every other text shows its source
     text. Made with lupdate -pluralonly; keep each counted text here. -->
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Daemonkeeper</name>
    <message numerus="yes">
        <source>%n line(s) of domains.conf are not domains and will not be kept when you save</source>
        <translation>
            <numerusform>%n line of domains.conf is not a domain and will not be kept when you save</numerusform>
            <numerusform>%n lines of domains.conf are not domains and will not be kept when you save</numerusform>
        </translation>
    </message>
</context>
</TS>
