// Page states: what a card shows instead of its data. StateView is the empty
// and the failed-load view ("Ma'lumot olinmadi" with "Qayta urinish");
// Skeleton is the shimmering placeholder shape, and SkeletonParagraph,
// SkeletonIdentity and SkeletonCard are ready-made arrangements of it.
#pragma once

#include <QtGui/QLinearGradient>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

#include "theme/app_theme.h"

class AppAnimation;
class AppButton;
class AppText;
class FadeUp;
class QScrollArea;

enum class StateTone { neutral, brand, accent, danger };
// Tile background and foreground of a tone.
AppColorPair stateTonePair(StateTone tone);

// The centred empty or error view: a two-step tile with the icon, the title,
// an optional message and an optional primary button. The column is at most
// 460 wide, 22 px from every edge, and scrolls when the space is too low.
class StateView : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    char16_t icon = 0;  // an AppIcons code point
    QString title = {};
    std::optional<QString> message = std::nullopt;
    StateTone tone = StateTone::neutral;
    std::optional<QString> actionLabel = std::nullopt;
    std::function<void()> onAction = {};  // a button only with both label and action
    bool onDark = false;
  };
  explicit StateView(Options options, QWidget* parent = nullptr);

  // "Ma'lumot olinmadi", the message, danger tone, "Qayta urinish" -> retry.
  static StateView* error(const QString& message, std::function<void()> retry, bool onDark = false,
                          QWidget* parent = nullptr);
  // A neutral view without a message; a button only when both are given.
  static StateView* empty(char16_t icon, const QString& title, std::optional<QString> actionLabel = std::nullopt,
                          std::function<void()> onAction = {}, bool onDark = false, QWidget* parent = nullptr);

  const Options& options() const { return options_; }
  AppButton* button() const { return button_; }    // nullptr without one
  AppText* message() const { return message_; }    // nullptr without one
  QWidget* column() const { return column_; }      // the width-limited column
  QWidget* tile() const { return tile_; }          // the 88 x 88 outer tile
  FadeUp* entrance() const { return fade_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  Options options_;
  QScrollArea* scroll_;
  QWidget* frame_;
  QWidget* column_;
  QWidget* tile_;
  AppText* message_ = nullptr;
  AppButton* button_ = nullptr;
  FadeUp* fade_;
};

// A shimmering placeholder: a rounded bar or a circle. Without a width it is
// as wide as it is laid out; widthFactor draws only that share of it, from
// the left. The shimmer sweeps every 1400 ms and stops with reduced motion.
class Skeleton : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    bool circle = false;
    std::optional<double> width = std::nullopt;
    double height = 12;
    double radius = 10;
    bool onDark = false;
    std::optional<double> widthFactor = std::nullopt;  // 0..1 of the laid-out width
  };
  explicit Skeleton(Options options, QWidget* parent = nullptr);

  const Options& options() const { return options_; }
  // The sweep position t, 0..1.
  double phase() const;
  bool animating() const;
  // The shape inside the widget.
  QRectF shape() const;
  static QColor baseColor(bool onDark);
  static QColor highlightColor(bool onDark);
  // The shimmer over `shape` at t: from left - (1 - t)·w to left + t·w, base,
  // highlight, base at 0.35, 0.5, 0.65, padded beyond.
  static QLinearGradient shimmer(const QRectF& shape, double t, bool onDark);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  bool event(QEvent* e) override;

 private:
  void follow();  // starts or stops the sweep for the current context

  Options options_;
  AppAnimation* sweep_;
};

// `lines` bars 12 high, 10 apart; the last is 55 % wide.
class SkeletonParagraph : public QWidget {
  Q_OBJECT
 public:
  explicit SkeletonParagraph(int lines, bool onDark = false, double barHeight = 12, QWidget* parent = nullptr);
  int lines() const { return lines_; }

 private:
  int lines_;
};

// A 30-px circle beside two bars: the identity block while a profile loads.
class SkeletonIdentity : public QWidget {
  Q_OBJECT
 public:
  explicit SkeletonIdentity(bool onDark = true, QWidget* parent = nullptr);
};

// A white bordered card of the given height holding two bars.
class SkeletonCard : public QWidget {
  Q_OBJECT
 public:
  explicit SkeletonCard(double height, bool onDark = false, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool onDark_;
};
