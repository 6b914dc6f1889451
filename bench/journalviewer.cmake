# journalviewer-bench and the log generator.
