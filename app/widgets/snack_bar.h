// The floating notice bar of a window: one notice at a time at the bottom,
// gone after its duration (timed on the kit ticker, so tests step it). Back
// notices and short confirmations ("Parol nusxalandi") go through it. Text is
// shown as plain text.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class AppAnimation;
class AppText;

class SnackBarHost : public QWidget {
  Q_OBJECT
 public:
  // Puts a host over `root` (it follows root's size); answers the existing one.
  static SnackBarHost* install(QWidget* root);
  // The host on `context` or the nearest widget above it; nullptr when none.
  static SnackBarHost* find(const QWidget* context);

  void showNotice(const QString& text, QColor background, QColor foreground, int durationMs);
  void hideNotice();

  bool showing() const { return showing_; }
  QString text() const;
  int durationMs() const { return durationMs_; }
  QColor background() const { return background_; }
  QColor foreground() const { return foreground_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit SnackBarHost(QWidget* root);
  void place();

  AppText* text_;
  AppAnimation* life_;
  bool showing_ = false;
  int durationMs_ = 0;
  QColor background_, foreground_;
};
