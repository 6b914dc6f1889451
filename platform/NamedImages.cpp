// Named images: theme icon first, bundled SVG otherwise.
#include "NamedImages.h"

#include <QHash>

static void initPlatformResources() {
    Q_INIT_RESOURCE(icons);
}

namespace platform {

QIcon imageNamed(const QString &name) {
    // The comma expression registers the bundled icon resources once, on the first call, so the
    // ":/images" paths below resolve.
    static const bool initialised = (initPlatformResources(), true);
    Q_UNUSED(initialised);
    static const QHash<QString, QString> themeNames = {
        {kLoadIcon, QStringLiteral("view-refresh")},
        {kSaveIcon, QStringLiteral("document-save")},
    };
    const QIcon bundled(QStringLiteral(":/images/%1.svg").arg(name));
    const auto theme = themeNames.value(name);
    // For example, kSaveIcon asks the theme for "document-save" and falls back to
    // ":/images/saveicon.svg"; names without a theme entry get only the bundled file.
    if (!theme.isEmpty())
        return QIcon::fromTheme(theme, bundled);
    return bundled;
}

} // namespace platform
