/*
 * Moves animated values along on one shared clock. An AppAnimation joins the ticker when it starts
 * and leaves when it ends, stops or is destroyed; the frame timer runs only while the ticker holds
 * an animation. Each tick reads the time once and passes it to step(), which computes the value
 * and calls onFrame, then onFinished at the end. AppDelay uses the same path: its timer object
 * owns an animation whose end resumes the waiting coroutine.
 */
#include "theme/app_motion.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointF>

#include <algorithm>

namespace AppMotion {
const QEasingCurve& kitCurve() {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.2, 0.7), QPointF(0.3, 1.0), QPointF(1.0, 1.0));
    return c;
  }();
  return curve;
}
}  // namespace AppMotion

AppTicker& AppTicker::instance() {
  static AppTicker* ticker = new AppTicker;  // lives for the process
  return *ticker;
}

AppTicker::AppTicker() {
  elapsed_.start();
  frame_.setInterval(16);
  frame_.setTimerType(Qt::PreciseTimer);
  connect(&frame_, &QTimer::timeout, this, &AppTicker::tick);
}

qint64 AppTicker::now() const { return manual_ ? manualNow_ : elapsed_.elapsed() + offset_; }

void AppTicker::useManualClock(bool manual) {
  if (manual == manual_) return;
  if (manual) {
    // now() must still read the real clock here, so manual_ changes last.
    manualNow_ = now();
    frame_.stop();
  } else {
    // Lets time continue without a jump: at manual time 5000 with 3000 ms elapsed the offset is
    // 2000, and now() gives 5000 again.
    offset_ = manualNow_ - elapsed_.elapsed();
    if (!running_.empty()) frame_.start();
  }
  manual_ = manual;
}

void AppTicker::advance(qint64 ms) {
  if (!manual_) return;
  manualNow_ += ms;
  tick();
}

void AppTicker::add(AppAnimation* a) {
  // A restarted animation may still be listed; a second entry would step it twice per frame.
  if (std::find(running_.begin(), running_.end(), a) == running_.end()) running_.push_back(a);
  if (!manual_ && !frame_.isActive()) frame_.start();
}

void AppTicker::remove(AppAnimation* a) {
  running_.erase(std::remove(running_.begin(), running_.end(), a), running_.end());
  if (running_.empty()) frame_.stop();
}

void AppTicker::tick() {
  const qint64 t = now();
  // A frame callback may start or end other animations: walk a copy.
  const auto batch = running_;
  for (AppAnimation* a : batch) {
    // An animation destroyed by an earlier callback has left running_, so its stale pointer in the
    // copy is skipped.
    if (std::find(running_.begin(), running_.end(), a) != running_.end()) a->step(t);
  }
}

AppAnimation::AppAnimation(QObject* owner, double initial)
    : QObject(owner), value_(initial), to_(initial) {}

AppAnimation::~AppAnimation() { AppTicker::instance().remove(this); }

void AppAnimation::animateTo(double target, int ms, const QEasingCurve& curve, int delayMs) {
  repeating_ = false;
  if (ms <= 0 && delayMs <= 0) {
    jumpTo(target);
    return;
  }
  // Asking again for the target under way keeps the current timing and curve instead of starting
  // over.
  if (running_ && target == to_) return;
  // Starts from the value reached so far, so a change of target midway shows no jump.
  from_ = value_;
  to_ = target;
  duration_ = std::max(ms, 0);
  curve_ = curve;
  start_ = AppTicker::instance().now() + delayMs;
  running_ = true;
  AppTicker::instance().add(this);
}

void AppAnimation::jumpTo(double v) {
  // Read before stop() clears it: onFinished is called only if a run was cut short, onFrame in
  // either case.
  const bool was = running_;
  stop();
  value_ = v;
  to_ = v;
  if (onFrame) onFrame();
  if (was && onFinished) onFinished();
}

void AppAnimation::repeat(int periodMs) {
  repeating_ = true;
  from_ = 0;
  to_ = 1;
  duration_ = periodMs;
  curve_ = QEasingCurve(QEasingCurve::Linear);
  start_ = AppTicker::instance().now();
  running_ = true;
  AppTicker::instance().add(this);
}

void AppAnimation::stop() {
  running_ = false;
  repeating_ = false;
  AppTicker::instance().remove(this);
}

void AppAnimation::step(qint64 now) {
  if (now < start_) return;  // still waiting out its delay
  const qint64 dt = now - start_;
  if (repeating_) {
    // Wraps within the period: 2250 ms into a period of 1000 gives 0.25. A repeat never calls
    // onFinished.
    value_ = duration_ > 0 ? double(dt % duration_) / duration_ : 0;
    if (onFrame) onFrame();
    return;
  }
  // A zero duration, possible after a delay, counts as complete. Otherwise 50 ms of 200 gives
  // 0.25, and a linear move from 0 to 10 stands at 2.5.
  const double t = duration_ > 0 ? std::min(1.0, double(dt) / duration_) : 1.0;
  value_ = from_ + (to_ - from_) * curve_.valueForProgress(t);
  if (t >= 1.0) {
    value_ = to_;
    // Cleared before the callbacks, so onFinished can start this animation again without its new
    // run being undone.
    running_ = false;
    AppTicker::instance().remove(this);
    if (onFrame) onFrame();
    if (onFinished) onFinished();
    return;
  }
  if (onFrame) onFrame();
}

namespace {
// The timer of one awaited delay: a child of the delay's owner, so it dies
// with it; whichever comes first, the time or the owner's end, resumes the
// waiting coroutine exactly once.
class DelayTimer : public QObject {
 public:
  DelayTimer(QObject* owner, int ms, std::coroutine_handle<> h, bool* kept)
      : QObject(owner), h_(h), kept_(kept), clock_(new AppAnimation(this, 0)) {
    // The queued call is bound to this timer: if the owner dies before it runs, Qt drops it and
    // the destructor resumes the coroutine instead.
    clock_->onFinished = [this] {
      // Out of the ticker's frame before the coroutine runs on.
      QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
    };
    clock_->animateTo(1, ms);
  }
  ~DelayTimer() override {
    if (done_) return;
    done_ = true;
    *kept_ = false;
    // Copied, because the members are gone when the queued call runs.
    const auto h = h_;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
  }

 private:
  void finish() {
    if (done_) return;
    done_ = true;
    *kept_ = true;
    const auto h = h_;
    // Scheduled before resuming, since the coroutine may destroy the owner and this timer with it;
    // nothing here is touched after resume().
    deleteLater();
    h.resume();
  }

  std::coroutine_handle<> h_;
  // Points into the awaiting AppDelay, so it must be written before the coroutine resumes.
  bool* kept_;
  AppAnimation* clock_;
  bool done_ = false;
};
}  // namespace

// The owner, as parent, keeps the timer. await_ready() lets only a live owner and a positive time
// get here.
void AppDelay::await_suspend(std::coroutine_handle<> h) { new DelayTimer(owner_, ms_, h, &kept_); }
