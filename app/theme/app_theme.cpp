/*
 * Builds the light and exam themes and the text styles they carry. A style is a plain value: the
 * adjusting methods return a changed copy, so calls chain and a theme's own style stays as it was.
 * Both themes pass their main text colour through textTheme, which fixes sizes and weights once,
 * so the themes differ in colour but not in type.
 */
#include "theme/app_theme.h"

#include "theme/app_colors.h"

AppTextStyle AppTextStyle::ui() const {
  AppTextStyle s = *this;
  s.family = AppFamily::manrope;
  return s;
}

AppTextStyle AppTextStyle::display() const {
  AppTextStyle s = *this;
  s.family = AppFamily::sora;
  return s;
}

AppTextStyle AppTextStyle::withTabular() const {
  AppTextStyle s = *this;
  s.tabular = true;
  return s;
}

AppTextStyle AppTextStyle::withSize(double v) const {
  AppTextStyle s = *this;
  s.size = v;
  return s;
}

AppTextStyle AppTextStyle::withWeight(int w) const {
  AppTextStyle s = *this;
  s.weight = w;
  return s;
}

AppTextStyle AppTextStyle::withColor(QColor c) const {
  AppTextStyle s = *this;
  s.color = c;
  return s;
}

// Passing nullopt removes the line height instead of keeping the old one.
AppTextStyle AppTextStyle::withLineHeight(std::optional<double> h) const {
  AppTextStyle s = *this;
  s.lineHeight = h;
  return s;
}

namespace {

AppTextStyle style(AppFamily f, double size, int weight, std::optional<double> height,
                   double spacing, QColor color) {
  AppTextStyle s;
  s.family = f;
  s.size = size;
  s.weight = weight;
  s.lineHeight = height;
  s.letterSpacing = spacing;
  s.color = color;
  return s;
}

}  // namespace

// The given colour goes to the five styles from displayLarge to bodyLarge; the last two choose
// their own.
AppTextTheme AppTheme::textTheme(QColor c) {
  AppTextTheme t;
  // Tabular figures share one width, so a changing number set in this style doesn't shift
  // sideways.
  t.displayLarge = style(AppFamily::sora, 32, 800, 1.1, 0, c).withTabular();
  t.headlineLarge = style(AppFamily::sora, 24, 800, 1.15, -0.3, c);
  t.headlineMedium = style(AppFamily::sora, 21, 800, 1.2, 0, c);
  t.titleMedium = style(AppFamily::sora, 16, 700, 1.25, 0, c);
  t.bodyLarge = style(AppFamily::manrope, 15, 500, 1.65, 0, c);
  // Secondary text and small labels keep their colours in both themes.
  t.bodyMedium = style(AppFamily::manrope, 13.5, 600, 1.5, 0, QColor::fromRgba(AppColors::mutedText));
  // With nullopt no line height is set for this style, unlike the six above.
  t.labelSmall = style(AppFamily::manrope, 11, 800, std::nullopt, 0.6,
                       QColor::fromRgba(AppColors::faintText));
  return t;
}

namespace {

AppTheme makeLight() {
  using namespace AppColors;
  AppTheme t;
  t.dark = false;
  t.primary = QColor::fromRgba(brand);
  t.onPrimary = QColor::fromRgba(white);
  t.primaryContainer = QColor::fromRgba(brandTint);
  t.onPrimaryContainer = QColor::fromRgba(brandDark);
  t.secondary = QColor::fromRgba(accent);
  t.onSecondary = QColor::fromRgba(white);
  t.error = QColor::fromRgba(danger);
  t.onError = QColor::fromRgba(white);
  t.surface = QColor::fromRgba(white);
  t.onSurface = QColor::fromRgba(ink);
  t.outline = QColor::fromRgba(line);
  t.background = QColor::fromRgba(white);
  t.onBackground = QColor::fromRgba(0xFF000000);
  t.page = QColor::fromRgba(AppColors::page);
  t.divider = QColor::fromRgba(line);
  // QColor::fromRgba reads the top byte as alpha: 0x66 is 102 of 255, so this colour is 40%
  // opaque.
  t.focus = QColor::fromRgba(0x665B0EC7);
  t.text = AppTheme::textTheme(QColor::fromRgba(ink));
  return t;
}

// Sets the same fields as makeLight. A colour added to AppTheme needs a value in both, or it stays
// an invalid QColor in one theme.
AppTheme makeExam() {
  using namespace AppColors;
  AppTheme t;
  t.dark = true;
  t.primary = QColor::fromRgba(darkBrand);
  t.onPrimary = QColor::fromRgba(darkText);
  t.primaryContainer = QColor::fromRgba(darkLine);
  t.onPrimaryContainer = QColor::fromRgba(darkText);
  t.secondary = QColor::fromRgba(accent);
  // Black on the accent and error colours here, where the light theme uses white.
  t.onSecondary = QColor::fromRgba(0xFF000000);
  t.error = QColor::fromRgba(danger);
  t.onError = QColor::fromRgba(0xFF000000);
  t.surface = QColor::fromRgba(darkSurface);
  t.onSurface = QColor::fromRgba(darkText);
  t.outline = QColor::fromRgba(darkLine);
  t.background = QColor::fromRgba(0xFF121212);
  t.onBackground = QColor::fromRgba(white);
  t.page = QColor::fromRgba(darkPage);
  t.divider = QColor::fromRgba(darkLine);
  t.focus = QColor::fromRgba(0x8CC9A8F5);
  t.text = AppTheme::textTheme(QColor::fromRgba(darkText));
  return t;
}

}  // namespace

// Built once: every context lookup (so every paint) starts from a theme.
AppTheme AppTheme::light() {
  // A function-local static is built on the first call, and that initialisation is thread-safe.
  // Callers get a copy, so changing it can't alter the shared theme.
  static const AppTheme t = makeLight();
  return t;
}

AppTheme AppTheme::exam() {
  static const AppTheme t = makeExam();
  return t;
}
