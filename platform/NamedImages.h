// Named images of the programs ("loadicon", "saveicon"): the desktop theme's icon where
// the theme has one, else the kit's own SVG.
#pragma once

#include <QIcon>
#include <QString>

namespace platform {

inline const QString kLoadIcon = QStringLiteral("loadicon");
inline const QString kSaveIcon = QStringLiteral("saveicon");

QIcon imageNamed(const QString &name);

} // namespace platform
