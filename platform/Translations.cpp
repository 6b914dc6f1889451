// Loads a program's translations from its resources (":/i18n/<program>_<language>.qm").
#include "Translations.h"

#include <QLocale>
#include <QSet>
#include <QTranslator>

namespace platform {

void installTranslations(const QString &program) {
    static QSet<QString> installed;
    if (!QCoreApplication::instance() || installed.contains(program))
        return;
    installed.insert(program);
    const QString folder = QStringLiteral(":/i18n");
    // The source texts are English; the English file holds only their plural forms.
    auto *english = new QTranslator(QCoreApplication::instance());
    if (english->load(program + QStringLiteral("_en"), folder))
        QCoreApplication::installTranslator(english);
    else
        delete english;
    auto *local = new QTranslator(QCoreApplication::instance());
    if (local->load(QLocale(), program, QStringLiteral("_"), folder) &&
        !local->filePath().endsWith(QStringLiteral("_en.qm")))
        QCoreApplication::installTranslator(local);
    else
        delete local;
}

} // namespace platform
