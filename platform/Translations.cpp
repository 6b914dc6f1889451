// Loads a program's translations from its resources (":/i18n/<program>_<language>.qm").
#include "Translations.h"

#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <QVariant>

namespace platform {

void installTranslations(const QString &program) {
    // Once per application object: --help runs on one of its own before the program's.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    const char *property = "tarnwickTranslations";
    QStringList installed = app->property(property).toStringList();
    if (installed.contains(program))
        return;
    installed.append(program);
    app->setProperty(property, installed);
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
