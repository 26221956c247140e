/*
 * Shows one timed notice at a time along the bottom of a root widget. install() creates the host
 * as a direct child of the root or returns the one already there, and find() climbs from a widget
 * to the nearest host. showNotice() replaces the current notice and runs life_ from 0 to 1 as a
 * plain clock, whose end calls hideNotice(). While a notice shows, a resize of the root places the
 * bar again.
 */
#include "widgets/snack_bar.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "theme/app_colors.h"
#include "theme/app_motion.h"
#include "widgets/app_text.h"
#include "widgets/kit_accessible.h"

namespace {
constexpr int kMaxWidth = 560;
constexpr int kMargin = 14;
}  // namespace

SnackBarHost* SnackBarHost::install(QWidget* root) {
  if (auto* h = root->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly)) return h;
  return new SnackBarHost(root);
}

SnackBarHost* SnackBarHost::find(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* self = qobject_cast<const SnackBarHost*>(w)) return const_cast<SnackBarHost*>(self);
    // Looks at direct children only, level by level, so the closest host wins over one further up.
    if (auto* h = w->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly)) return h;
  }
  return nullptr;
}

SnackBarHost::SnackBarHost(QWidget* root) : QWidget(root), life_(new AppAnimation(this, 0)) {
  setObjectName(QStringLiteral("SnackBarHost"));
  // Announced as it shows: the bar says its text, its text is not an item again.
  KitAccessible::alert(this);
  AppTextStyle st;
  st.size = 13.5;
  st.weight = 600;
  st.lineHeight = 1.5;
  text_ = new AppText(QString(), st, this);
  KitAccessible::decoration(text_);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(16, 12, 16, 12);
  lay->addWidget(text_);
  life_->onFinished = [this] { hideNotice(); };
  root->installEventFilter(this);
  hide();
}

QString SnackBarHost::text() const { return text_->text(); }

void SnackBarHost::showNotice(const QString& text, QColor background, QColor foreground, int durationMs) {
  // Ends the previous notice first, which also stops its clock, so its remaining time can't cut
  // the new one short.
  hideNotice();
  background_ = background;
  foreground_ = foreground;
  durationMs_ = durationMs;
  AppTextStyle st = text_->style();
  st.color = foreground;
  text_->setStyle(st);
  text_->setText(text);
  showing_ = true;
  setAccessibleName(text);
  place();
  show();
  // Siblings created after the host would otherwise cover it.
  raise();
  life_->jumpTo(0);
  life_->animateTo(1, std::max(1, durationMs));
}

void SnackBarHost::hideNotice() {
  // showing_ is cleared before the clock is stopped, so a nested call would return here.
  if (!showing_) return;
  showing_ = false;
  life_->stop();
  hide();
}

void SnackBarHost::place() {
  QWidget* root = parentWidget();
  if (!root) return;
  // A root 1000 wide gives min(560, 972) = 560 at x 220; one 400 wide gives 372 at x 14.
  const int w = std::min(kMaxWidth, std::max(0, root->width() - 2 * kMargin));
  // heightForWidth() is -1 when nothing in the layout depends on its width; the size hint serves
  // then.
  const int h = layout()->heightForWidth(w) > 0 ? layout()->heightForWidth(w) : sizeHint().height();
  setGeometry((root->width() - w) / 2, root->height() - h - kMargin, w, h);
}

void SnackBarHost::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(background_);
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
  // A hidden bar ignores resizes, since showNotice() places it anew.
  if (watched == parentWidget() && event->type() == QEvent::Resize && showing_) place();
  return QWidget::eventFilter(watched, event);
}
