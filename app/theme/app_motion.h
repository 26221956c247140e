// Motion: the kit curve, its durations, and one shared ticker that advances
// every running animation once per frame. The ticker's clock can be switched
// to a manual one, so tests step time exactly.
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QEasingCurve>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <coroutine>
#include <functional>
#include <vector>

namespace AppMotion {
inline constexpr int pressMs = 100;
inline constexpr int stateMs = 150;
inline constexpr int tabsMs = 200;
inline constexpr int entranceMs = 280;
// Cubic(0.2, 0.7, 0.3, 1.0).
const QEasingCurve& kitCurve();
}  // namespace AppMotion

class AppAnimation;

class AppTicker : public QObject {
  Q_OBJECT
 public:
  static AppTicker& instance();

  qint64 now() const;
  // Manual clock: time moves only through advance(); each advance is a frame.
  void useManualClock(bool manual);
  bool manualClock() const { return manual_; }
  void advance(qint64 ms);

  void add(AppAnimation* a);
  void remove(AppAnimation* a);

 private:
  AppTicker();
  void tick();

  bool manual_ = false;
  qint64 manualNow_ = 0;
  qint64 offset_ = 0;
  QElapsedTimer elapsed_;
  QTimer frame_;
  std::vector<AppAnimation*> running_;
};

// A value moving from where it is to a target over a duration. The owner
// samples value() while painting; each frame calls onFrame (usually update()).
class AppAnimation : public QObject {
  Q_OBJECT
 public:
  explicit AppAnimation(QObject* owner, double initial = 0.0);
  ~AppAnimation() override;

  // Moves to `target` over `ms` (after `delayMs`); instant when ms <= 0.
  void animateTo(double target, int ms, const QEasingCurve& curve = QEasingCurve::Linear,
                 int delayMs = 0);
  void jumpTo(double value);
  // Repeats 0 -> 1 every `periodMs` until stopped (spinners).
  void repeat(int periodMs);
  void stop();

  double value() const { return value_; }
  double target() const { return to_; }
  bool running() const { return running_; }
  std::function<void()> onFrame;
  std::function<void()> onFinished;

 private:
  friend class AppTicker;
  void step(qint64 now);

  double value_;
  double from_ = 0, to_ = 0;
  qint64 start_ = 0;
  int duration_ = 0;
  bool running_ = false;
  bool repeating_ = false;
  QEasingCurve curve_;
};

// A pause on the ticker's clock that belongs to an owner, for holds and
// delays awaited inside a page's coroutine:
//   const bool kept = co_await AppDelay(this, 1200);
//   if (!kept || !self) co_return;
// Resumes with true once the time has passed, or with false on a later
// event-loop turn when the owner went first (never from inside its
// destructor), so the coroutine ends instead of hanging.
class AppDelay {
 public:
  AppDelay(QObject* owner, int ms) : owner_(owner), ms_(ms) {}
  bool await_ready() const noexcept { return ms_ <= 0 || !owner_; }
  void await_suspend(std::coroutine_handle<> h);
  bool await_resume() const noexcept { return ms_ <= 0 ? bool(owner_) : kept_; }

 private:
  QPointer<QObject> owner_;
  int ms_;
  bool kept_ = false;
};
