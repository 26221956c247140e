#include "widgets/app_dialog.h"
#include "widgets/scroll_surface.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>

#include <algorithm>
#include <cmath>

#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_motion.h"
#include "widgets/app_fx.h"
#include "widgets/action_row.h"
#include "widgets/app_text.h"

void AppModalCompletion::complete(std::any value) {
  if (done_) return;  // exactly once
  done_ = true;
  value_ = std::move(value);
  if (auto f = std::move(onComplete)) {
    onComplete = nullptr;
    f();
  }
  if (auto h = waiter_) {
    waiter_ = {};
    // Resume from the event loop, never from inside a destructor or a click.
    QMetaObject::invokeMethod(qApp, [h] { h.resume(); }, Qt::QueuedConnection);
  }
}

bool appModalContextIsCompact(const QWidget* context) { return AppContext::of(context).isCompact(); }

namespace AppModal {

AppModalOverlay* top(const QWidget* window) {
  if (!window) return nullptr;
  AppModalOverlay* found = nullptr;
  for (QObject* o : window->window()->children()) {
    auto* ov = qobject_cast<AppModalOverlay*>(o);
    if (ov && ov->isVisible()) found = ov;  // children are in stacking order
  }
  return found;
}

bool isOpen(const QWidget* window) { return top(window) != nullptr; }

bool dismissTop(QWidget* window) {
  AppModalOverlay* ov = top(window);
  if (!ov) return false;
  ov->dismiss();
  return true;
}

void setSurface(QWidget* content, const AppModalSurface& surface) {
  content->setProperty("appModalMaxWidth", surface.maxWidth ? QVariant(*surface.maxWidth) : QVariant());
  content->setProperty("appModalHeightFactor", surface.heightFactor ? QVariant(*surface.heightFactor) : QVariant());
  content->setProperty("appModalBarrier", surface.barrier ? QVariant(*surface.barrier) : QVariant());
}

AppModalSurface surfaceOf(const QWidget* content) {
  AppModalSurface s;
  if (const QVariant v = content->property("appModalMaxWidth"); v.isValid()) s.maxWidth = v.toDouble();
  if (const QVariant v = content->property("appModalHeightFactor"); v.isValid()) s.heightFactor = v.toDouble();
  if (const QVariant v = content->property("appModalBarrier"); v.isValid()) s.barrier = v.toUInt();
  return s;
}

AppModalOverlay* open(QWidget* context, AppModalForm form, std::shared_ptr<AppModalCompletion> c,
                      QWidget* content) {
  auto* ov = new AppModalOverlay(context, form, std::move(c), content);
  ov->show();
  ov->raise();
  // Focus moves into the modal: its first control in reading order, else the overlay.
  const std::vector<QWidget*> order = AppFocus::readingOrder(ov);
  if (!order.empty()) order.front()->setFocus(Qt::OtherFocusReason);
  return ov;
}

}  // namespace AppModal

