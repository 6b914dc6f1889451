// Translated texts: constants whose source text is the English text shown when no
// translation applies, and the loading of a program's translations.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace platform {

// A text kept as a named constant and translated each time it is shown. Mark its source
// with QT_TRANSLATE_NOOP(context, "text") using the context's name, so lupdate finds it:
//     inline constexpr TranslatedText<Texts> kTitle{QT_TRANSLATE_NOOP("Texts", "Title")};
// where Texts is a type with `static constexpr char kName[] = "Texts";`.
template <typename Context> struct TranslatedText {
    const char *source;
    QString text() const { return QCoreApplication::translate(Context::kName, source); }
    operator QString() const { return text(); } // NOLINT: used wherever a QString is
    // A counted text ("%n ..."), in the plural form for `n`.
    QString counted(int n) const {
        return QCoreApplication::translate(Context::kName, source, nullptr, n);
    }
};

template <typename Context>
bool operator==(const QString &shown, const TranslatedText<Context> &text) {
    return shown == text.text();
}

// Installs the program's translations once per application: the English plural forms
// built into the program, then the user's language where the program has it.
void installTranslations(const QString &program);

} // namespace platform
