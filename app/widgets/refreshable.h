// Pull-to-refresh around a section list. A pull (wheel or touchpad overscroll
// at the top, a mouse or touch drag that starts at the top, or F5 / Ctrl+R)
// runs refresh(): onBeforeRefresh first, then every listed provider is
// invalidated and awaited; failures are swallowed, since the page's own
// watches show them. RefreshableFill lets a page that shows only a state view
// still be pulled.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "state/state.h"

class AppAnimation;
class QAbstractScrollArea;

// A future provider of any value, as the refresh needs it.
class RefreshProvider {
 public:
  template <class T>
  RefreshProvider(state::FutureProvider<T> p)  // NOLINT: converts on purpose
      : invalidate_([p](state::Container& c) { c.invalidate(p); }),
        settle_([p](state::Container& c) { return settle<T>(c, p); }) {}

  void invalidate(state::Container& c) const { invalidate_(c); }
  // Completes when the provider has its next result; throws its failure.
  QCoro::Task<void> settle(state::Container& c) const { return settle_(c); }

 private:
  template <class T>
  static QCoro::Task<void> settle(state::Container& c, state::FutureProvider<T> p) {
    QCoro::Task<T> value = c.readFuture(p);
    co_await std::move(value);
  }
  std::function<void(state::Container&)> invalidate_;
  std::function<QCoro::Task<void>(state::Container&)> settle_;
};

class Refreshable : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::vector<RefreshProvider> providers = {};
    QWidget* child = nullptr;  // usually a LazyListView or a RefreshableFill
    std::function<void()> onBeforeRefresh = {};
  };
  // Wheel or drag distance that starts a refresh.
  static constexpr double triggerDistance = 80;
  // A pause after which accumulated wheel overscroll starts from zero again.
  static constexpr int wheelPauseMs = 400;

  explicit Refreshable(Options options, QWidget* parent = nullptr);
  ~Refreshable() override;

  // The pull's action: returns when every provider has settled. A call while
  // a refresh runs does nothing. No provider failure escapes it.
  QCoro::Task<void> refresh();
  bool refreshing() const { return refreshing_; }
  int refreshCount() const { return started_; }
  QWidget* child() const { return child_; }
  // The pull so far (wheel or drag), in px.
  double pull() const { return pull_; }
  QWidget* indicator() const { return indicator_; }

 signals:
  void refreshStarted();
  void refreshFinished();

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  friend class RefreshDispatcher;
  QAbstractScrollArea* area() const;
  bool atTop() const;
  bool ignoredUnder(QWidget* receiver, bool horizontalIntent) const;
  bool onWheel(QWidget* receiver, class QWheelEvent* e);
  void onPress(QWidget* receiver, QPointF global);
  void onMove(QPointF global);
  void onRelease();
  void trigger();
  void setPull(double pull);
  void placeIndicator();

  Options options_;
  QWidget* child_;
  QWidget* indicator_;
  AppAnimation* spin_;
  bool refreshing_ = false;
  int started_ = 0;
  double pull_ = 0;
  double wheelSum_ = 0;
  qint64 lastWheel_ = -1;
  bool wheelFromTop_ = false;
  bool wheelSpent_ = false;  // this wheel gesture has refreshed already
  bool dragging_ = false;
  QPointF dragStart_;
};

// A scroll view at least as tall as its viewport around one child (a state
// view), so an empty or failed page can still be pulled.
class RefreshableFill : public QScrollArea {
  Q_OBJECT
 public:
  explicit RefreshableFill(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return child_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* holder_;
  QWidget* child_;
};
