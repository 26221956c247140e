/*
 * Supplies the building blocks the student tabs share: text styles, spacing, content swapping, a
 * label pill and the gradient hero card. The widgets paint themselves and follow the app's text
 * scale where they carry text.
 */
#include "screens/student/tab_parts.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "widgets/app_text.h"

AppTextStyle tabText(double size, int weight, QRgb colour, bool tabular) {
  AppTextStyle s;
  s.size = size;
  s.weight = weight;
  s.color = QColor::fromRgba(colour);
  s.tabular = tabular;
  return s;
}

// The holder takes over w as its child but has no parent itself, so the caller must place it.
QWidget* withGapBelow(QWidget* w, int bottom) {
  auto* holder = new QWidget;
  auto* l = new QVBoxLayout(holder);
  l->setContentsMargins(0, 0, 0, bottom);
  l->addWidget(w);
  return holder;
}

void swapTabContent(QVBoxLayout* lay, QPointer<QWidget>& current, QWidget* next) {
  if (current) {
    lay->removeWidget(current);
    // Deletion waits for the event loop, so without hiding it the old widget would still be drawn
    // beside the new one.
    current->hide();
    current->deleteLater();
  }
  current = next;
  lay->addWidget(next);
}

LabelPill::LabelPill(const QString& label, const AppTextStyle& style, QRgb fill, double height, double sidePadding,
                     QWidget* parent)
    : QWidget(parent), label_(label), style_(style), fill_(QColor::fromRgba(fill)), height_(height), side_(sidePadding) {
  setMinimumHeight(int(std::ceil(height_)));
}

QSize LabelPill::sizeHint() const {
  const double scale = AppContext::of(this).textScale;
  const double w = AppText::measure(label_, style_, scale);
  // Height grows with large text but never shrinks: 28 px becomes 42 at scale 1.5 and stays 28 at
  // 0.8. The side padding is not scaled.
  return {int(std::ceil(w + 2 * side_)), int(std::ceil(height_ * std::max(1.0, scale)))};
}

void LabelPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill_);
  // The radius follows the real height, so the ends stay round when a layout stretches the pill.
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setPen(style_.color.value_or(Qt::black));
  p.setFont(AppFonts::font(style_, AppContext::of(this).textScale));
  p.drawText(QRectF(rect()), Qt::AlignCenter, label_);
}

// Takes the caller's painter because a widget can have only one active painter at a time.
void BrandHeroCard::paintCard(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, width(), height());
  g.setColorAt(0, QColor::fromRgba(AppColors::brand));
  g.setColorAt(1, QColor::fromRgba(AppColors::brandDeep));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(rect()), 22, 22);
}

void BrandHeroCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintCard(p);
}
