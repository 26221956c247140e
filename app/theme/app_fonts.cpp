#include "theme/app_fonts.h"

#include <QtCore/QDirIterator>
#include <QtCore/QLoggingCategory>
#include <QtCore/QResource>
#include <QtCore/QSet>
#include <QtGui/QFontDatabase>

#include <mutex>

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

namespace {

// Registers one face of the resources unless it already is. Faces are taken
// when a style first asks for them: registering all of them cost the start
// a parse of every file, and most pages use a few.
void ensureFace(const QString& path) {
  static std::mutex lock;
  static QSet<QString> registered;
  const std::lock_guard<std::mutex> hold(lock);
  if (registered.contains(path)) return;
  registered.insert(path);
  if (addBundled(path) < 0) qCDebug(lcKit) << "font not loaded" << path;
}

QString facePath(AppFamily family, bool tabular, const QString& style) {
  QString path = family == AppFamily::sora ? QStringLiteral(":/fonts/sora") : QStringLiteral(":/fonts/manrope");
  if (tabular) path += QStringLiteral("-tabular");
  path += QLatin1Char('-') + style.toLower();
  path += family == AppFamily::sora ? QStringLiteral(".otf") : QStringLiteral(".ttf");
  return path;
}

}  // namespace

void ensureLoaded() {
  QDirIterator it(QStringLiteral(":/fonts"));
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(QLatin1String("icons.ttf"))) continue;  // AppIcons loads it
    ensureFace(path);
  }
}

void registerStartFaces() {
  struct Face {
    AppFamily family;
    bool tabular;
    const char* style;
  };
  // What the login page and the landing pages ask for before their first frame.
  static constexpr Face faces[] = {
      {AppFamily::manrope, false, "Medium"},    {AppFamily::manrope, false, "SemiBold"},
      {AppFamily::manrope, false, "Bold"},      {AppFamily::manrope, false, "ExtraBold"},
      {AppFamily::manrope, true, "Medium"},     {AppFamily::manrope, true, "Bold"},
      {AppFamily::manrope, true, "ExtraBold"},  {AppFamily::sora, false, "Bold"},
      {AppFamily::sora, false, "ExtraBold"},    {AppFamily::sora, true, "Bold"},
      {AppFamily::sora, true, "ExtraBold"},
  };
  for (const Face& f : faces) ensureFace(facePath(f.family, f.tabular, QLatin1String(f.style)));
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
  const QString face = styleNameFor(style.axisWeight());
  ensureFace(facePath(style.family, style.tabular, face));
  QFont f(familyName(style.family, style.tabular));
  f.setStyleName(face);
  // Logical pixels to points at the 96-dpi logical reference, kept fractional.
  f.setPointSizeF(style.size * textScale * 72.0 / 96.0);
  if (style.letterSpacing != 0)
    f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing * textScale);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

}  // namespace AppFonts
