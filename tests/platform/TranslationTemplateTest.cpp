// The translation templates the build makes: one per program, holding the programs' texts
// as their source texts (counted ones as plural forms), and every counted text given its
// English forms, so the English program shows "1 error" and "2 errors".
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

namespace {

struct Message {
    QString context;
    QString source;
    bool numerus = false;
    QStringList forms; // the translation's plural forms
};

std::vector<Message> readTs(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    std::vector<Message> messages;
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"name")
            context = xml.readElementText();
        else if (xml.name() == u"message")
            messages.push_back(
                {context, {}, xml.attributes().value(QStringLiteral("numerus")) == u"yes", {}});
        else if (xml.name() == u"source" && !messages.empty())
            messages.back().source = xml.readElementText();
        else if (xml.name() == u"numerusform" && !messages.empty())
            messages.back().forms.append(xml.readElementText());
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

const Message *find(const std::vector<Message> &messages, const QString &source) {
    for (const auto &m : messages)
        if (m.source == source)
            return &m;
    return nullptr;
}

TEST(TranslationTemplate, JournalviewerHoldsItsTexts) {
    const auto messages = readTs(QStringLiteral(TARNWICK_TRANSLATIONS_DIR "/Journalviewer.ts"));
    // Constants, the count text, the layout, the shared toolbar and alerts.
    for (const char *source :
         {"Reading log data", "Could not read the log file for Tarnwick", "Search Log",
          "%1 out of %2 entries shown", "Log entries", "Customize Toolbar…", "Ok"})
        EXPECT_NE(find(messages, QString::fromUtf8(source)), nullptr) << source;
    const Message *errors = find(messages, QStringLiteral("%n error(s)"));
    ASSERT_NE(errors, nullptr);
    EXPECT_TRUE(errors->numerus);
    // The documented count text is one text, not a plural form.
    EXPECT_FALSE(find(messages, QStringLiteral("%1 out of %2 entries shown"))->numerus);
    // Names that are not shown as text stay out.
    EXPECT_EQ(find(messages, QStringLiteral("Journalviewer")), nullptr);
}

// Every counted text of a program has its English singular and plural.
TEST(TranslationTemplate, EveryCountedTextHasItsEnglishForms) {
    for (const char *program : {"Journalviewer", "Accountkeeper", "Daemonkeeper"}) {
        const QString name = QString::fromUtf8(program);
        const auto templ =
            readTs(QStringLiteral(TARNWICK_TRANSLATIONS_DIR "/") + name + QStringLiteral(".ts"));
        EXPECT_FALSE(templ.empty()) << program;
        const auto english =
            readTs(QStringLiteral(TARNWICK_SOURCE_DIR "/") + name +
                   QStringLiteral("/translations/") + name + QStringLiteral("_en.ts"));
        for (const auto &m : templ) {
            if (!m.numerus)
                continue;
            const Message *forms = find(english, m.source);
            ASSERT_NE(forms, nullptr) << program << ": " << m.source.toStdString();
            EXPECT_EQ(forms->context, m.context) << m.source.toStdString();
            ASSERT_EQ(forms->forms.size(), 2) << m.source.toStdString();
            for (const QString &form : forms->forms)
                EXPECT_TRUE(form.contains(QStringLiteral("%n"))) << form.toStdString();
        }
    }
}

} // namespace