AppModalOverlay::AppModalOverlay(QWidget* context, AppModalForm form,
                                 std::shared_ptr<AppModalCompletion> c, QWidget* content)
    : QWidget(context->window()), form_(form), c_(std::move(c)), content_(content), context_(context) {
  opener_ = AppFocus::current();
  content_->setParent(this);
  setFocusPolicy(Qt::ClickFocus);
  setGeometry(parentWidget()->rect());
  parentWidget()->installEventFilter(this);
  // The page that opened the modal going away ends it.
  // Only the shared completion is touched, so a late signal is harmless.
  std::weak_ptr<AppModalCompletion> weak = c_;
  connect(context, &QObject::destroyed, this, [weak] {
    if (auto c = weak.lock()) c->complete(std::any());
  });
  relayout();
  // The dialog or sheet follows its content as it grows (a validation line,
  // an error notice) up to its limit.
  content_->installEventFilter(this);
  if (auto* shell = qobject_cast<AppDialogShell*>(content_)) shell->body()->installEventFilter(this);
  else if (auto* inner = content_->findChild<AppDialogShell*>(QString(), Qt::FindDirectChildrenOnly))
    inner->body()->installEventFilter(this);
  content_->show();
  if (form_ == AppModalForm::sheet) {
    // The sheet rises from the bottom edge and follows a drag down.
    fx_ = new AppFx(content_);
    content_->setGraphicsEffect(fx_);
    rise_ = new AppAnimation(this, 0);
    rise_->onFrame = [this] { fx_->setOffset(QPointF(0, rise_->value())); };
    if (!AppContext::of(this).reduceMotion) {
      rise_->jumpTo(content_->height());
      rise_->animateTo(0, AppMotion::entranceMs, AppMotion::kitCurve());
    }
  } else if (form_ == AppModalForm::drawer) {
    fx_ = new AppFx(content_);
    content_->setGraphicsEffect(fx_);
    rise_ = new AppAnimation(this, 0);
    rise_->onFrame = [this] { fx_->setOffset(QPointF(-rise_->value(), 0)); };
    if (!AppContext::of(this).reduceMotion) {
      rise_->jumpTo(content_->width());
      rise_->animateTo(0, AppMotion::entranceMs, AppMotion::kitCurve());
    }
  } else if (form_ == AppModalForm::sidePanel) {
    // In from the right edge, one full width to none.
    fx_ = new AppFx(content_);
    content_->setGraphicsEffect(fx_);
    rise_ = new AppAnimation(this, 0);
    rise_->onFrame = [this] { fx_->setOffset(QPointF(rise_->value(), 0)); };
    if (!AppContext::of(this).reduceMotion) {
      rise_->jumpTo(content_->width());
      rise_->animateTo(0, AppMotion::entranceMs, AppMotion::kitCurve());
    }
  }
  // Focus moves into the modal (its first control once it is shown, in open()).
  setFocus(Qt::OtherFocusReason);
  // The completion closes the overlay whichever way it came.
  QPointer<AppModalOverlay> self(this);
  c_->onComplete = [self] {
    if (self) self->finished();
  };
}

AppModalOverlay::~AppModalOverlay() {
  c_->onComplete = nullptr;
  c_->complete(std::any());
}

void AppModalOverlay::dismiss() {
  if (c_->busy()) return;  // the save under way ends it, through the modal's own buttons
  c_->complete(std::any());
}

double AppModalOverlay::slideOffset() const { return rise_ ? rise_->value() : 0.0; }

QColor AppModalOverlay::barrierColor() const {
  if (const auto b = AppModal::surfaceOf(content_).barrier) return QColor::fromRgba(*b);
  return QColor::fromRgba(form_ == AppModalForm::sheet || form_ == AppModalForm::sidePanel ? AppColors::sheetBarrier
                                                                                         : AppColors::dialogBarrier);
}

void AppModalOverlay::finished() {
  // Back to the control that opened the modal (or its successor, when the page
  // rebuilt it meanwhile), not pushed on through the page by the hide.
  QWidget* f = QApplication::focusWidget();
  const bool hadFocus = !f || f == this || isAncestorOf(f);
  if (f && hadFocus) f->clearFocus();
  hide();
  // After the turn: the close may come while the page, or the window, is
  // being taken down, and nothing may take the focus inside that.
  if (hadFocus) {
    QMetaObject::invokeMethod(qApp, [opener = opener_] {
      // Unless the page has placed the focus itself meanwhile.
      if (!AppFocus::isControl(QApplication::focusWidget())) AppFocus::restore(opener);
    }, Qt::QueuedConnection);
  }
  deleteLater();
}

