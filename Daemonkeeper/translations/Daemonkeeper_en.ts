<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The English plural forms of Daemonkeeper's counted texts; every other text shows its source
     text. Made with lupdate -pluralonly; keep each counted text here. -->
<TS version="2.1" language="en" sourcelanguage="en">
</TS>
