#include "theme/app_fonts.h"

#include <QtCore/QDirIterator>
#include <QtCore/QLoggingCategory>
#include <QtCore/QResource>
#include <QtGui/QFontDatabase>

Q_LOGGING_CATEGORY(lcKit, "zarvek.kit", QtDebugMsg)

namespace AppFonts {

int addBundled(const QString& path) {
  // An uncompressed resource is used in place; another is read out.
  const QResource resource(path);
  if (!resource.isValid()) return -1;
  const QByteArray data =
      resource.compressionAlgorithm() == QResource::NoCompression
          ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size()))
          : resource.uncompressedData();
  return QFontDatabase::addApplicationFontFromData(data);
}

void ensureLoaded() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  QDirIterator it(QStringLiteral(":/fonts"));
  int count = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(QLatin1String("icons.ttf"))) continue;  // AppIcons loads it
    if (addBundled(path) >= 0)
      ++count;
    else
      qCDebug(lcKit) << "font not loaded" << path;
  }
  qCDebug(lcKit) << "fonts loaded:" << count;
}

QString styleNameFor(int weight) {
  // Faces that ship: Light, Regular, Medium, SemiBold, Bold, ExtraBold.
  if (weight < 350) return QStringLiteral("Light");
  if (weight < 450) return QStringLiteral("Regular");
  if (weight < 550) return QStringLiteral("Medium");
  if (weight < 650) return QStringLiteral("SemiBold");
  if (weight < 750) return QStringLiteral("Bold");
  return QStringLiteral("ExtraBold");
}

QString familyName(AppFamily family, bool tabular) {
  QString name = family == AppFamily::sora ? QStringLiteral("Sora") : QStringLiteral("Manrope");
  if (tabular) name += QStringLiteral(" Tabular");
  return name;
}

QFont font(const AppTextStyle& style, double textScale) {
  ensureLoaded();
  QFont f(familyName(style.family, style.tabular));
  f.setStyleName(styleNameFor(style.axisWeight()));
  // Logical pixels to points at the 96-dpi logical reference, kept fractional.
  f.setPointSizeF(style.size * textScale * 72.0 / 96.0);
  if (style.letterSpacing != 0)
    f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing * textScale);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

}  // namespace AppFonts