void AppModalOverlay::relayout() {
  const QRect area = rect();
  const auto ctx = AppContext::of(this);
  // A page's dialog is often its own widget around one shell: size it by that shell.
  auto* shell = qobject_cast<AppDialogShell*>(content_);
  if (!shell) shell = content_->findChild<AppDialogShell*>(QString(), Qt::FindDirectChildrenOnly);
  const AppModalSurface surface = AppModal::surfaceOf(content_);
  if (form_ == AppModalForm::drawer) {
    content_->setGeometry(0, 0, std::min(232, area.width()), area.height());
  } else if (form_ == AppModalForm::sidePanel) {
    const int w = std::min(int(surface.maxWidth.value_or(480)), area.width());
    content_->setGeometry(area.width() - w, 0, w, area.height());
  } else if (form_ == AppModalForm::dialog) {
    const double maxW = surface.maxWidth.value_or(shell ? shell->maxWidth() : 460);
    const int w = int(std::min<double>(maxW, area.width() - 44));
    const int natural = shell ? shell->naturalHeight(w)
                              : (content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height());
    const int h = int(std::min<double>(
        {double(natural), area.height() * surface.heightFactor.value_or(0.88), area.height() - 44.0}));
    content_->setGeometry((area.width() - w) / 2, (area.height() - h) / 2, w, h);
  } else {
    const int w = std::min(area.width(), 640);  // the toolkit's sheet width cap
    const double kb = ctx.keyboardInset;
    const int natural = shell ? shell->naturalHeight(w) : content_->sizeHint().height();
    // Sheets are not scroll-controlled: at most 9/16 of the height, and the
    // shell's own 92 % above the keyboard.
    const int h = surface.heightFactor
                      ? int(std::min<double>(area.height() * *surface.heightFactor, area.height() - kb))
                      : int(std::min<double>({double(natural), area.height() * 9.0 / 16.0, (area.height() - kb) * 0.92}));
    content_->setGeometry((area.width() - w) / 2, int(area.height() - kb - h), w, h);
  }
}

bool AppModalOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    relayout();
  } else if (watched != parentWidget() && event->type() == QEvent::LayoutRequest && !relayoutPosted_) {
    // After the content's own layout has taken the request.
    relayoutPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          relayoutPosted_ = false;
          relayout();
        },
        Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

void AppModalOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), barrierColor());
}

void AppModalOverlay::mousePressEvent(QMouseEvent* e) {
  if (!content_->geometry().contains(e->position().toPoint())) dismiss();
  else if (!dismissible()) {
    // A busy modal is not dragged away either.
  } else if (form_ == AppModalForm::sheet && e->button() == Qt::LeftButton) dragFrom_ = e->position().y();
  else if (form_ == AppModalForm::sidePanel && e->button() == Qt::LeftButton) {
    dragFrom_ = e->position().x();
    lastDragX_ = *dragFrom_;
    dragVelocity_ = 0;
  }
  e->accept();  // nothing under the barrier takes the press
}

void AppModalOverlay::mouseMoveEvent(QMouseEvent* e) {
  if (dragFrom_ && rise_ && form_ == AppModalForm::sidePanel) {
    dragVelocity_ = e->position().x() - lastDragX_;
    lastDragX_ = e->position().x();
    rise_->jumpTo(std::max(0.0, e->position().x() - *dragFrom_));
  } else if (dragFrom_ && rise_) {
    rise_->jumpTo(std::max(0.0, e->position().y() - *dragFrom_));
  }
  e->accept();
}

void AppModalOverlay::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (!dragFrom_ || !rise_) return;
  dragFrom_.reset();
  if (form_ == AppModalForm::sidePanel) {
    // A drag that ends moving right closes the panel, however short.
    if (dragVelocity_ > 0 && dismissible()) {
      dismiss();
      return;
    }
    rise_->animateTo(0, AppContext::of(this).reduceMotion ? 0 : AppMotion::entranceMs, AppMotion::kitCurve());
    return;
  }
  // Dragged past a third of its height: the sheet goes; else it settles back.
  if (rise_->value() > content_->height() / 3.0 && dismissible()) {
    dismiss();
    return;
  }
  const bool reduce = AppContext::of(this).reduceMotion;
  rise_->animateTo(0, reduce ? 0 : AppMotion::entranceMs, AppMotion::kitCurve());
}

void AppModalOverlay::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    dismiss();
    e->accept();
    return;
  }
  e->accept();  // keys do not leak to the page under the modal
}

