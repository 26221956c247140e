/*
 * Loads the icon font once, on the first call of family(), and builds fonts of that family at a
 * given pixel size.
 */
#include "theme/app_icons.h"

#include <QtCore/QStringList>
#include <QtGui/QFontDatabase>

#include "theme/app_fonts.h"

namespace AppIcons {

QString family() {
  static const QString name = [] {
    const int id = AppFonts::addBundled(QStringLiteral(":/fonts/icons.ttf"));
    // A failed load gives id -1 and so an empty list, which selects the fallback name.
    const QStringList fams = QFontDatabase::applicationFontFamilies(id);
    return fams.isEmpty() ? QStringLiteral("Material Icons") : fams.first();
  }();
  return name;
}

QFont font(double pixelSize) {
  QFont f(family());
  // Pixels to points at 96 dpi: 24 becomes 18.
  f.setPointSizeF(pixelSize * 72.0 / 96.0);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

}  // namespace AppIcons
