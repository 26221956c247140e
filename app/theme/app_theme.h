// Themes and text styles. One light theme for the application and one dark
// theme for the exam station; text styles are values that components copy
// and adjust, then turn into a QFont through AppFonts.
#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>

enum class AppFamily { manrope, sora };

// A fixed pair of colours: background, then foreground.
struct AppColorPair {
  QColor background;
  QColor foreground;
};

struct AppTextStyle {
  AppFamily family = AppFamily::manrope;
  double size = 14;                  // logical pixels, kept fractional
  std::optional<int> weight;         // 100..900; unset reads as 400 for the face
  std::optional<double> lineHeight;  // multiple of the size
  double letterSpacing = 0;          // logical pixels
  std::optional<QColor> color;       // unset: the surface's default text colour
  bool tabular = false;              // tabular figures ("tnum")

  // The face weight used to pick the font (the weight, or 400 when unset).
  int axisWeight() const { return weight.value_or(400); }

  AppTextStyle ui() const;       // Manrope, weight kept
  AppTextStyle display() const;  // Sora, weight kept
  AppTextStyle withTabular() const;
  AppTextStyle withSize(double s) const;
  AppTextStyle withWeight(int w) const;
  AppTextStyle withColor(QColor c) const;
  AppTextStyle withLineHeight(std::optional<double> h) const;
};

struct AppTextTheme {
  AppTextStyle displayLarge;
  AppTextStyle headlineLarge;
  AppTextStyle headlineMedium;
  AppTextStyle titleMedium;
  AppTextStyle bodyLarge;
  AppTextStyle bodyMedium;
  AppTextStyle labelSmall;
};

struct AppTheme {
  bool dark = false;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, error, onError;
  QColor surface, onSurface, outline, background, onBackground;
  QColor page;     // scaffold background
  QColor divider;
  QColor focus;    // focus colour of the theme
  AppTextTheme text;

  static AppTheme light();
  static AppTheme exam();
  static AppTextTheme textTheme(QColor color);
};