bool AppModalOverlay::focusNextPrevChild(bool next) {
  // Tab cycles among the modal's own controls, in the order they stand.
  QList<QWidget*> chain;
  for (QWidget* w : AppFocus::readingOrder(this)) chain.append(w);
  if (chain.isEmpty()) {
    setFocus(Qt::OtherFocusReason);
    return true;
  }
  const int at = chain.indexOf(QApplication::focusWidget());
  int i;
  if (at < 0) i = next ? 0 : int(chain.size()) - 1;
  else i = (at + (next ? 1 : int(chain.size()) - 1)) % int(chain.size());
  chain[i]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

AppDialogShell::AppDialogShell(const QString& title, const QString& subtitle, QWidget* body,
                               std::vector<QWidget*> actions, double maxWidth, QWidget* parent)
    : HandPlaced(parent), body_(body), hasActions_(!actions.empty()), maxWidth_(maxWidth) {
  const AppTheme light = AppTheme::light();
  // No colour of its own: the surface default text colour.
  AppTextStyle heading = light.text.titleMedium.display();
  heading.color = QColor::fromRgba(AppColors::mutedText);
  title_ = new AppText(title, heading, this);
  if (!subtitle.isEmpty()) subtitle_ = new AppText(subtitle, light.text.bodyMedium.ui(), this);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);  // the body's own fields take focus
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QString());
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setWidget(body_);
  body_->setAutoFillBackground(false);
  AppScrollSurface::follow(scroll_);
  actions_ = new ActionRow(std::move(actions), 10, this);
  setAccessibleName(title);
}

AppModalForm AppDialogShell::form() const {
  for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* ov = qobject_cast<const AppModalOverlay*>(w)) return ov->form();
  }
  return AppContext::of(this).isCompact() ? AppModalForm::sheet : AppModalForm::dialog;
}

namespace {
int hfw(const QWidget* w, int width) {
  return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}
constexpr int kDialogPad = 22, kGap = 18, kSheetSide = 18, kHandle = 24;
}  // namespace

int AppDialogShell::naturalHeight(int width) const {
  const bool sheet = form() == AppModalForm::sheet;
  const int side = sheet ? kSheetSide : kDialogPad;
  const int inner = width - 2 * side;
  int head = title_->heightForWidth(inner);
  if (subtitle_) head += 2 + subtitle_->heightForWidth(inner);
  const int body = hfw(body_, inner);
  if (sheet) return kHandle + head + 14 + body + kGap + actions_->heightForWidth(inner) + kGap;
  int h = kDialogPad + head + kGap + body + kDialogPad;
  if (hasActions_) h += kGap + actions_->heightForWidth(inner);
  return h;
}

void AppDialogShell::placeChildren() {
  const bool sheet = form() == AppModalForm::sheet;
  const int side = sheet ? kSheetSide : kDialogPad;
  const int inner = width() - 2 * side;
  int y = sheet ? kHandle : kDialogPad;
  const int th = title_->heightForWidth(inner);
  title_->setGeometry(side, y, inner, th);
  y += th;
  if (subtitle_) {
    const int sh = subtitle_->heightForWidth(inner);
    subtitle_->setGeometry(side, y + 2, inner, sh);
    y += 2 + sh;
  }
  y += sheet ? 14 : kGap;
  const bool showActions = sheet || hasActions_;
  const int ah = hasActions_ ? actions_->heightForWidth(inner) : 0;
  const int tail = sheet ? kGap + ah + kGap : (hasActions_ ? kGap + ah : 0) + kDialogPad;
  const int bodyH = std::max(0, height() - y - tail);
  scroll_->setGeometry(side, y, inner, bodyH);
  y += bodyH;
  actions_->setVisible(showActions && hasActions_);
  if (hasActions_) actions_->setGeometry(side, y + kGap, inner, ah);
}


void AppDialogShell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  if (form() == AppModalForm::dialog) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(AppColors::line));
    p.drawRoundedRect(r, 16, 16);
    p.setBrush(Qt::white);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 15, 15);
    return;
  }
  // Sheet: top corners 18, bottom square, and the drag handle.
  QPainterPath path;
  path.moveTo(r.left(), r.bottom() + 1);
  path.lineTo(r.left(), r.top() + 18);
  path.quadTo(r.left(), r.top(), r.left() + 18, r.top());
  path.lineTo(r.right() + 1 - 18, r.top());
  path.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + 18);
  path.lineTo(r.right() + 1, r.bottom() + 1);
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(path);
  p.setBrush(QColor::fromRgba(AppColors::line));
  p.drawRoundedRect(QRectF((r.width() - 44) / 2, 10, 44, 4), 2, 2);
}
