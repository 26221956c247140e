#include "widgets/refreshable.h"
#include "widgets/scroll_surface.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/offline_service.h"
#include "state/provider_scope.h"
#include "theme/app_colors.h"
#include "theme/app_motion.h"
#include "widgets/app_dialog.h"
#include "widgets/panels.h"

Q_LOGGING_CATEGORY(lcRefresh, "zarvek.refresh", QtWarningMsg)

namespace {

// The indicator: a white disc with a brand arc (stroke 2.5) that follows the
// pull and spins while the refresh runs.
class RefreshIndicator : public QWidget {
 public:
  explicit RefreshIndicator(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(44, 44);
  }
  void setState(double progress, bool spinning, double spin) {
    progress_ = progress;
    spinning_ = spinning;
    spin_ = spin;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(4, 4, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 24));
    p.drawEllipse(disc.translated(0, 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(disc);
    QPen pen(QColor::fromRgba(AppColors::brand), 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF arc = disc.adjusted(9, 9, -9, -9);
    if (spinning_) {
      p.drawArc(arc, int(-spin_ * 360 * 16), 270 * 16);
    } else {
      p.drawArc(arc, 90 * 16, int(-std::clamp(progress_, 0.0, 1.0) * 300 * 16));
    }
  }

 private:
  double progress_ = 0;
  bool spinning_ = false;
  double spin_ = 0;
};

}  // namespace

// One application-wide filter for every Refreshable: it sees a wheel, press
// or key before the widget under the pointer or with focus does.
class RefreshDispatcher : public QObject {
 public:
  static RefreshDispatcher& instance() {
    static RefreshDispatcher* d = [] {
      auto* r = new RefreshDispatcher;
      qApp->installEventFilter(r);
      return r;
    }();
    return *d;
  }
  void add(Refreshable* r) { live_.emplace_back(r); }
  void remove(Refreshable* r) {
    live_.erase(std::remove_if(live_.begin(), live_.end(), [r](const QPointer<Refreshable>& p) { return !p || p == r; }),
                live_.end());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t != QEvent::Wheel && t != QEvent::MouseButtonPress && t != QEvent::MouseMove &&
        t != QEvent::MouseButtonRelease && t != QEvent::KeyPress)
      return false;
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    switch (t) {
      case QEvent::Wheel:
        if (propagated(e, w)) return false;
        if (Refreshable* r = owning(w)) r->onWheel(w, static_cast<QWheelEvent*>(e));
        return false;
      case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton || propagated(e, w)) return false;
        if (Refreshable* r = owning(w)) r->onPress(w, me->globalPosition());
        return false;
      }
      case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        for (const auto& r : live_) {
          if (r && r->dragging_) r->onMove(me->globalPosition());
        }
        return false;
      }
      case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton) return false;
        const auto all = live_;
        for (const auto& r : all) {
          if (r && r->dragging_) r->onRelease();
        }
        return false;
      }
      case QEvent::KeyPress:
        return onKey(w, static_cast<QKeyEvent*>(e));
      default:
        return false;
    }
  }

 private:
  // An ignored event travels on to the parents, and this filter sees it at
  // each of them: only its first receiver counts.
  bool propagated(const QEvent* e, QWidget* w) {
    // A scroll area also hands a wheel event on to its scroll bar.
    const bool again = e == lastEvent_ && lastReceiver_ && w != lastReceiver_ &&
                       (w->isAncestorOf(lastReceiver_) || qobject_cast<QScrollBar*>(w));
    lastEvent_ = e;
    lastReceiver_ = w;
    return again;
  }

  // The innermost Refreshable whose scrolling child holds w.
  Refreshable* owning(QWidget* w) const {
    Refreshable* best = nullptr;
    for (const auto& r : live_) {
      if (!r || !r->isVisible()) continue;
      QWidget* c = r->child();
      if (!c || !(c == w || c->isAncestorOf(w))) continue;
      if (!best || best->isAncestorOf(r)) best = r;
    }
    return best;
  }

  bool onKey(QWidget* receiver, QKeyEvent* k) {
    const bool f5 = k->key() == Qt::Key_F5 && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool ctrlR = k->key() == Qt::Key_R && (k->modifiers() & Qt::ControlModifier) &&
                       !(k->modifiers() & (Qt::AltModifier | Qt::ShiftModifier));
    if (!(f5 || ctrlR) || k->isAutoRepeat()) return false;
    if (QApplication::activeModalWidget()) return false;
    QWidget* window = receiver->window();
    if (AppModal::isOpen(window)) return false;
    QWidget* focus = QApplication::focusWidget();
    Refreshable* target = nullptr;
    std::vector<Refreshable*> shown;
    for (const auto& r : live_) {
      if (!r || !r->isVisible() || r->window() != window) continue;
      shown.push_back(r);
      if (focus && r->isAncestorOf(focus) && (!target || target->isAncestorOf(r))) target = r;
    }
    if (!target && shown.size() == 1) target = shown.front();
    if (!target) return false;
    target->trigger();
    return true;
  }

  std::vector<QPointer<Refreshable>> live_;
  const QEvent* lastEvent_ = nullptr;
  QPointer<QWidget> lastReceiver_;
};

