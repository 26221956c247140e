// Small pieces the student tabs are made of: a text style by size, weight
// and colour, a widget with a gap under it, the swap of a tab's one content
// widget, a rounded pill of one label and the violet hero card.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include "theme/app_theme.h"

class QVBoxLayout;

AppTextStyle tabText(double size, int weight, QRgb colour, bool tabular = false);
// w in a holder with `bottom` px under it.
QWidget* withGapBelow(QWidget* w, int bottom);
// Puts next in place of current in lay; the old one goes later in the event loop.
void swapTabContent(QVBoxLayout* lay, QPointer<QWidget>& current, QWidget* next);

// A fully rounded pill: the label centred on a fill.
class LabelPill : public QWidget {
  Q_OBJECT
 public:
  LabelPill(const QString& label, const AppTextStyle& style, QRgb fill, double height, double sidePadding,
            QWidget* parent = nullptr);
  QString label() const { return label_; }
  QColor fill() const { return fill_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString label_;
  AppTextStyle style_;
  QColor fill_;
  double height_, side_;
};

// The hero card of a tab's header: the deep brand gradient in a 22-px
// rounded card. Subclasses lay out their content and paint over it.
class BrandHeroCard : public QWidget {
  Q_OBJECT
 public:
  explicit BrandHeroCard(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override;
  // The card itself, for a subclass that paints more on top.
  void paintCard(QPainter& p) const;
};
