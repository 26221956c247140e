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

#include "widgets/nav_chrome.h"

class AppAnimation;
class AppFx;
class AppText;
class FocusRing;
class FocusRingPainter;
class PressScale;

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

// ---------------------------------------------------------------- step strip

enum class StepStripState { done, current, examTalab, examQulfi, locked };
// The spoken state word: "tasdiqlangan", "joriy", ... "qulf".
QString stepStateWord(StepStripState s);

struct StepStripEntry {
  int step = 0;
  StepStripState state = StepStripState::locked;
  bool operator==(const StepStripEntry&) const = default;
};

// One box of the strip: the step number on the purple header.
class StepBox : public TapControl {
  Q_OBJECT
 public:
  StepBox(StepStripEntry entry, std::function<void(int)> onTap, QWidget* parent = nullptr);
  ~StepBox() override;
  const StepStripEntry& entry() const { return entry_; }
  bool emphasised() const;
  QSizeF boxSize() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  StepStripEntry entry_;
  std::function<void(int)> onTap_;
};

// The band of neighbouring steps (40 high) ending with the exam pill. Every
// box calls onTap with its step number, locked ones included. The boxes are a
// horizontal list: any wheel over the band and a sideways drag scroll it, and
// the current step is brought into view when it is laid out.
class StepStrip : public QWidget {
  Q_OBJECT
 public:
  StepStrip(std::function<void(int)> onTap, std::vector<StepStripEntry> entries, QString examLabel,
            QWidget* parent = nullptr);
  void setEntries(std::vector<StepStripEntry> entries);
  void setExamLabel(const QString& label);
  const std::vector<StepBox*>& boxes() const { return boxes_; }
  QWidget* examBadge() const { return exam_; }
  // The list's viewport and its scroll offset (0 at the first box).
  QWidget* listViewport() const { return viewport_; }
  int scrollOffset() const { return offset_; }
  int maxScrollOffset() const;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void rebuild();
  void scrollTo(int offset);
  void reveal(const QWidget* box, int margin);
  void revealCurrent();
  std::function<void(int)> onTap_;
  std::vector<StepStripEntry> entries_;
  QString examLabel_;
  QWidget* viewport_;  // clips the row, which moves inside it
  QWidget* row_;
  int offset_ = 0;
  std::vector<StepBox*> boxes_;
  QWidget* exam_ = nullptr;
  // A press on the list: where, and the offset then; dragging once it moved sideways.
  std::optional<QPointF> pressAt_;
  int pressOffset_ = 0;
  bool dragging_ = false;
};

// ---------------------------------------------------------------- percent

// A whole percent: halves away from zero.
int roundPercent(double percent);

// The large percent block for a dark background: "MENING FOIZIM", the
// counter (0 up to the percent over 450 ms, then from the shown value to each
// new one) and the formula steps + " qadam ÷ " + days + " kun × 100".
// Readers get the three as items of their own: the heading, the counter and
// the formula.
class FoizDisplay : public QWidget {
  Q_OBJECT
 public:
  FoizDisplay(double percent, int steps, int days, QWidget* parent = nullptr);
  void setValues(double percent, int steps, int days);
  double shownValue() const;
  QString counterText() const;
  QString formulaText() const;
  QSize sizeHint() const override;
  // What readers get of the heading, the counter and the formula.
  QWidget* headingItem() const { return headingItem_; }
  QWidget* counterItem() const { return counterItem_; }
  QWidget* formulaItem() const { return formulaItem_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Parts;
  Parts parts() const;
  void placeItems();

  double percent_;
  int steps_, days_;
  bool shown_ = false;
  AppAnimation* counter_;
  QWidget* headingItem_;
  QWidget* counterItem_;
  QWidget* formulaItem_;
};

// The pace banner: red "Qizil ro'yxatdasiz" in the red list, else green "A'lo sur'at!".
class FoizBanner : public QWidget {
  Q_OBJECT
 public:
  explicit FoizBanner(bool inRedList, QWidget* parent = nullptr);
  void setInRedList(bool inRedList);
  bool inRedList() const { return inRedList_; }
  QString text() const;
  QColor tone() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool inRedList_;
};

// ---------------------------------------------------------------- video

// The video lesson card: "Video dars" with the views badge, the player area
// (play button, or a spinner while loading: no tap then), the view dots and an
// optional note. It does not play video: onPlay belongs to the page.
class VideoLesson : public QWidget {
  Q_OBJECT
 public:
  VideoLesson(QString caption, int watchCount, int requiredViews, std::function<void()> onPlay, bool loading = false,
              std::optional<QString> note = std::nullopt, QWidget* parent = nullptr);
  ~VideoLesson() override;
  void setWatch(int watchCount, int requiredViews);
  void setLoading(bool loading);
  void setOnPlay(std::function<void()> onPlay);

  bool done() const { return watchCount_ >= requiredViews_; }
  QString badgeText() const;
  // Badge colours now (they change over 150 ms).
  QColor badgeBackground() const;
  QColor badgeForeground() const;
  // Dot i (0-based) colour now (changes over 450 ms).
  QColor dotColor(int i) const;
  int dotCount() const;
  QString dotsCaption() const;
  QWidget* playButton() const;  // the focusable play control
  bool playEnabled() const;
  QWidget* player() const;
  // The badge's own item for readers, over where it is painted.
  QWidget* watchBadge() const { return badgeItem_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  class Player;
  class Dots;
  QWidget* badgeItem_;
  void sync(bool animate);
  int place(int width, bool apply);

  QString caption_;
  int watchCount_, requiredViews_;
  std::function<void()> onPlay_;
  bool loading_;
  std::optional<QString> note_;
  AppText* title_;
  AppText* noteText_ = nullptr;
  Player* player_;
  Dots* dots_;
  AppAnimation* badge_;  // 0 not done .. 1 done
  AppFx* fx_;
};

// ---------------------------------------------------------------- word card

// The vocabulary flip card with "Tinglash" and "Keyingi so'z (i/n)". A tap
// turns it over 280 ms (or at once with motion reduced); a tap mid-turn aims
// at the face opposite the one showing; a new word starts on its front.
class WordCard : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString word;
    QString translation;
    std::optional<QString> hint;
    int index = 1;
    int total = 1;
    std::function<void()> onListen;
    std::function<void()> onNext;
    bool speaking = false;
  };
  explicit WordCard(Options options, QWidget* parent = nullptr);
  ~WordCard() override;
  // A different word resets the card to its front at once.
  void setOptions(Options options);
  const Options& options() const { return options_; }

  void flip();
  double turn() const;     // 0 front .. 1 back
  bool flipped() const;    // the back shows (turn above 0.5)
  bool turning() const;
  QString secondLine(bool back) const;
  // The transform a face is painted through at turn v, about the centre of a
  // card of this size; the back face is turned by a further half turn.
  static QTransform faceTransform(double v, QSizeF card, bool back);
  // False where the transform is singular (edge-on): nothing is painted.
  static bool facePaintable(double v);
  QWidget* card() const;
  QWidget* listenAction() const;
  QWidget* nextAction() const;
  QString listenLabel() const;
  QString nextLabel() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  class Card;
  class Action;
  void place();

  Options options_;
  Card* card_;
  Action* listen_;
  Action* next_;
  AppAnimation* controller_;
};