Refreshable::Refreshable(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), child_(options_.child), spin_(new AppAnimation(this, 0)) {
  if (!child_) child_ = new QWidget;
  child_->setParent(this);
  if (QAbstractScrollArea* a = area()) {
    // Over a scroll area the disc lives in its viewport, kept above the rows:
    // a sibling laid over the viewport would make Qt repaint all of it on
    // every scroll step instead of moving its pixels, for as long as it spins.
    indicator_ = new RefreshIndicator(a->viewport());
    a->viewport()->installEventFilter(this);
    // The viewport's scroll moves its children: the disc goes back in place.
    connect(a->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeIndicator(); });
  } else {
    indicator_ = new RefreshIndicator(this);
  }
  indicator_->hide();
  spin_->onFrame = [this] {
    static_cast<RefreshIndicator*>(indicator_)->setState(pull_ / triggerDistance, refreshing_, spin_->value());
  };
  RefreshDispatcher::instance().add(this);
}

Refreshable::~Refreshable() { RefreshDispatcher::instance().remove(this); }

QAbstractScrollArea* Refreshable::area() const { return qobject_cast<QAbstractScrollArea*>(child_); }

bool Refreshable::atTop() const {
  QAbstractScrollArea* a = area();
  if (!a) return true;  // a child that does not scroll is always at its top
  return a->verticalScrollBar()->value() <= a->verticalScrollBar()->minimum();
}

bool Refreshable::ignoredUnder(QWidget* receiver, bool horizontalIntent) const {
  // Nested scrollers keep their own gestures: horizontal strips (segmented
  // tabs, wide tables) and inner lists that can still scroll up.
  for (QWidget* w = receiver; w && w != child_; w = w->parentWidget()) {
    if (qobject_cast<SegmentedTabs*>(w)) return true;
    if (auto* a = qobject_cast<QAbstractScrollArea*>(w)) {
      if (a->horizontalScrollBar()->maximum() > 0 && horizontalIntent) return true;
      if (a->horizontalScrollBar()->maximum() > 0 && a->verticalScrollBar()->maximum() == 0) return true;
      if (a->verticalScrollBar()->value() > a->verticalScrollBar()->minimum()) return true;
    }
  }
  return false;
}

bool Refreshable::onWheel(QWidget* receiver, QWheelEvent* e) {
  if (refreshing_ || e->phase() == Qt::ScrollMomentum) return false;
  const QPoint px = e->pixelDelta();
  const QPoint ang = e->angleDelta();
  // One wheel notch (120) counts as 40 px of pull.
  const double dy = !px.isNull() ? px.y() : ang.y() / 3.0;
  const double dx = !px.isNull() ? px.x() : ang.x() / 3.0;
  const qint64 now = AppTicker::instance().now();
  // Notches without a pause between them are one gesture. Only a gesture
  // that starts at the top pulls: one that scrolled the list up to it does
  // not go on into a refresh.
  if (lastWheel_ < 0 || now - lastWheel_ > wheelPauseMs) {
    wheelSum_ = 0;
    wheelFromTop_ = atTop();
    wheelSpent_ = false;
  }
  lastWheel_ = now;
  // One gesture, one refresh: the notches that follow a quick answer are the same pull.
  if (wheelSpent_) return false;
  if (!atTop()) wheelFromTop_ = false;
  if (!wheelFromTop_ || std::abs(dx) > std::abs(dy) || dy <= 0 ||
      ignoredUnder(receiver, std::abs(dx) > std::abs(dy))) {
    wheelSum_ = 0;
    setPull(0);
    return false;
  }
  wheelSum_ += dy;
  if (wheelSum_ >= triggerDistance) {
    wheelSum_ = 0;
    wheelSpent_ = true;
    trigger();
  } else {
    setPull(wheelSum_);
  }
  return false;
}

