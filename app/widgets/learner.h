// The learner's side of a step and of a spoken exam: the vocabulary flip card
// (WordCard), the video lesson card (VideoLesson), the exam microphone that
// pulses while it listens (PulseMic), the mistake counter (XatoSlots), the
// strip of neighbouring steps (StepStrip), the percent counter (FoizDisplay)
// and the pace banner (FoizBanner). None fetches data: pages hand them values
// and callbacks and update them when the values change; they keep nothing
// beyond their animations.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QTransform>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

class AppAnimation;
class AppFx;
class AppText;
class FocusRing;
class FocusRingPainter;
class PressScale;
class QScrollArea;

// ---------------------------------------------------------------- microphone

enum class MicState { idle, listening, done };
// "Gapirish", "Tinglanmoqda...", "Javob qabul qilindi".
QString micLabel(MicState s);
// Green, red while listening.
QColor micColor(MicState s);
// The label colour: the design's light text on dark surfaces; dark ink on
// light ones, where the light text would not read.
QColor micLabelColor(bool onDark);

// The microphone of a spoken question: a disc in the state colour (check glyph
// when done), a halo growing and fading every 1100 ms while listening, the
// state label and a 36-px band with the heard text in quotes. Without onTap
// the disc does not react. Announced as "Mikrofon. " + the label.
class PulseMic : public QWidget {
  Q_OBJECT
 public:
  explicit PulseMic(MicState state = MicState::idle, std::function<void()> onTap = {}, QString heard = {},
                    double size = 58, QWidget* parent = nullptr);
  ~PulseMic() override;

  void setState(MicState state);
  void setHeard(const QString& heard);
  void setOnTap(std::function<void()> onTap);
  MicState state() const { return state_; }
  QString heard() const { return heard_; }

  bool pulsing() const;
  double pulseValue() const;
  // The halo now: spread in px and opacity (0..0.4).
  double haloSpread() const;
  double haloOpacity() const;
  QWidget* disc() const;
  AppText* label() const { return label_; }
  QWidget* heardBand() const;
  double heardOpacity() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  class Disc;
  class Heard;
  void sync();
  void applyHalo();
  void place();

  MicState state_;
  std::function<void()> onTap_;
  QString heard_;
  double size_;
  Disc* disc_;
  AppText* label_;
  Heard* band_;
  AppAnimation* pulse_;
  AppFx* fx_;
};

// ---------------------------------------------------------------- mistakes

// The mistake counter of a running exam: "XATOLAR", one slot per allowed
// mistake with the first ones filled red, and limit + " xato = yiqildi".
// Announced as "Xatolar: " + mistakes + " / " + limit.
class XatoSlots : public QWidget {
  Q_OBJECT
 public:
  // dark: the exam station's look (the only one in use).
  XatoSlots(int mistakes, int limit, bool dark = true, QWidget* parent = nullptr);
  void setMistakes(int mistakes);
  void setLimit(int limit);
  int mistakes() const { return mistakes_; }
  int limit() const { return limit_; }
  int slotCount() const { return limit_ > 0 ? limit_ : 0; }
  // Slot i (0-based) drawn used, 0..1 while it changes.
  double slotUsed(int i) const;
  QRectF slotRect(int i) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  void sync(bool animate);
  int mistakes_;
  int limit_;
  bool dark_;
  std::vector<AppAnimation*> slots_;
};
