// The one context lookup of the kit. A widget asks AppContext::of(this) and
// gets, from the nearest AppScope up its widget tree (nearest value wins per
// field), the theme, text scale, window size and class, dark-or-light surface,
// keyboard inset and the reduce-motion flag. A change on a scope reaches every
// widget below it as an AppContextEvent.
#pragma once

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>

#include <optional>

#include "theme/app_theme.h"
#include "theme/window_class.h"

class QWidget;

struct AppContextData {
  AppTheme theme = AppTheme::light();
  double textScale = 1.0;
  QSizeF windowSize;          // logical size of the window (width may be NaN)
  double keyboardInset = 0;   // height of an on-screen keyboard
  bool onDark = false;        // the surface under the widget is dark
  bool reduceMotion = false;  // the desktop asks for no animations

  double windowWidth() const { return windowSize.width(); }
  AppWindowClass windowClass() const { return windowClassFor(windowSize.width()); }
  bool isCompact() const { return windowClass() == AppWindowClass::compact; }
};

// Overrides attached to one widget; everything below it sees them.
class AppScope : public QObject {
  Q_OBJECT
 public:
  // The scope of `host`, created on first use (owned by the host).
  static AppScope* of(QWidget* host);
  static AppScope* find(const QWidget* host);
  ~AppScope() override;

  void setTheme(const AppTheme& theme);
  void setTextScale(double scale);  // clamped to 0.85..2.0
  void setWindowSize(QSizeF size);  // overrides the measured window size
  void setKeyboardInset(double inset);
  void setOnDark(bool dark);
  void setReduceMotion(bool reduce);
  void clearReduceMotion();

  const std::optional<AppTheme>& theme() const { return theme_; }
  const std::optional<double>& textScale() const { return textScale_; }
  const std::optional<QSizeF>& windowSize() const { return windowSize_; }
  const std::optional<double>& keyboardInset() const { return keyboardInset_; }
  const std::optional<bool>& onDark() const { return onDark_; }
  const std::optional<bool>& reduceMotion() const { return reduceMotion_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit AppScope(QWidget* host);
  void changed();

  QWidget* host_;
  std::optional<AppTheme> theme_;
  std::optional<double> textScale_;
  std::optional<QSizeF> windowSize_;
  std::optional<double> keyboardInset_;
  std::optional<bool> onDark_;
  std::optional<bool> reduceMotion_;
};

namespace AppContext {

AppContextData of(const QWidget* widget);
// of(widget).textScale without the rest: text asks for it on every measure.
double textScaleOf(const QWidget* widget);
// Sends an AppContextEvent to `root` and every widget below it.
void notifyTree(QWidget* root);
// The event type components receive when their context changed.
QEvent::Type eventType();
// The process-wide default of the reduce-motion flag (from the desktop).
bool platformReduceMotion();

}  // namespace AppContext
