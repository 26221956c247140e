// An on/off switch with its state word beside it: a 44 x 24 track (brand
// violet when on, the line colour when off) whose white thumb slides in
// 150 ms, a 10-px gap and the word for the state (brand when on, muted when
// off). The row is 48 high. Space, Enter and a tap toggle it; while disabled
// it ignores them and paints its track faded.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class AppAnimation;
class FocusRingPainter;

class AppSwitch : public QWidget {
  Q_OBJECT
 public:
  AppSwitch(bool value, std::function<void(bool)> onChanged, QString onLabel, QString offLabel,
            bool enabled = true, QWidget* parent = nullptr);
  ~AppSwitch() override;

  bool value() const { return value_; }
  // Moves the switch without calling back.
  void setValue(bool value);
  void toggle();  // as a tap does
  QString label() const { return value_ ? onLabel_ : offLabel_; }
  // The thumb's travel, 0 (off) to 1 (on).
  double thumbPosition() const;
  QColor trackColor() const;
  QColor labelColor() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void changeEvent(QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void follow(bool animate);
  bool value_;
  std::function<void(bool)> onChanged_;
  QString onLabel_, offLabel_;
  bool pressed_ = false;
  AppAnimation* thumb_;
  std::unique_ptr<FocusRingPainter> ring_;
};
