// The application's one text button, painted by the kit: four kinds, a
// compact size, full width, an optional icon, a busy spinner and colours for
// dark surfaces. It carries its own 5-px focus ring margin, press scale and
// hover colours; keyboard activation fires on key-down, never on repeats.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>

#include "widgets/focus_ring.h"

class AppAnimation;
class AppFx;

enum class AppButtonKind { primary, accent, soft, ghost };
QString toString(AppButtonKind k);

class AppButton : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString label;
    std::function<void()> onPressed;  // none: disabled
    AppButtonKind kind = AppButtonKind::primary;
    bool compact = false;
    bool expand = false;
    char16_t icon = 0;  // an AppIcons code point, 0 for none
    bool busy = false;
    bool onDark = false;
  };

  explicit AppButton(Options options, QWidget* parent = nullptr);
  AppButton(const QString& label, std::function<void()> onPressed,
            AppButtonKind kind = AppButtonKind::primary, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setOnPressed(std::function<void()> onPressed);
  void setKind(AppButtonKind kind);
  void setCompact(bool compact);
  void setExpand(bool expand);
  void setIcon(char16_t icon);
  void setBusy(bool busy);
  void setOnDark(bool onDark);
  const Options& options() const { return options_; }

  bool isDisabled() const { return !options_.onPressed || options_.busy; }
  bool hovered() const { return hovered_; }
  bool iconShown() const;
  double pressScale() const;
  // The body's current colours (mid-animation values while they change).
  QColor background() const;
  QColor foreground() const;
  const FocusRingPainter& focusRing() const { return ring_; }
  // Body metrics of the current size.
  double bodyHeight() const { return options_.compact ? 38 : 44; }
  double radius() const { return options_.compact ? 10 : 12; }
  double sidePadding() const { return options_.compact ? 14 : 22; }
  double labelWidth() const;
  // The label as it is painted at the current width: whole, or cut with an
  // ellipsis where it does not fit beside the spinner or the icon.
  QString shownLabel() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void activated();

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  struct Look {
    QColor bg, fg, shadow;
  };
  Look targetLook() const;
  void restyle(bool animate = true);
  void activate();
  void setPressed(bool pressed);
  void applyShadow();
  QFont labelFont() const;
  double leadWidth() const;  // the spinner or the icon with its gap, or 0
  struct Shown {
    QString text;
    double width;
  };
  Shown shown(const QFont& font) const;
  bool reduceMotion() const;

  Options options_;
  bool hovered_ = false;
  bool pressed_ = false;
  Look from_, to_;
  AppAnimation* look_;
  AppAnimation* scale_;
  AppAnimation* spin_;
  AppFx* fx_;
  FocusRingPainter ring_;
  // What the parent was last told of this button's size.
  QSize announcedHint_;
  QSizePolicy announcedPolicy_;
};
