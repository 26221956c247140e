// Entrances and section changes. Each moves its whole subtree through one
// AppFx (a cached picture while it moves) and switches the effect off once
// settled, so the live widgets paint directly again.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include <chrono>
#include <functional>

class AppAnimation;
class AppFx;
class QVBoxLayout;

// Fades a child in while it rises `distance` px, once, 280 ms on the kit curve.
class FadeUp : public QWidget {
  Q_OBJECT
 public:
  FadeUp(QWidget* child, std::chrono::milliseconds delay = {}, double distance = 10,
         QWidget* parent = nullptr);

  // 30 ms × i, with i clamped to 0..8.
  static std::chrono::milliseconds stagger(int i);

  void setDelay(std::chrono::milliseconds delay) { delay_ = delay; }  // no replay
  void setDistance(double distance);
  QWidget* child() const { return child_; }
  double progress() const;  // the eased value, 0..1
  bool started() const { return started_; }
  bool settled() const;
  // The entrance's effect while it runs; none once settled.
  AppFx* effect() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void apply();

  QWidget* child_;
  std::chrono::milliseconds delay_;
  double distance_;
  void settle();

  bool started_ = false;
  AppAnimation* anim_;
  QPointer<QObject> fx_;
};

// A column whose items fade up one after another (30 ms apart, at most 8 steps).
class StaggeredColumn : public QWidget {
  Q_OBJECT
 public:
  explicit StaggeredColumn(double spacing = 0, Qt::Alignment cross = {}, QWidget* parent = nullptr);
  FadeUp* addItem(QWidget* item);
  int count() const { return count_; }

 private:
  QVBoxLayout* layout_;
  double spacing_;
  Qt::Alignment cross_;
  int count_ = 0;
};

// Shows one section at a time; a new key builds a new section that fades in
// while rising from 2 % of its height. The old section is removed at once.
class SectionSwitcher : public QWidget {
  Q_OBJECT
 public:
  explicit SectionSwitcher(QWidget* parent = nullptr);

  // Builds and shows the section for `key` unless it is already shown.
  void show(const QVariant& key, const std::function<QWidget*()>& build);
  QVariant key() const { return key_; }
  QWidget* current() const { return current_; }
  bool transitioning() const;
  QSize sizeHint() const override { return current_ ? current_->sizeHint() : QWidget::sizeHint(); }
  double progress() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void apply();
  void settle();
  QColor backdrop() const;

  QVariant key_;
  QWidget* current_ = nullptr;
  AppAnimation* anim_;
  AppFx* fx_ = nullptr;
};

// Press feedback for a tappable card or control: the child shrinks to `scale`
// while pressed (100 ms, kit curve) and onTap runs on a completed tap. Without
// onTap it reacts to nothing. With motion reduced the scale stays 1.
class PressScale : public QWidget {
  Q_OBJECT
 public:
  PressScale(QWidget* child, std::function<void()> onTap, double scale = 0.96,
             QWidget* parent = nullptr);

  void setOnTap(std::function<void()> onTap);
  double currentScale() const;
  bool pressed() const { return pressed_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void setPressed(bool pressed);

  std::function<void()> onTap_;
  double scale_;
  bool pressed_ = false;
  AppAnimation* anim_;
  AppFx* fx_;
};

namespace AppPageTransition {
// The entrance of a page just shown: it fades in while rising 8 px over
// 280 ms on the kit curve; nothing at all when motion is reduced. The page's
// effect is removed once it has arrived.
void play(QWidget* page);
}  // namespace AppPageTransition