void Refreshable::onPress(QWidget* receiver, QPointF global) {
  if (refreshing_ || !atTop() || ignoredUnder(receiver, false)) return;
  dragging_ = true;
  dragStart_ = global;
}

void Refreshable::onMove(QPointF global) {
  if (!dragging_) return;
  const QPointF d = global - dragStart_;
  if (d.y() < 0 || (std::abs(d.x()) > 10 && std::abs(d.x()) > std::abs(d.y())) || !atTop()) {
    dragging_ = false;
    setPull(0);
    return;
  }
  setPull(d.y());
}

void Refreshable::onRelease() {
  if (!dragging_) return;
  dragging_ = false;
  const bool armed = pull_ >= triggerDistance;
  setPull(0);
  if (armed) trigger();
}

void Refreshable::trigger() {
  if (refreshing_) return;
  runDetached(refresh(), "pull to refresh");
}

void Refreshable::setPull(double pull) {
  if (refreshing_) return;
  pull_ = std::max(0.0, pull);
  indicator_->setVisible(pull_ > 0);
  placeIndicator();
  static_cast<RefreshIndicator*>(indicator_)->setState(pull_ / triggerDistance, false, 0);
}

void Refreshable::placeIndicator() {
  const double travel = refreshing_ ? 1.0 : std::min(1.0, pull_ / triggerDistance);
  const int y = int(std::lround(-44 + travel * 60));
  const QPoint at((width() - indicator_->width()) / 2, y);
  QWidget* holder = indicator_->parentWidget();
  indicator_->move(holder == this ? at : holder->mapFrom(this, at));
  indicator_->raise();
}

bool Refreshable::eventFilter(QObject* watched, QEvent* e) {
  // A row the list adds goes on top of its siblings: the disc stays above.
  if (e->type() == QEvent::ChildAdded && watched == indicator_->parentWidget() &&
      static_cast<QChildEvent*>(e)->child() != indicator_ && static_cast<QChildEvent*>(e)->child()->isWidgetType())
    indicator_->raise();
  return QWidget::eventFilter(watched, e);
}

void Refreshable::resizeEvent(QResizeEvent*) {
  child_->setGeometry(rect());
  placeIndicator();
}

QCoro::Task<void> Refreshable::refresh() {
  if (refreshing_) co_return;
  QPointer<Refreshable> self(this);
  refreshing_ = true;
  ++started_;
  pull_ = 0;
  indicator_->show();
  placeIndicator();
  spin_->repeat(1000);
  emit refreshStarted();
  // The page's own reset comes before anything is invalidated.
  if (options_.onBeforeRefresh) options_.onBeforeRefresh();
  if (!self) co_return;
  state::Container* container = state::ProviderScope::containerOf(this);
  const std::vector<RefreshProvider> providers = options_.providers;  // this widget may go while we wait
  if (container) {
    const std::weak_ptr<int> life = container->lifeToken();
    for (const RefreshProvider& p : providers) {
      try {
        p.invalidate(*container);
      } catch (const std::exception& e) {
        qCDebug(lcRefresh) << "invalidate failed:" << e.what();
      }
    }
    for (const RefreshProvider& p : providers) {
      if (!self || life.expired()) break;
      try {
        QCoro::Task<void> settled = p.settle(*container);
        co_await std::move(settled);
      } catch (...) {
        // The page's watch on the same provider shows the failure.
      }
    }
  }
  if (!self) co_return;
  refreshing_ = false;
  spin_->stop();
  indicator_->hide();
  emit refreshFinished();
}

// ---------------------------------------------------------------- fill

RefreshableFill::RefreshableFill(QWidget* child, QWidget* parent) : QScrollArea(parent), child_(child) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  AppScrollSurface::follow(this);
  holder_ = new QWidget;
  auto* lay = new QVBoxLayout(holder_);
  lay->setContentsMargins(0, 0, 0, 0);
  if (child_) lay->addWidget(child_);
  setWidget(holder_);
  holder_->setAutoFillBackground(false);  // setWidget turns it on: the page colour shows through
}

void RefreshableFill::resizeEvent(QResizeEvent* e) {
  holder_->setMinimumHeight(viewport()->height());
  QScrollArea::resizeEvent(e);
}
